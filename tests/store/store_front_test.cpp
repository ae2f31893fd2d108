// The store front end on its own: store kinds that select no back end, and the store's date.
#include "acars/reference_lookup.h"
#include "store/database.h"
#include "tests/store/store_cases.h"

#include <QTest>

using storetest::utc;

class StoreFrontTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        m_newStore = storetest::newStoreBytes(1);
        QVERIFY(!m_newStore.isEmpty());
    }

    void init() {
        m_dir = std::make_unique<storetest::ScratchDirectory>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() { m_dir.reset(); }

    void kindWithoutBackEndDoesNothing_data() {
        QTest::addColumn<int>("dbType");
        QTest::newRow("kind 0, none") << 0;
        QTest::newRow("kind 3, unknown") << 3;
        QTest::newRow("kind -1, unknown") << -1;
    }

    void kindWithoutBackEndDoesNothing() {
        QFETCH(int, dbType);
        // A real store next to it, with one message, that the other kind must leave alone.
        const std::string sqliteName = "Zarvex.db";
        storetest::writeStore(sqliteName, m_newStore);
        store::DBInsert(1, sqliteName, "240301", "080000.000", "2", "F-GHQA", "AF1234", "H1", "3", "M12A",
                        "KEPT");
        const auto today = utc(2024, 3, 1, 12, 0, 0);
        const std::string history = store::DBHistory(1, sqliteName, "F-GHQA", today);
        QVERIFY(!history.empty());

        acars::ReferenceTables tables = storetest::builtInTables();
        const storetest::OpenResult result = storetest::openStore(dbType, tables);

        QCOMPARE(result.error, std::string());
        QCOMPARE(result.name, std::string("Zarvex"));
        QCOMPARE(result.caption, std::string("Zarvex"));
        QVERIFY(result.calls.isEmpty());
        QCOMPARE(m_dir->entries(), QStringList{"Zarvex.db"});
        // The airport index is built all the same.
        QCOMPARE(acars::AirportLookup(tables, "EDDF"), std::string("Frankfurt           Germany"));

        // Requests of this kind, even naming the SQLite file, neither read nor change it.
        QCOMPARE(store::DBHistory(dbType, sqliteName, "F-GHQA", today), std::string());
        store::DBInsert(dbType, sqliteName, "240301", "090000.000", "2", "F-GHQA", "AF1234", "H1", "3",
                        "M13A", "NOT");
        store::DBDelete(dbType, sqliteName, "F-GHQA");
        QCOMPARE(store::DBHistory(1, sqliteName, "F-GHQA", today), history);
    }

    void storeDateIsUtcYymmdd_data() {
        QTest::addColumn<qint64>("secondsSinceEpoch");
        QTest::addColumn<QString>("date");
        QTest::newRow("ordinary day") << qint64(1709294400) << "240301"; // 2024-03-01 12:00:00
        QTest::newRow("leap day, last second") << qint64(1709251199) << "240229";
        QTest::newRow("midnight starts the day") << qint64(1709251200) << "240301";
        QTest::newRow("year 2000 gives 00") << qint64(946684800) << "000101";
        QTest::newRow("last second of 1999") << qint64(946684799) << "991231";
    }

    void storeDateIsUtcYymmdd() {
        QFETCH(qint64, secondsSinceEpoch);
        QFETCH(QString, date);
        const std::chrono::system_clock::time_point now{std::chrono::seconds{secondsSinceEpoch}};
        QCOMPARE(QString::fromStdString(store::storeDate(now)), date);
    }

private:
    std::unique_ptr<storetest::ScratchDirectory> m_dir;
    QByteArray m_newStore;
};

QTEST_GUILESS_MAIN(StoreFrontTest)
#include "store_front_test.moc"
