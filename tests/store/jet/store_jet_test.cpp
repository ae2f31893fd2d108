// A Jet store made through DBOpen with store kind 2, read back by mdbtools as an independent
// reader (and by the npm package mdb-reader where ZARVEX_MDB_READER names a folder whose
// node_modules holds it): the catalog, the five tables with their columns, autonumbers, keys and
// descriptions, every reference row, and Planes after 10,000 messages and a delete. Then what
// the back end does with files it cannot trust: fallbacks to the built-in tables, torn files.
#include "store/database.h"
#include "store/jet/database_jet.h"
#include "store/jet/engine/index_key.h"
#include "store/jet/engine/index_pages.h"
#include "store/jet/engine/jet_engine.h"
#include "store/jet/engine/system_catalog.h"
#include "store/reference/reference_data.h"
#include "tests/store/jet/mdb_tools.h"
#include "tests/store/store_cases.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using storetest::ScratchDirectory;

namespace {

const std::string kFile = "Zarvex.mdb";

void createStore() {
    acars::ReferenceTables tables = storetest::builtInTables(); // start-up fills them first
    const storetest::OpenResult result = storetest::openStore(2, tables);
    QCOMPARE(result.error, std::string());
    QCOMPARE(result.name, kFile);
    QVERIFY(result.caption.ends_with(" (JET DB)"));
}

QString latin1(const std::string& text) {
    return jettest::exportedText(text);
}

// The reference rows as mdb-export prints them, Num counting from 1.
QStringList expectedRows(const std::string& table) {
    acars::ReferenceTables t;
    store::FillReferenceTables(t);
    QStringList rows;
    int num = 0;
    const auto add = [&](const QStringList& fields) {
        rows << QString::number(++num) + "\t" + fields.join("\t");
    };
    if (table == "Labels") {
        for (const auto& r : t.labels) {
            add({latin1(r.label), latin1(r.smi), latin1(r.description)});
        }
    } else if (table == "Codes") {
        for (const auto& r : t.codes) {
            add({latin1(r.code), latin1(r.description)});
        }
    } else if (table == "Countries") {
        for (std::size_t id = 0; id < t.countries.size(); ++id) {
            add({QString::number(id), latin1(t.countries[id])});
        }
    } else {
        for (const auto& r : t.airports) {
            add({latin1(r.icao), latin1(r.countryId), latin1(r.name)});
        }
    }
    return rows;
}

// Checks a table through mdb-export and mdb-count: the rows, the count, an empty stderr.
void checkExport(const std::string& table, const QStringList& expected) {
    const jettest::ExportedTable exported = jettest::exportTable(kFile, table);
    QVERIFY2(exported.ok, table.c_str());
    QCOMPARE(exported.err, QByteArray());
    QCOMPARE(exported.rows.size(), expected.size());
    QCOMPARE(exported.rows, expected);
    QCOMPARE(jettest::countRows(kFile, table), static_cast<int>(expected.size()));
}

// The column lines of one CREATE TABLE block in mdb-schema's output for postgres.
QStringList schemaColumns(const QString& schema, const QString& table) {
    const QString start = "CREATE TABLE IF NOT EXISTS \"" + table + "\"";
    const qsizetype at = schema.indexOf(start);
    const qsizetype end = schema.indexOf(");", at);
    if (at < 0 || end < 0) {
        return {};
    }
    QStringList columns;
    for (QString line : schema.mid(at, end - at).split('\n')) {
        line = line.trimmed();
        if (line.startsWith('"')) {
            line.replace(QRegularExpression("\\s+"), " ");
            if (line.endsWith(',')) {
                line.chop(1);
            }
            columns << line.trimmed();
        }
    }
    return columns;
}

struct Message {
    std::string date, hour, address, flight, data;
};

QString exportedPlane(const Message& m) {
    return QStringList{latin1(m.date), latin1(m.hour), "2", latin1(m.address), latin1(m.flight), "H1", "3",
                       "M12A",         latin1(m.data)}
        .join("\t");
}

void insert(const Message& m) {
    store::DBInsert(2, kFile, m.date, m.hour, "2", m.address, m.flight, "H1", "3", "M12A", m.data);
}

// Runs mdb-reader over the file: "table rowCount rows" per table, or why it could not run.
QString mdbReaderSummary() {
    const jettest::ReaderRun run = jettest::runMdbReader(kFile);
    if (!run.ok) {
        return run.error;
    }
    QStringList lines;
    for (const auto& [name, t] : run.tables) {
        lines << QStringLiteral("%1 %2 %3").arg(name).arg(t.rowCount).arg(t.rows);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class JetStoreTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(jettest::mdbToolsPresent(), "mdbtools missing: run scripts/install-deps.sh");
    }

    void newStoreReadByMdbtools() {
        ScratchDirectory dir;
        QVERIFY(dir.isValid());
        createStore();

        const jettest::ToolRun ver = jettest::runTool("mdb-ver", {QString::fromStdString(kFile)});
        QCOMPARE(ver.out, QByteArray("JET4\n"));
        QCOMPARE(ver.err, QByteArray());

        const jettest::ToolRun tables = jettest::runTool("mdb-tables", {"-1", QString::fromStdString(kFile)});
        QCOMPARE(QString::fromUtf8(tables.out).split('\n', Qt::SkipEmptyParts),
                 QStringList({"Labels", "Codes", "Countries", "Airports", "Planes"}));
        QCOMPARE(tables.err, QByteArray());
        const jettest::ToolRun system =
            jettest::runTool("mdb-tables", {"-S", "-1", QString::fromStdString(kFile)});
        QVERIFY(QString::fromUtf8(system.out)
                    .contains("MSysObjects\nMSysACEs\nMSysQueries\nMSysRelationships\n"));

        // An empty MSysRelationships makes mdb-schema report "No MSysRelationships" on stderr for
        // any database without relationships, so relations are left out of this run.
        const jettest::ToolRun schemaRun =
            jettest::runTool("mdb-schema", {"--indexes", "--comments", "--no-relations",
                                            QString::fromStdString(kFile), "postgres"});
        QCOMPARE(schemaRun.err, QByteArray());
        const QString schema = QString::fromUtf8(schemaRun.out);
        QCOMPARE(schemaColumns(schema, "labels"),
                 QStringList({"\"num\" SERIAL", "\"label\" VARCHAR (2)", "\"smi\" VARCHAR (3) NOT NULL",
                              "\"descr\" VARCHAR (255) NOT NULL"}));
        QCOMPARE(schemaColumns(schema, "codes"),
                 QStringList({"\"num\" SERIAL", "\"code\" VARCHAR (2)", "\"descr\" VARCHAR (255) NOT NULL"}));
        QCOMPARE(schemaColumns(schema, "countries"),
                 QStringList({"\"num\" SERIAL", "\"id\" INTEGER", "\"country\" VARCHAR (255) NOT NULL"}));
        QCOMPARE(schemaColumns(schema, "airports"),
                 QStringList({"\"num\" SERIAL", "\"airport\" VARCHAR (255) NOT NULL", "\"id\" INTEGER",
                              "\"descr\" VARCHAR (255) NOT NULL"}));
        QCOMPARE(
            schemaColumns(schema, "planes"),
            QStringList({"\"date\" VARCHAR (6) NOT NULL", "\"hour\" VARCHAR (10) NOT NULL",
                         "\"mode\" VARCHAR (2) NOT NULL", "\"address\" VARCHAR (7) NOT NULL",
                         "\"flight\" VARCHAR (6) NOT NULL", "\"label\" VARCHAR (2) NOT NULL",
                         "\"bloc\" VARCHAR (1) NOT NULL", "\"msn\" VARCHAR (4) NOT NULL", "\"data\" TEXT"}));
        for (const char* key :
             {"ALTER TABLE \"labels\" ADD CONSTRAINT \"labels_pkey\" PRIMARY KEY (\"label\");",
              "ALTER TABLE \"codes\" ADD CONSTRAINT \"codes_pkey\" PRIMARY KEY (\"code\");",
              "ALTER TABLE \"countries\" ADD CONSTRAINT \"countries_pkey\" PRIMARY KEY (\"id\");",
              "COMMENT ON COLUMN \"labels\".\"num\" IS 'Labels';",
              "COMMENT ON COLUMN \"countries\".\"num\" IS 'ID';",
              "COMMENT ON COLUMN \"airports\".\"num\" IS 'ID';"}) {
            QVERIFY2(schema.contains(QString::fromUtf8(key)), key);
        }
        QCOMPARE(schema.count("PRIMARY KEY"), 3);
        QCOMPARE(schema.count("COMMENT ON"), 3);

        for (const std::string table : {"Labels", "Codes", "Countries", "Airports"}) {
            checkExport(table, expectedRows(table));
        }
        QCOMPARE(expectedRows("Labels").size(), 132);
        QCOMPARE(expectedRows("Codes").size(), 51);
        QCOMPARE(expectedRows("Countries").size(), 89);
        QCOMPARE(expectedRows("Airports").size(), 434);
        checkExport("Planes", {});

        QCOMPARE(mdbReaderSummary(),
                 QString("Airports 434 434\nCodes 51 51\nCountries 89 89\nLabels 132 132\nPlanes 0 0"));
    }

    // The primary keys' index pages hold one entry per row, in key order, each pointing at a row
    // with that key; the catalog's indexes the same. Read with the engine's own index reader,
    // as no reader here looks at index pages.
    void indexPagesMatchRows() {
        ScratchDirectory dir;
        createStore();
        store::jet::JetFile file(kFile, store::jet::OpenMode::Read);
        for (const std::string table : {"MSysObjects", "MSysACEs", "Labels", "Codes", "Countries"}) {
            const store::jet::TableDef def = file.readTable(file.findTable(table));
            QVERIFY(!def.indexes.empty());
            for (const store::jet::IndexDef& index : def.indexes) {
                std::vector<store::jet::IndexEntry> expected;
                file.scan(def, [&](store::jet::RowRef ref, store::jet::ByteSpan bytes) {
                    const auto row = store::jet::decodeRow(def, bytes, file, false);
                    expected.push_back({store::jet::indexKey(def, index, row), ref.page, ref.row});
                });
                std::sort(expected.begin(), expected.end());
                const auto entries = store::jet::readIndexEntries(file, index.rootPage);
                QCOMPARE(entries.size(), expected.size());
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    QVERIFY(entries[i].leafBytes() == expected[i].leafBytes());
                }
            }
        }
    }

    // Another process's flock on the file (`flock -x Zarvex.mdb`): an insert waits for it within
    // its bound and no longer, names the lock, and gives the wait up at once when told; once the
    // lock goes the row is stored and found again by all nine texts.
    void aLockHeldByAnotherProcessIsWaitedForWithinItsBound() {
        ScratchDirectory dir;
        createStore();
        const store::PlaneRow row{"240301", "080000.250", "2",    "F-GHQA", "AF1234",
                                  "H1",     "3",          "M12A", "LOCKED"};
        const int holder = ::open(kFile.c_str(), O_RDWR | O_CLOEXEC);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX), 0);
        const std::optional<std::string> failure =
            store::DatabaseJet(store::LockWait{std::chrono::milliseconds(100)}).InsertMessage(kFile, row);
        QVERIFY(failure.has_value());
        QVERIFY2(failure->find("locked by another process") != std::string::npos, failure->c_str());
        const std::atomic<bool> giveUp{true};
        std::atomic<bool> waiting{true};
        QVERIFY(store::DatabaseJet(store::LockWait{std::chrono::hours(1), &giveUp, &waiting})
                    .InsertMessage(kFile, row)
                    .has_value());
        QVERIFY(!waiting.load());
        ::close(holder);

        store::DatabaseJet jet;
        QCOMPARE(jet.InsertMessage(kFile, row), std::nullopt);
        QCOMPARE(jet.HoldsMessage(kFile, row), std::optional<bool>(true));
        store::PlaneRow other = row;
        other.data = "LOCKED.";
        QCOMPARE(jet.HoldsMessage(kFile, other), std::optional<bool>(false));
    }

    void tenThousandMessagesThenDelete() {
        ScratchDirectory dir;
        createStore();
        std::vector<Message> messages;
        const std::string longText(5000, 'L'); // over one LVAL page: a chain of rows
        for (int i = 0; i < 10000; ++i) {
            Message m;
            m.date = i % 2 ? "240301" : "240302";
            m.hour = QString("%1.%2")
                         .arg(100000 + i % 86400, 6, 10, QChar('0'))
                         .arg(i % 1000, 3, 10, QChar('0'))
                         .toStdString();
            m.address = "A" + std::to_string(i % 37);
            m.flight = "FL" + std::to_string(i % 100);
            switch (i % 5) {
            case 0:
                m.data = "SHORT " + std::to_string(i);
                break;
            case 1:
                m.data = "";
                break;
            case 2:
                m.data = "A LONGER MESSAGE TEXT THAT GOES TO A LONG VALUE PAGE BECAUSE IT IS LONG, number " +
                         std::to_string(i) + "\r\nSECOND LINE \xE9\xFC\\";
                break;
            case 3:
                m.data = std::string(300 + i % 50, static_cast<char>('a' + i % 26));
                break;
            default:
                m.data = i % 1000 == 4 ? longText : "TEXT " + std::to_string(i);
            }
            messages.push_back(m);
            insert(m);
        }
        store::DBDelete(2, kFile, "a7"); // compares without regard to case

        QStringList expected;
        for (const Message& m : messages) {
            if (m.address != "A7") {
                expected << exportedPlane(m);
            }
        }
        checkExport("Planes", expected);
        QVERIFY(expected.size() < 10000 && expected.size() > 9700);

        const QString reader = mdbReaderSummary();
        QVERIFY2(reader.contains(QString("Planes %1 %1").arg(expected.size())), qPrintable(reader));
        // The reference tables are untouched by it all.
        checkExport("Labels", expectedRows("Labels"));
    }

    void loadFallsBackToBuiltInTablesAndReportsDamage_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("country ID outside the row count") << "country";
        QTest::newRow("codes empty") << "codes";
        QTest::newRow("not a Jet database") << "text";
        QTest::newRow("Jet database without the store tables") << "bare";
        QTest::newRow("file cut short inside a page") << "torn";
        QTest::newRow("row count above the rows held") << "count";
    }

    void loadFallsBackToBuiltInTablesAndReportsDamage() {
        QFETCH(QString, damage);
        ScratchDirectory dir;
        if (damage == "text") {
            QFile f(QString::fromStdString(kFile));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(9000, 'x'));
        } else if (damage == "bare") {
            store::jet::JetCatalog::create(kFile);
        } else {
            createStore();
        }
        if (damage == "country") {
            store::jet::JetConnection db(kFile, store::jet::JetConnection::Access::Write);
            QCOMPARE(
                db.insert("Countries", {"ID", "Country"}, {{std::int64_t{500}, std::string("Atlantis")}}),
                std::vector<bool>{true});
        } else if (damage == "codes") {
            store::jet::JetConnection db(kFile, store::jet::JetConnection::Access::Write);
            db.deleteWhere("Codes", [](const auto&, const auto&) { return true; });
        } else if (damage == "torn") {
            QFile f(QString::fromStdString(kFile));
            QVERIFY(f.open(QIODevice::Append));
            f.write(QByteArray(1000, '\x01'));
        } else if (damage == "count") {
            store::jet::JetFile file(kFile, store::jet::OpenMode::ReadWrite);
            store::jet::TableDef def = file.readTable(file.findTable("Labels"));
            store::jet::Page page{};
            file.readPage(def.page, page);
            store::jet::putTableCounts(page, def.rowCount + 1, def.lastAutoNumber);
            file.writePage(def.page, page);
        }

        acars::ReferenceTables tables;
        tables.countries.assign(3, "stale");
        store::DatabaseJet jet;
        // A file that is no sound store is reported (the program then runs on without it); a
        // store whose tables only hold values the program cannot use is not.
        const bool damaged = damage != "country" && damage != "codes";
        try {
            jet.LoadTables(kFile, tables);
            QVERIFY2(!damaged, "a damaged store was loaded without an error");
        } catch (const store::StoreError& e) {
            QVERIFY2(damaged, e.what());
            QVERIFY2(std::string(e.what()).find(kFile) != std::string::npos, e.what());
        }
        const acars::ReferenceTables builtIn = storetest::builtInTables();
        QCOMPARE(storetest::rowTexts(tables.countries), storetest::rowTexts(builtIn.countries));
        QCOMPARE(storetest::rowTexts(tables.codes), storetest::rowTexts(builtIn.codes));
        QCOMPARE(tables.labels.size(), builtIn.labels.size());
        QCOMPARE(tables.labels[2].smi, std::string("HJK")); // built in: the store never holds SMI
        if (damage != "codes") {
            QVERIFY(!jet.lastError().empty());
        }
        if (damage == "torn" || damage == "count") {
            QVERIFY2(jet.lastError().find("cut short") != std::string::npos, jet.lastError().c_str());
        }
    }

    // A crash while a page was appended leaves a partial page that nothing links: loading
    // reports it, the next message goes in after it is dropped, and every reader agrees again.
    void tornTailIsReportedThenDropped() {
        ScratchDirectory dir;
        createStore();
        insert({"240301", "080000.000", "F-GHQA", "AF1234", "BEFORE"});
        {
            QFile f(QString::fromStdString(kFile));
            QVERIFY(f.open(QIODevice::Append));
            f.write(QByteArray(2048, '\x01'));
        }
        store::DatabaseJet jet;
        QCOMPARE(jet.ReadHistory(kFile, "F-GHQA", "240301"), std::string());
        QVERIFY(jet.lastError().find("cut short") != std::string::npos);

        jet.InsertMessage(kFile, store::PlaneRow{"240301", "090000.000", "2", "F-GHQA", "AF1234", "H1", "3",
                                                 "M12A", "AFTER"});
        QCOMPARE(jet.lastError(), std::string());
        QCOMPARE(QFile(QString::fromStdString(kFile)).size() % 4096, 0);
        QCOMPARE(
            jet.ReadHistory(kFile, "f-ghqa", "240301"),
            std::string("240301 080000.000: AF1234\r\nBEFORE--\r\n240301 090000.000: AF1234\r\nAFTER--\r\n"));
        checkExport("Planes", {exportedPlane({"240301", "080000.000", "F-GHQA", "AF1234", "BEFORE"}),
                               exportedPlane({"240301", "090000.000", "F-GHQA", "AF1234", "AFTER"})});
    }

    // Values longer than their columns are refused as the provider refuses them: the message is
    // not stored and nothing else changes.
    void overlongValueIsNotStored() {
        ScratchDirectory dir;
        createStore();
        store::DatabaseJet jet;
        jet.InsertMessage(kFile, store::PlaneRow{"240301", "080000.000", "2", "ABCDEFGH", "AF1234", "H1", "3",
                                                 "M12A", "EIGHT CHARACTER ADDRESS"});
        QVERIFY(!jet.lastError().empty());
        checkExport("Planes", {});
    }
};

QTEST_GUILESS_MAIN(JetStoreTest)
#include "store_jet_test.moc"
