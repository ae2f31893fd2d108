// What a Jet store holds after an insert or a delete stopped at any of its writes, either by a
// failing write (the back end reports the message dropped or stored) or by a crash (the file as
// it was before that write), and what the back end does with files cut short or damaged.
//
// Every outcome is checked by our reader, by mdbtools (mdb-count against the rows mdb-json
// prints) and by the npm package mdb-reader: the row count and the rows agree, existing rows are
// unchanged, and a message is in the table exactly when it was reported stored.

#include "store/jet/database_jet.h"
#include "store/jet/engine/jet_engine.h"
#include "store/reference/reference_data.h"
#include "tests/store/jet/mdb_tools.h"
#include "tests/store/store_cases.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using storetest::ScratchDirectory;
namespace jet = store::jet;

namespace {

const std::string kBase = "base.mdb";
const std::string kFile = "Zarvex.mdb";
const std::string kToday = "240301";

struct Stored {
    std::string hour;
    std::string address;
    std::string data;
    bool operator<(const Stored& o) const {
        return std::tie(hour, address, data) < std::tie(o.hour, o.address, o.data);
    }
    bool operator==(const Stored& o) const = default;
};

store::PlaneRow row(const Stored& m) {
    return store::PlaneRow{kToday, m.hour, "2", m.address, "AF1234", "H1", "3", "M12A", m.data};
}

std::string hourOf(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "%06d.000", i);
    return text;
}

std::string bytesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Planes as our reader sees it, sorted; without checking the row count.
std::vector<Stored> planes(const std::string& file) {
    jet::JetConnection db(file, jet::JetConnection::Access::Read);
    const jet::Recordset rs = db.selectAllUnchecked("Planes");
    std::vector<Stored> out;
    for (const jet::ValueRow& r : rs.rows) {
        out.push_back(Stored{jet::textOf(r[1]), jet::textOf(r[3]), jet::textOf(r[8])});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The table's row count as stored and the live rows on its pages agree, for us, for mdbtools
// and for mdb-reader, and every reader reads `expected`.
void checkAllReaders(const std::string& file, const std::vector<Stored>& expected) {
    {
        jet::JetConnection db(file, jet::JetConnection::Access::Read);
        try {
            QCOMPARE(db.selectAll("Planes").rows.size(), expected.size()); // checks the count
        } catch (const jet::JetError& e) {
            QFAIL(e.what());
        }
    }
    QCOMPARE(planes(file), expected);
    {
        // Free space maps list pages their table owns, and nothing past the end of the file.
        jet::JetFile f(file, jet::OpenMode::Read);
        const jet::TableDef def = f.readTable(f.findTable("Planes"));
        std::vector<std::pair<jet::MapRef, jet::MapRef>> maps{{def.ownedPages, def.freePages}};
        for (const jet::LongValueMaps& m : def.longValueMaps) {
            maps.emplace_back(m.owned, m.free);
        }
        for (const auto& [ownedMap, freeMap] : maps) {
            const auto owned = jet::mapPages(f, ownedMap, 0xFFFFFFFF);
            QVERIFY(owned.empty() || owned.back() < f.pageCount());
            for (std::uint32_t p : jet::mapPages(f, freeMap, 0xFFFFFFFF)) {
                QVERIFY2(std::binary_search(owned.begin(), owned.end(), p), "a free page the table does not own");
            }
        }
    }
    const int counted = jettest::countRows(file, "Planes");
    QCOMPARE(counted, static_cast<int>(expected.size()));
    QCOMPARE(jettest::jsonRows(file, "Planes"), counted);
    const jettest::ReaderRun reader = jettest::runMdbReader(file);
    QVERIFY2(reader.ok, qPrintable(reader.error));
    QCOMPARE(reader.tables.at("Planes").rowCount, counted);
    QCOMPARE(reader.tables.at("Planes").rows, counted);
    QStringList data = reader.planesData;
    QStringList wanted;
    for (const Stored& m : expected) {
        wanted << QString::fromLatin1(m.data);
    }
    data.sort();
    wanted.sort();
    QCOMPARE(data, wanted);
}

// Every old row is still there, unchanged; `added` rows may or may not be; nothing else is.
void checkOldRowsKept(const std::vector<Stored>& now, const std::vector<Stored>& old,
                      const std::vector<Stored>& maybeGone, const std::vector<Stored>& maybeAdded) {
    for (const Stored& m : old) {
        const bool optional = std::find(maybeGone.begin(), maybeGone.end(), m) != maybeGone.end();
        if (!optional) {
            QVERIFY2(std::binary_search(now.begin(), now.end(), m), m.hour.c_str());
        }
    }
    for (const Stored& m : now) {
        const bool known = std::binary_search(old.begin(), old.end(), m) ||
                           std::find(maybeAdded.begin(), maybeAdded.end(), m) != maybeAdded.end();
        QVERIFY2(known, ("row not written by anyone: " + m.hour).c_str());
    }
}

// Counts the writes and syncs to `file`; fails the one numbered `failAt`, or copies the file as
// it is before it to `crashCopy`.
struct WriteFault {
    int seen = 0;
    int failAt = -1;
    int crashAt = -1;
    std::string crashCopy;
    bool fired = false;
};

WriteFault* g_fault = nullptr;

void installFault(WriteFault& fault) {
    g_fault = &fault;
    jet::setWriteObserver([](const std::string& path, std::optional<std::uint32_t>) {
        if (g_fault == nullptr || path != kFile) {
            return;
        }
        const int n = g_fault->seen++;
        if (n == g_fault->failAt) {
            g_fault->fired = true;
            throw jet::JetError(jet::JetErrorKind::Io, "cannot write " + path + ": injected failure");
        }
        if (n == g_fault->crashAt) {
            g_fault->fired = true;
            std::filesystem::copy_file(kFile, g_fault->crashCopy,
                                       std::filesystem::copy_options::overwrite_existing);
        }
    });
}

void removeFault() {
    jet::setWriteObserver({});
    g_fault = nullptr;
}

const Stored kNew{"120000.000", "F-NEWW", "NEW MESSAGE"};
const Stored kNewLong{"120001.000", "F-NEWW", std::string(900, 'L')};
const Stored kAfter{"130000.000", "F-AFTR", "AFTER THE FAULT"};

std::vector<Stored> g_baseRows;

} // namespace

class JetFaultsTest : public QObject {
    Q_OBJECT

    ScratchDirectory m_dir;

    // Sets kFile up for a scenario from the base store; returns its rows.
    std::vector<Stored> prepare(const QString& scenario) {
        std::filesystem::copy_file(kBase, kFile, std::filesystem::copy_options::overwrite_existing);
        store::DatabaseJet db;
        if (scenario == "reuse") {
            db.DeleteAircraft(kFile, "F-CCCC");
        } else if (scenario == "newPage") {
            // Fill the last data page until a message no longer fits it.
            for (int i = 0; i < 200; ++i) {
                jet::Page page{};
                {
                    jet::JetFile file(kFile, jet::OpenMode::Read);
                    const jet::TableDef def = file.readTable(file.findTable("Planes"));
                    file.readPage(jet::mapPages(file, def.ownedPages, file.pageCount()).back(), page);
                }
                if (jet::roomForRow(page) < 120) {
                    break;
                }
                (void)db.InsertMessage(kFile, row(Stored{hourOf(500000 + i), "F-FILL", "FILL"}));
            }
        }
        return planes(kFile);
    }

    // Runs the scenario's operation on kFile; returns whether it reported the message stored.
    static bool operate(const QString& scenario) {
        store::DatabaseJet db;
        if (scenario == "delete") {
            db.DeleteAircraft(kFile, "F-CCCC");
            return true;
        }
        return !db.InsertMessage(kFile, row(scenario == "memo" ? kNewLong : kNew)).has_value();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(jettest::mdbToolsPresent());
        store::DatabaseJet db;
        db.CreateFile(kBase);
        db.CreateTables(kBase);
        acars::ReferenceTables tables;
        store::FillReferenceTables(tables);
        db.InitTables(kBase, tables);
        // Two aircraft over several data pages, one with memos on long value pages.
        for (int i = 0; i < 50; ++i) {
            (void)db.InsertMessage(kBase, row(Stored{hourOf(i), "F-AAAA", "A" + std::to_string(i)}));
        }
        for (int i = 0; i < 6; ++i) {
            (void)db.InsertMessage(kBase, row(Stored{hourOf(100 + i), "F-CCCC", std::string(700 + i, 'C')}));
        }
        for (int i = 0; i < 50; ++i) {
            (void)db.InsertMessage(kBase, row(Stored{hourOf(200 + i), "F-BBBB", "B" + std::to_string(i)}));
        }
        QCOMPARE(db.lastError(), std::string());
        g_baseRows = planes(kBase);
        QCOMPARE(g_baseRows.size(), std::size_t{106});
    }

    void cleanup() { removeFault(); }

    void everyWriteFailingOrCrashing_data() {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("insert on a page with room") << "short";
        QTest::newRow("insert with a memo on a long value page") << "memo";
        QTest::newRow("insert that starts a new data page") << "newPage";
        QTest::newRow("insert into the room of deleted rows") << "reuse";
        QTest::newRow("delete of an aircraft with memos") << "delete";
    }

    void everyWriteFailingOrCrashing() {
        QFETCH(QString, scenario);
        const bool isDelete = scenario == "delete";
        const Stored added = scenario == "memo" ? kNewLong : kNew;
        std::vector<Stored> gone;
        for (const Stored& m : g_baseRows) {
            if (isDelete && m.address == "F-CCCC") {
                gone.push_back(m);
            }
        }

        // How many writes (and syncs) the operation makes when nothing goes wrong.
        prepare(scenario);
        WriteFault counting;
        installFault(counting);
        QVERIFY(operate(scenario));
        removeFault();
        const int writes = counting.seen;
        QVERIFY(writes >= 3);

        int reportedStored = 0;
        for (int at = 0; at < writes; ++at) {
            for (const bool crash : {false, true}) {
                const std::vector<Stored> before = prepare(scenario);
                WriteFault fault;
                (crash ? fault.crashAt : fault.failAt) = at;
                fault.crashCopy = "crash.mdb";
                installFault(fault);
                const bool stored = operate(scenario);
                removeFault();
                QVERIFY(fault.fired);
                if (crash) {
                    std::filesystem::copy_file("crash.mdb", kFile, std::filesystem::copy_options::overwrite_existing);
                }
                const std::vector<Stored> now = planes(kFile);
                const std::string where = scenario.toStdString() + (crash ? " crash before write " : " failed write ") +
                                          std::to_string(at);
                checkOldRowsKept(now, before, gone, isDelete ? std::vector<Stored>{} : std::vector<Stored>{added});
                if (QTest::currentTestFailed()) {
                    QFAIL(where.c_str());
                }
                const bool present = std::binary_search(now.begin(), now.end(), added);
                if (!isDelete && !crash) {
                    QVERIFY2(stored == present, where.c_str());
                    reportedStored += stored ? 1 : 0;
                }
                // The next message goes in, and every reader then agrees on count and rows.
                store::DatabaseJet db;
                QVERIFY2(!db.InsertMessage(kFile, row(kAfter)).has_value(), where.c_str());
                std::vector<Stored> expected = now;
                expected.push_back(kAfter);
                std::sort(expected.begin(), expected.end());
                checkAllReaders(kFile, expected);
                if (QTest::currentTestFailed()) {
                    QFAIL(where.c_str());
                }
            }
        }
        qInfo("%s: %d writes, each failed and crashed at%s", qPrintable(scenario), writes,
              isDelete ? "" : qPrintable(QStringLiteral("; the message is in the table after %1 of the failures, "
                                                        "and reported stored then")
                                             .arg(reportedStored)));
    }

    // Files that cannot be trusted are not written into: the insert and the delete are refused
    // with the reason, and the file keeps every byte.
    void untrustedFileIsNotWritten_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("loadFails");
        QTest::newRow("last page cut off") << "lastPage" << "cut short" << true;
        QTest::newRow("only 100 bytes left") << "short" << "too short" << true;
        QTest::newRow("free page map zeroed") << "page1" << "usage map page 1" << true;
        QTest::newRow("a data page of Planes damaged") << "dataPage" << "not on its page" << false;
        QTest::newRow("a column number out of range") << "column" << "column numbers" << true;
        QTest::newRow("the Address column renamed") << "name" << "no column Address" << false;
    }

    void untrustedFileIsNotWritten() {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        QFETCH(bool, loadFails);
        std::string bytes = bytesOf(kBase);
        jet::TableDef planesDef;
        {
            jet::JetFile file(kBase, jet::OpenMode::Read);
            planesDef = file.readTable(file.findTable("Planes"));
        }
        const auto pageAt = [&](std::uint32_t page) { return page * jet::kPageSize; };
        if (damage == "lastPage") {
            bytes.resize(bytes.size() - jet::kPageSize);
        } else if (damage == "short") {
            bytes.resize(100);
        } else if (damage == "page1") {
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(pageAt(1)), jet::kPageSize, '\0');
        } else if (damage == "dataPage") {
            jet::JetFile file(kBase, jet::OpenMode::Read);
            const auto pages = jet::mapPages(file, planesDef.ownedPages, file.pageCount());
            bytes[pageAt(pages.front()) + 12] = '\xFF'; // row count
            bytes[pageAt(pages.front()) + 13] = '\xFF';
        } else if (damage == "name") {
            // The column names follow the nine 25-byte column blocks: Date, Hour, Mode (each
            // 2 + 8 bytes), then Address.
            bytes[pageAt(planesDef.page) + 63 + 9 * 25 + 3 * 10 + 2] = 'X';
        } else if (damage == "column") {
            // Planes has no index: its first column block follows the 63-byte header.
            bytes[pageAt(planesDef.page) + 63 + 5] = '\x40';
        }
        writeBytes(kFile, bytes);
        const std::string exportBefore = jettest::runTool("mdb-json", {QString::fromStdString(kFile), "Planes"}).out.toStdString();

        store::DatabaseJet db;
        acars::ReferenceTables tables;
        bool loadFailed = false;
        try {
            db.LoadTables(kFile, tables);
        } catch (const store::StoreError& e) {
            loadFailed = true;
            QVERIFY2(std::string(e.what()).find(kFile) != std::string::npos, e.what());
        }
        QCOMPARE(loadFailed, loadFails);
        (void)db.ReadHistory(kFile, "F-AAAA", kToday); // whatever it finds, it must not fail
        const std::optional<std::string> refused = db.InsertMessage(kFile, row(kNew));
        QVERIFY(refused.has_value());
        QVERIFY2(refused->find(kFile) == 0, refused->c_str());
        QVERIFY2(refused->find(reason.toStdString()) != std::string::npos, refused->c_str());
        db.DeleteAircraft(kFile, "F-AAAA");
        QVERIFY(!db.lastError().empty());
        QVERIFY2(bytesOf(kFile) == bytes, "the file was written into");
        // So every other reader reads what it read before.
        QCOMPARE(jettest::runTool("mdb-json", {QString::fromStdString(kFile), "Planes"}).out.toStdString(),
                 exportBefore);
    }

    // A damaged page costs the rows on it: other aircraft's histories are whole, and the read
    // says once what it skipped.
    void damagedPageCostsOnlyItsRows_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("lost");
        QTest::newRow("first data page") << "data" << "F-AAAA";
        QTest::newRow("long value page") << "lval" << "F-CCCC";
    }

    void damagedPageCostsOnlyItsRows() {
        QFETCH(QString, damage);
        QFETCH(QString, lost);
        std::string bytes = bytesOf(kBase);
        {
            jet::JetFile file(kBase, jet::OpenMode::Read);
            const jet::TableDef def = file.readTable(file.findTable("Planes"));
            const jet::MapRef map = damage == "data" ? def.ownedPages : def.longValueMaps.front().owned;
            const std::uint32_t page = jet::mapPages(file, map, file.pageCount()).front();
            bytes[page * jet::kPageSize] = '\x07'; // no longer a data page
        }
        writeBytes(kFile, bytes);
        store::DatabaseJet db;
        for (const char* address : {"F-AAAA", "F-BBBB", "F-CCCC"}) {
            const std::string history = db.ReadHistory(kFile, address, kToday);
            int expected = 0;
            for (const Stored& m : g_baseRows) {
                expected += m.address == address ? 1 : 0;
            }
            int got = 0;
            for (std::size_t at = history.find("--\r\n"); at != std::string::npos; at = history.find("--\r\n", at + 1)) {
                ++got;
            }
            if (lost == address) {
                QVERIFY2(got < expected, address);
                QVERIFY2(db.lastError().find("skipped") != std::string::npos, db.lastError().c_str());
            } else {
                QCOMPARE(got, expected);
                // Every read passes a damaged data page (whose rows it cannot know); a damaged
                // long value page only the reads of the rows pointing at it.
                QCOMPARE(db.lastError().find("skipped") != std::string::npos, damage == "data");
            }
        }
    }
};

QTEST_GUILESS_MAIN(JetFaultsTest)
#include "store_jet_faults_test.moc"
