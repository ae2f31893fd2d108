// The store's writer thread: rows reach the SQLite file strictly in the order they were handed in,
// none lost or doubled however far the producer runs ahead of the disk (it waits when the queue is
// full); one outcome per row comes back on the producer's thread, in order, failures included; and
// after drain() a history read or a delete sees every row handed in before.
#include "station/store_writer.h"
#include "store/database.h"
#include "store/sqlite/database_sql.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

store::PlaneRow row(int number, const std::string& address, std::string data = {}) {
    char hour[16];
    std::snprintf(hour, sizeof hour, "%06d.000", number % 1000000);
    return store::PlaneRow{"261217", hour, "2", address, "ZX0001", "H1", "3", "M01A",
                           data.empty() ? "TEXT " + std::to_string(number) : std::move(data)};
}

// The Hour column of every Planes row, in the file's own order.
QStringList storedHours(const std::string& file) {
    QStringList hours;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT Hour FROM Planes ORDER BY rowid;", -1, &select, nullptr);
        while (select != nullptr && sqlite3_step(select) == SQLITE_ROW) {
            hours << QString::fromLatin1(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
        }
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return hours;
}

QStringList expectedHours(int count) {
    QStringList hours;
    for (int i = 0; i < count; ++i) {
        hours << QString::fromStdString(row(i, "A").hour);
    }
    return hours;
}

} // namespace

class TestStoreWriter : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_file = QFile::encodeName(m_dir.filePath(QStringLiteral("Zarvex%1.db").arg(++m_files))).toStdString();
        store::DatabaseSql sql;
        sql.CreateFile(m_file);
        sql.CreateTables(m_file);
    }

    void rowsComeOutInOrder_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("bigRowAt"); // -1: none
        QTest::newRow("fewer than the queue holds") << 5 << -1;
        QTest::newRow("many times the queue: the producer waits") << int(station::StoreWriter::kMaxQueued * 8) << -1;
        QTest::newRow("a row larger than the queue's whole allowance") << 40 << 17;
    }
    void rowsComeOutInOrder() {
        QFETCH(int, rows);
        QFETCH(int, bigRowAt);
        std::vector<bool> outcomes;
        station::StoreWriter writer([&](const std::optional<std::string>& failure) {
            outcomes.push_back(!failure.has_value());
        });
        for (int i = 0; i < rows; ++i) {
            const std::string data =
                i == bigRowAt ? std::string(station::StoreWriter::kMaxQueuedBytes + 100, 'X') : std::string();
            writer.insert(1, m_file, row(i, "A", data));
        }
        writer.drain();
        QCOMPARE(writer.pending(), std::size_t{0});
        QCOMPARE(storedHours(m_file), expectedHours(rows));
        QCOMPARE(outcomes, std::vector<bool>(static_cast<std::size_t>(rows), true));
    }

    // Rows for a file that is gone fail, each with its own outcome, in their place among the rows
    // that are stored: the counts are those of inserts made one by one.
    void eachRowReportsItsOwnOutcomeInOrder() {
        const std::string missing = m_file + ".gone";
        std::vector<std::string> outcomes;
        station::StoreWriter writer([&](const std::optional<std::string>& failure) {
            outcomes.push_back(failure.value_or("stored"));
        });
        const std::vector<bool> toMissing = {false, true, true, false, true, false, false};
        for (std::size_t i = 0; i < toMissing.size(); ++i) {
            writer.insert(1, toMissing[i] ? missing : m_file, row(int(i), "A"));
        }
        writer.drain();
        QCOMPARE(outcomes.size(), toMissing.size());
        for (std::size_t i = 0; i < toMissing.size(); ++i) {
            QVERIFY2((outcomes[i] == "stored") != toMissing[i], outcomes[i].c_str());
            if (toMissing[i]) {
                QVERIFY2(outcomes[i].find(".gone") != std::string::npos, outcomes[i].c_str());
            }
        }
        QCOMPARE(storedHours(m_file), (QStringList{QStringLiteral("000000.000"), QStringLiteral("000003.000"),
                                                   QStringLiteral("000005.000"), QStringLiteral("000006.000")}));
        QVERIFY(!QFile::exists(QString::fromStdString(missing)));
    }

    // Outcomes arrive through the producer's event loop without a drain, too.
    void outcomesArriveWithoutADrain() {
        int reported = 0;
        station::StoreWriter writer([&](const std::optional<std::string>&) { ++reported; });
        for (int i = 0; i < 10; ++i) {
            writer.insert(1, m_file, row(i, "A"));
        }
        QTRY_COMPARE(reported, 10);
        QCOMPARE(storedHours(m_file), expectedHours(10));
    }

    void historyAndDeleteSeeEveryEarlierWrite() {
        station::StoreWriter writer([](const std::optional<std::string>&) {});
        const auto now = std::chrono::system_clock::now();
        const std::string today = store::storeDate(now);
        const int rows = int(station::StoreWriter::kMaxQueued) * 3;
        for (int i = 0; i < rows; ++i) {
            store::PlaneRow r = row(i, i % 2 == 0 ? "N417ZX" : ".G-ZRVB");
            r.date = today;
            writer.insert(1, m_file, std::move(r));
        }
        writer.drain();
        const std::string history = store::DBHistory(1, m_file, "N417ZX", now);
        std::size_t blocks = 0;
        for (std::size_t at = history.find("--\r\n"); at != std::string::npos; at = history.find("--\r\n", at + 1)) {
            ++blocks;
        }
        QCOMPARE(blocks, std::size_t(rows / 2));
        QVERIFY(history.rfind("TEXT " + std::to_string(rows - 2) + "--\r\n") != std::string::npos);

        for (int i = rows; i < rows + 20; ++i) {
            writer.insert(1, m_file, row(i, "N417ZX"));
        }
        writer.drain();
        store::DBDelete(1, m_file, "N417ZX");
        QCOMPARE(storedHours(m_file).size(), rows / 2);
        QCOMPARE(store::DBHistory(1, m_file, "N417ZX", now), std::string());
    }

    // Going away writes what is still queued: nothing handed in is lost at the end.
    void destructionWritesWhatIsQueued() {
        {
            station::StoreWriter writer([](const std::optional<std::string>&) {});
            for (int i = 0; i < 50; ++i) {
                writer.insert(1, m_file, row(i, "A"));
            }
        }
        QCOMPARE(storedHours(m_file), expectedHours(50));
    }

private:
    QTemporaryDir m_dir;
    std::string m_file;
    int m_files = 0;
};

QTEST_MAIN(TestStoreWriter)
#include "tst_store_writer.moc"
