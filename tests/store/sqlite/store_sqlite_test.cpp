// What is particular to the SQLite back end: the file format as another tool sees it, UTF-8 text,
// stores that cannot be read, the 16-bit row limit, locks held by other processes, and files that
// must never be created by a read.
#include "acars/reference_lookup.h"
#include "store/database.h"
#include "store/sqlite/database_sql.h"
#include "store/sqlite/text_encoding.h"
#include "tests/store/sqlite/sqlite_probe.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <functional>
#include <future>
#include <sqlite3.h>
#include <thread>

using namespace storetest;

namespace {

const std::string kFile = "Zarvex.db";

QByteArray fileBytes(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Holds an exclusive lock on the store from another connection (as another process would) until
// release() or destruction.
class LockHolder {
public:
    explicit LockHolder(std::chrono::milliseconds holdFor = std::chrono::milliseconds::max()) {
        std::promise<void> locked;
        auto lockedFuture = locked.get_future();
        m_thread = std::thread([this, holdFor, locked = std::move(locked)]() mutable {
            sqlite3* db = nullptr;
            sqlite3_open_v2(kFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_exec(db, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr);
            locked.set_value();
            auto released = m_release.get_future();
            if (holdFor == std::chrono::milliseconds::max()) {
                released.wait();
            } else {
                released.wait_for(holdFor);
            }
            sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
        lockedFuture.wait();
    }
    ~LockHolder() { release(); }
    void release() {
        if (m_thread.joinable()) {
            m_release.set_value();
            m_thread.join();
        }
    }

private:
    std::promise<void> m_release;
    std::thread m_thread;
};

} // namespace

class StoreSqliteTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        m_newStore = newStoreBytes(1);
        QVERIFY(!m_newStore.isEmpty());
    }

    void init() {
        m_dir = std::make_unique<ScratchDirectory>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() { m_dir.reset(); }

    void newStoreHasTheFiveTablesExactly() {
        openNewStore();
        QCOMPARE(sqlColumn(kFile, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid;"),
                 (std::vector<std::string>{"Labels", "Codes", "Countries", "Airports", "Planes"}));
        // The statements as the file keeps them (SQLite writes the leading "CREATE TABLE" in capitals),
        // and each column as another tool lists it: name, declared type, NOT NULL, primary key position.
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"CREATE TABLE Labels(Label TEXT PRIMARY KEY, SMI TEXT, Descr TEXT NOT NULL)",
             "Label TEXT 0 1,SMI TEXT 0 0,Descr TEXT 1 0"},
            {"CREATE TABLE Codes(Code TEXT PRIMARY KEY, Descr TEXT NOT NULL)",
             "Code TEXT 0 1,Descr TEXT 1 0"},
            {"CREATE TABLE Countries(ID INTEGER PRIMARY KEY, Country TEXT NOT NULL)",
             "ID INTEGER 0 1,Country TEXT 1 0"},
            {"CREATE TABLE Airports(Airport TEXT PRIMARY KEY, ID INTEGER NOT NULL,Descr TEXT NOT NULL)",
             "Airport TEXT 0 1,ID INTEGER 1 0,Descr TEXT 1 0"},
            {"CREATE TABLE Planes(Date TEXT,Hour TEXT,Mode TEXT,Address TEXT,Flight TEXT,Label TEXT,Bloc "
             "TEXT,Msn TEXT,Data TEXT)",
             "Date TEXT 0 0,Hour TEXT 0 0,Mode TEXT 0 0,Address TEXT 0 0,Flight TEXT 0 0,Label TEXT 0 0,"
             "Bloc TEXT 0 0,Msn TEXT 0 0,Data TEXT 0 0"},
        };
        const std::vector<std::string> tables = {"Labels", "Codes", "Countries", "Airports", "Planes"};
        for (std::size_t i = 0; i < tables.size(); ++i) {
            QCOMPARE(sqlText(kFile, "SELECT sql FROM sqlite_master WHERE name = '" + tables[i] + "';"),
                     expected[i].first);
            QCOMPARE(
                sqlText(kFile, "SELECT group_concat(name || ' ' || type || ' ' || \"notnull\" || ' ' || pk, "
                               "',') FROM pragma_table_info('" +
                                   tables[i] + "');"),
                expected[i].second);
        }
    }

    void referenceRowsAsAnotherToolReadsThem() {
        openNewStore();
        QCOMPARE(sqlText(kFile, "SELECT (SELECT count(*) FROM Labels) + (SELECT count(*) FROM Codes) + "
                                "(SELECT count(*) FROM Countries) + (SELECT count(*) FROM Airports);"),
                 std::string("706"));
        QCOMPARE(sqlColumn(kFile, "SELECT DISTINCT typeof(ID) FROM Countries;"),
                 std::vector<std::string>{"integer"});
        QCOMPARE(sqlColumn(kFile, "SELECT DISTINCT typeof(ID) FROM Airports;"),
                 std::vector<std::string>{"integer"});
        QCOMPARE(sqlText(kFile, "SELECT min(ID) || '-' || max(ID) FROM Countries;"), std::string("0-88"));
        QCOMPARE(sqlText(kFile, "SELECT Country FROM Countries WHERE ID = 88;"),
                 std::string("Yugoslavia-Serbia"));
        QCOMPARE(sqlText(kFile, "SELECT SMI FROM Labels WHERE Label = '00';"), std::string("HJK"));
        QCOMPARE(sqlText(kFile, "SELECT quote(SMI) || Descr FROM Labels WHERE Label = '_ ';"),
                 std::string("''Uplink Acknowledge"));
        QCOMPARE(sqlText(kFile, "SELECT ID || '|' || Descr FROM Airports WHERE Airport = 'KORD';"),
                 std::string("84|Chicago O'Hare, IL"));
    }

    void rowsWithEmptyKeyAreNotWritten() {
        acars::ReferenceTables tables = builtInTables();
        tables.labels.insert(tables.labels.begin() + 5, acars::LabelRow{"", "no label", "ABC"});
        tables.codes.push_back({"", "no code"});
        tables.countries.push_back(""); // ID 89 without a name
        tables.airports.push_back({"", "27", "no code"});
        QCOMPARE(openStore(1, tables).error, std::string());

        SqliteProbe probe;
        QCOMPARE(probe.rowCount(kFile, "Labels"), 132);
        QCOMPARE(probe.rowCount(kFile, "Codes"), 51);
        QCOMPARE(probe.rowCount(kFile, "Countries"), 89);
        QCOMPARE(probe.rowCount(kFile, "Airports"), 434);
    }

    void messageRowTakesTheNineTextsInOrder() {
        openNewStore();
        store::DBInsert(1, kFile, "240301", "101500.250", "2", "F-GHQA", "AF1234", "H1", "3", "M12A", "TEXT");
        QCOMPARE(sqlText(kFile,
                         "SELECT Date || '|' || Hour || '|' || Mode || '|' || Address || '|' || Flight || "
                         "'|' || Label || '|' || Bloc || '|' || Msn || '|' || Data FROM Planes;"),
                 std::string("240301|101500.250|2|F-GHQA|AF1234|H1|3|M12A|TEXT"));
    }

    void textIsStoredAsUtf8() {
        openNewStore();
        store::DBInsert(1, kFile, "240301", "101500.250", "2",
                        "\xC4"
                        "BC",
                        "AF1234", "H1", "3", "M12A",
                        "\xE9t\xE9 \xB0"
                        "C");
        QCOMPARE(sqlText(kFile, "SELECT typeof(Data) || ' ' || hex(Data) FROM Planes;"),
                 std::string("text C3A974C3A920C2B043"));
        QCOMPARE(sqlText(kFile, "SELECT Address FROM Planes;"), std::string("\xC3\x84"
                                                                            "BC"));
    }

    // A message without content or flight has empty texts there, never NULL: readers of the file
    // compare with '' (an empty text reaches the store as a view of nothing).
    void emptyTextsAreStoredAsEmptyTexts() {
        openNewStore();
        store::storeMessage(1, kFile,
                            store::PlaneRow{"240301", "101500.250", "2", "F-GHQA", "", "Q0", "2", "", {}});
        QCOMPARE(
            sqlText(kFile, "SELECT typeof(Flight) || ' ' || typeof(Msn) || ' ' || typeof(Data) FROM Planes;"),
            std::string("text text text"));
    }

    void textOtherToolsWroteIsRead_data() {
        QTest::addColumn<QByteArray>("sqlValue");
        QTest::addColumn<QByteArray>("history");
        QTest::newRow("Latin-1 letter in UTF-8") << QByteArray("'\xC3\x9C"
                                                               "ber'")
                                                 << QByteArray("\xDC"
                                                               "ber");
        QTest::newRow("character beyond Latin-1 becomes ?") << QByteArray("'\xE2\x82\xAC"
                                                                          "5'")
                                                            << QByteArray("?5");
        QTest::newRow("raw Latin-1 byte is kept") << QByteArray("CAST(x'E941' AS TEXT)")
                                                  << QByteArray("\xE9"
                                                                "A");
    }

    void textOtherToolsWroteIsRead() {
        QFETCH(QByteArray, sqlValue);
        QFETCH(QByteArray, history);
        openNewStore();
        sqlExecute(kFile, "INSERT INTO Planes VALUES ('240301', '080000.000', '2', 'F-GHQA', 'AF1234', 'H1', "
                          "'3', 'M12A', " +
                              sqlValue.toStdString() + ");");
        QCOMPARE(store::DBHistory(1, kFile, "F-GHQA", utc(2024, 3, 1, 12, 0, 0)),
                 "240301 080000.000: AF1234\r\n" + history.toStdString() + "--\r\n");
    }

    void utf8Decoding_data() {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<QByteArray>("latin1");
        QTest::newRow("ASCII unchanged") << QByteArray("ABC 123\r\n") << QByteArray("ABC 123\r\n");
        QTest::newRow("two-byte forms to U+00FF") << QByteArray("\xC2\x80\xC3\xBF") << QByteArray("\x80\xFF");
        QTest::newRow("four-byte character") << QByteArray("a\xF0\x9F\x98\x80"
                                                           "b")
                                             << QByteArray("a?b");
        QTest::newRow("overlong form kept as bytes") << QByteArray("\xC0\x80") << QByteArray("\xC0\x80");
        QTest::newRow("surrogate kept as bytes") << QByteArray("\xED\xA0\x80") << QByteArray("\xED\xA0\x80");
        QTest::newRow("cut-off sequence at the end") << QByteArray("ab\xC3") << QByteArray("ab\xC3");
        QTest::newRow("stray continuation byte") << QByteArray("\x80"
                                                               "a")
                                                 << QByteArray("\x80"
                                                               "a");
    }

    void utf8Decoding() {
        QFETCH(QByteArray, utf8);
        QFETCH(QByteArray, latin1);
        QCOMPARE(QByteArray::fromStdString(store::sqlite::utf8ToLatin1(utf8.toStdString())), latin1);
    }

    void storeThatCannotBeReadGivesClearError_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("text file") << 0 << "file is not a database";
        QTest::newRow("zero-length file") << 1 << "reading table Labels: no such table: Labels";
        QTest::newRow("SQLite file of another program") << 2 << "reading table Labels: no such table: Labels";
        QTest::newRow("Labels with too few columns") << 3 << "reading table Labels: the row has no column 2";
        QTest::newRow("directory of that name") << 4 << "unable to open database file";
    }

    void storeThatCannotBeReadGivesClearError() {
        QFETCH(int, kind);
        QFETCH(QString, reason);
        const QString name = QString::fromStdString(kFile);
        switch (kind) {
        case 0:
        case 1: {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kind == 0 ? QByteArray("Zarvex messages\r\n", 17) : QByteArray());
            break;
        }
        case 2:
            createSqliteFile("CREATE TABLE Other(x); INSERT INTO Other VALUES (1);");
            break;
        case 3:
            createSqliteFile("CREATE TABLE Labels(Label TEXT); INSERT INTO Labels VALUES ('H1');");
            break;
        default:
            QVERIFY(QDir::current().mkdir(name));
        }
        const QByteArray before = fileBytes(name);

        acars::ReferenceTables tables = builtInTables();
        const OpenResult result = openStore(1, tables);
        const QString text = QString::fromStdString(result.error);
        QVERIFY2(text.startsWith(name + ": "), qPrintable(text));
        QVERIFY2(text.contains(reason), qPrintable(text));
        // The window is gone, the pointer back, the tables untouched, the index built, the file as it was.
        QCOMPARE(result.calls, loadSequence());
        QCOMPARE(result.name, kFile);
        QCOMPARE(tables.labels[2].smi, std::string("HJK"));
        QCOMPARE(tables.countries.size(), std::size_t{89});
        QCOMPARE(acars::AirportLookup(tables, "EDDF"), std::string("Frankfurt           Germany"));
        QCOMPARE(fileBytes(name), before);
    }

    void countryIdOutsideTableGivesClearError_data() {
        QTest::addColumn<int>("id");
        QTest::newRow("one past the last") << 89;
        QTest::newRow("far beyond") << 500;
        QTest::newRow("negative") << -1;
    }

    void countryIdOutsideTableGivesClearError() {
        QFETCH(int, id);
        openNewStore();
        sqlExecute(kFile, "UPDATE Countries SET ID = " + std::to_string(id) + " WHERE ID = 88;");

        acars::ReferenceTables tables = builtInTables();
        QCOMPARE(openStore(1, tables).error, "Zarvex.db: reading table Countries: country ID " +
                                                 std::to_string(id) + " lies outside 0 to 88");
        // Nothing of the store was taken: the labels were read before the countries failed.
        QCOMPARE(tables.labels[2].smi, std::string("HJK"));
        QCOMPARE(tables.countries[88], std::string("Yugoslavia-Serbia"));
    }

    void rowCountMustFit16Bits_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("loads");
        QTest::newRow("32767 rows load") << 32767 << true;
        QTest::newRow("32768 rows are an error") << 32768 << false;
    }

    void rowCountMustFit16Bits() {
        QFETCH(int, rows);
        QFETCH(bool, loads);
        openNewStore();
        sqlExecute(kFile, "DELETE FROM Codes; WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                          "WHERE i + 1 < " +
                              std::to_string(rows) +
                              ") INSERT INTO Codes SELECT printf('%05d', i), 'x' FROM n;");

        acars::ReferenceTables tables = builtInTables();
        const std::string error = openStore(1, tables).error;
        if (loads) {
            QCOMPARE(error, std::string());
            QCOMPARE(tables.codes.size(), std::size_t(rows));
        } else {
            QCOMPARE(error,
                     std::string("Zarvex.db: reading table Codes: the table holds more than 32767 rows"));
            QCOMPARE(tables.codes.size(), std::size_t{51});
        }
    }

    void insertWaitsForALockToEnd() {
        openNewStore();
        {
            LockHolder lock(std::chrono::milliseconds(300));
            QCOMPARE(
                store::DatabaseSql(std::chrono::milliseconds(5000)).InsertMessage(kFile, plane("WAITED")),
                std::nullopt);
        }
        QCOMPARE(sqlText(kFile, "SELECT Data FROM Planes;"), std::string("WAITED"));
    }

    void lockHeldPastTheTimeoutDropsTheMessage() {
        openNewStore();
        store::DatabaseSql backend(std::chrono::milliseconds(100));
        {
            LockHolder lock;
            const std::optional<std::string> reason = backend.InsertMessage(kFile, plane("DROPPED"));
            QCOMPARE(reason,
                     std::optional<std::string>(
                         "Zarvex.db: storing a message: locked by another process (database is locked)"));
            // A reader is kept out by the lock too, and gives up with the empty text.
            QCOMPARE(backend.ReadHistory(kFile, "F-GHQA", "240301"), std::string());
            // A wait given up from outside (the station stopping) ends at once, however long its
            // limit, and the flag that shows the wait is down again.
            const std::atomic<bool> giveUp{true};
            std::atomic<bool> waiting{true};
            store::DatabaseSql stopping(store::LockWait{std::chrono::hours(1), &giveUp, &waiting});
            QVERIFY(stopping.InsertMessage(kFile, plane("DROPPED")).has_value());
            QVERIFY(!waiting.load());
        }
        SqliteProbe probe;
        QCOMPARE(probe.rowCount(kFile, "Planes"), 0);
        QCOMPARE(store::DatabaseSql::kDefaultBusyTimeout, std::chrono::milliseconds(3000));
    }

    // A message a killed station may or may not have stored is found by all nine texts, and
    // only by all of them.
    void holdsMessageMatchesAllNineTexts() {
        openNewStore();
        store::DatabaseSql backend;
        QCOMPARE(backend.InsertMessage(kFile, plane("STORED \xE9")), std::nullopt);
        QCOMPARE(backend.HoldsMessage(kFile, plane("STORED \xE9")), std::optional<bool>(true));
        store::PlaneRow other = plane("STORED \xE9");
        other.msn = "M13A";
        QCOMPARE(backend.HoldsMessage(kFile, other), std::optional<bool>(false));
        QCOMPARE(backend.HoldsMessage(kFile + ".gone", other), std::nullopt);
    }

    void missingFileIsNeverCreated_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("throws");
        QTest::newRow("CreateTables") << "CreateTables" << true;
        QTest::newRow("InitTables") << "InitTables" << true;
        QTest::newRow("LoadTables") << "LoadTables" << true;
        QTest::newRow("InsertMessage") << "InsertMessage" << false;
        QTest::newRow("ReadHistory") << "ReadHistory" << false;
        QTest::newRow("DeleteAircraft") << "DeleteAircraft" << false;
    }

    void missingFileIsNeverCreated() {
        QFETCH(QString, operation);
        QFETCH(bool, throws);
        store::DatabaseSql backend;
        acars::ReferenceTables tables = builtInTables();
        const std::map<QString, std::function<void()>> operations = {
            {"CreateTables", [&] { backend.CreateTables(kFile); }},
            {"InitTables", [&] { backend.InitTables(kFile, tables); }},
            {"LoadTables", [&] { backend.LoadTables(kFile, tables); }},
            {"InsertMessage", [&] { backend.InsertMessage(kFile, plane("LOST")); }},
            {"ReadHistory", [&] { QCOMPARE(backend.ReadHistory(kFile, "F-GHQA", "240301"), std::string()); }},
            {"DeleteAircraft", [&] { backend.DeleteAircraft(kFile, "F-GHQA"); }},
        };
        std::string error;
        try {
            operations.at(operation)();
        } catch (const store::StoreError& e) {
            error = e.what();
        }
        QCOMPARE(!error.empty(), throws);
        if (throws) {
            QCOMPARE(error, std::string("Zarvex.db: cannot open the file: unable to open database file"));
        }
        QVERIFY(m_dir->entries().isEmpty());
    }

    void storeThatCannotBeFilledIsRemoved() {
        acars::ReferenceTables tables = builtInTables();
        tables.codes.push_back(tables.codes.front()); // a second row with the same key
        const OpenResult result = openStore(1, tables);
        QCOMPARE(result.error,
                 std::string("Zarvex.db: filling table Codes: UNIQUE constraint failed: Codes.Code"));
        QCOMPARE(result.calls, createSequence());
        QVERIFY(m_dir->entries().isEmpty());

        // The next start creates the store anew.
        openNewStore();
        SqliteProbe probe;
        QCOMPARE(probe.rowCount(kFile, "Codes"), 51);
    }

private:
    void openNewStore() { writeStore(kFile, m_newStore); }

    void createSqliteFile(const std::string& sql) {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open_v2(kFile.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    static store::PlaneRow plane(const std::string& data) {
        return {"240301", "080000.000", "2", "F-GHQA", "AF1234", "H1", "3", "M12A", data};
    }

    std::unique_ptr<ScratchDirectory> m_dir;
    QByteArray m_newStore;
};

QTEST_GUILESS_MAIN(StoreSqliteTest)
#include "store_sqlite_test.moc"
