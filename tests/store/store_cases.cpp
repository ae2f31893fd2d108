#include "tests/store/store_cases.h"

#include "acars/reference_lookup.h"
#include "store/database.h"
#include "store/reference/reference_data.h"
#include "store/store_backend.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace storetest {

ScratchDirectory::ScratchDirectory() : m_previous(QDir::currentPath()) {
    m_entered = m_dir.isValid() && QDir::setCurrent(m_dir.path());
}

ScratchDirectory::~ScratchDirectory() {
    QDir::setCurrent(m_previous);
}

QStringList ScratchDirectory::entries() const {
    return QDir(m_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
}

OpenResult openStore(std::int32_t dbType, acars::ReferenceTables& tables) {
    RecordingProgress progress;
    FakeCaption caption;
    OpenResult result;
    result.name = "Zarvex";
    try {
        store::DBOpen(dbType, result.name, {tables, progress, caption});
    } catch (const store::StoreError& error) {
        result.error = error.what();
    }
    result.calls = progress.calls;
    result.caption = caption.text;
    return result;
}

acars::ReferenceTables builtInTables() {
    acars::ReferenceTables tables;
    store::FillReferenceTables(tables);
    return tables;
}

QByteArray newStoreBytes(std::int32_t dbType) {
    const ScratchDirectory dir;
    acars::ReferenceTables tables = builtInTables();
    const OpenResult result = openStore(dbType, tables);
    QFile file(QString::fromStdString(result.name));
    if (!dir.isValid() || !result.error.empty() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

void writeStore(const std::string& fileName, const QByteArray& bytes) {
    QFile file(QString::fromStdString(fileName));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QStringList rowTexts(const acars::CodeTable& codes) {
    QStringList rows;
    for (const acars::CodeRow& row : codes) {
        rows << QString::fromLatin1(row.code + "|" + row.description);
    }
    return rows;
}

QStringList rowTexts(const acars::CountryTable& countries) {
    QStringList rows;
    for (std::size_t id = 0; id < countries.size(); ++id) {
        rows << QString::number(id) + "|" + QString::fromLatin1(countries[id]);
    }
    return rows;
}

QStringList loadSequence() {
    return {"show", "busy on", "step Get data from tables", "events", "busy off", "close"};
}

QStringList createSequence() {
    return {"show",
            "busy on",
            "step Create database",
            "events",
            "step Create tables",
            "events",
            "step Initialize tables",
            "events",
            "busy off",
            "close"};
}

std::chrono::system_clock::time_point utc(int year, unsigned month, unsigned day, int hour, int minute,
                                          int second) {
    using namespace std::chrono;
    return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} +
           hours{hour} + minutes{minute} + seconds{second};
}

StoreCases::StoreCases(std::int32_t dbType, std::string fileName, std::string captionTag,
                       StoreFileProbe& probe)
    : m_dbType(dbType), m_fileName(std::move(fileName)), m_captionTag(std::move(captionTag)), m_probe(probe) {
}

void StoreCases::initTestCase() {
    m_newStore = newStoreBytes(m_dbType);
    QVERIFY(!m_newStore.isEmpty());
}

void StoreCases::init() {
    m_dir = std::make_unique<ScratchDirectory>();
    QVERIFY(m_dir->isValid());
}

void StoreCases::cleanup() {
    m_dir.reset();
}

OpenResult StoreCases::open(acars::ReferenceTables& tables) {
    OpenResult result = openStore(m_dbType, tables);
    [&] {
        QCOMPARE(result.error, std::string());
        QCOMPARE(result.name, m_fileName);
        QCOMPARE(result.caption, "Zarvex" + m_captionTag);
    }();
    return result;
}

void StoreCases::openNewStore() {
    writeStore(m_fileName, m_newStore);
}

void StoreCases::insert(const std::string& date, const std::string& hour, const std::string& address,
                        const std::string& flight, const std::string& data) {
    store::DBInsert(m_dbType, m_fileName, date, hour, "2", address, flight, "H1", "3", "M12A", data);
}

void StoreCases::newStoreHoldsFiveTablesAndReferenceRows() {
    acars::ReferenceTables tables = builtInTables();
    const OpenResult result = open(tables);

    QCOMPARE(m_dir->entries(), QStringList{QString::fromStdString(m_fileName)});
    QCOMPARE(result.calls, createSequence());
    QCOMPARE(m_probe.rowCount(m_fileName, "Labels"), 132);
    QCOMPARE(m_probe.rowCount(m_fileName, "Codes"), 51);
    QCOMPARE(m_probe.rowCount(m_fileName, "Countries"), 89);
    QCOMPARE(m_probe.rowCount(m_fileName, "Airports"), 434);
    QCOMPARE(m_probe.rowCount(m_fileName, "Planes"), 0);
    // A new store leaves the tables as they were, SMI included, and the airport index built.
    QCOMPARE(tables.labels[2].smi, std::string("HJK"));
    QCOMPARE(acars::AirportLookup(tables, "EDDF"), std::string("Frankfurt           Germany"));
}

void StoreCases::secondOpenLoadsTables() {
    openNewStore();

    // Tables that differ from what the store holds, to see them replaced.
    acars::ReferenceTables tables = builtInTables();
    tables.labels.resize(3);
    tables.labels[0].description = "changed";
    tables.codes.clear();
    tables.countries.assign(2, "nowhere");
    const OpenResult result = open(tables);

    QCOMPARE(result.calls, loadSequence());
    QCOMPARE(tables.labels.size(), std::size_t{132});
    QCOMPARE(tables.labels[0].label, std::string("_ "));
    QCOMPARE(tables.labels[0].description, std::string("Uplink Acknowledge"));
    for (const acars::LabelRow& row : tables.labels) {
        QVERIFY2(row.smi.empty(), row.label.c_str()); // SMI is not read back
    }
    QCOMPARE(tables.labels[131].label, std::string("89"));
    QCOMPARE(tables.codes.size(), std::size_t{51});
    QCOMPARE(rowTexts(tables.codes), rowTexts(builtInTables().codes));
    QCOMPARE(rowTexts(tables.countries), rowTexts(builtInTables().countries));
    QCOMPARE(tables.countries[0], std::string("Albania"));
    QCOMPARE(tables.countries[88], std::string("Yugoslavia-Serbia"));
    QCOMPARE(tables.airports.size(), std::size_t{434});
    QCOMPARE(acars::AirportLookup(tables, "LFPG"), std::string("Paris CdG           France"));
}

void StoreCases::emptyReferenceTableGivesBuiltInTables_data() {
    QTest::addColumn<QString>("table");
    QTest::newRow("labels empty") << "Labels";
    QTest::newRow("codes empty, labels read first") << "Codes";
    QTest::newRow("countries empty, labels and codes read first") << "Countries";
}

void StoreCases::emptyReferenceTableGivesBuiltInTables() {
    QFETCH(QString, table);
    openNewStore();
    m_probe.clearTable(m_fileName, table.toStdString());

    acars::ReferenceTables tables;
    tables.labels.resize(1);
    tables.countries.assign(2, "nowhere");
    open(tables);

    // The built-in tables whole, SMI included, in place of anything read before the empty table.
    const acars::ReferenceTables expected = builtInTables();
    QCOMPARE(tables.labels.size(), expected.labels.size());
    QCOMPARE(tables.labels[2].smi, std::string("HJK"));
    QCOMPARE(rowTexts(tables.codes), rowTexts(expected.codes));
    QCOMPARE(rowTexts(tables.countries), rowTexts(expected.countries));
    QCOMPARE(tables.airports.size(), expected.airports.size());
    QCOMPARE(acars::AirportLookup(tables, "EDDF"), std::string("Frankfurt           Germany"));
}

void StoreCases::historyShowsTodaysMessagesWithText() {
    openNewStore();
    insert("240301", "101500.250", "F-GHQA", "AF1234", "FIRST LINE\r\nSECOND LINE");
    insert("240301", "101600.000", "F-GHQA", "AF1234", ""); // kept, but not shown
    insert("240229", "101700.000", "F-GHQA", "AF1234", "YESTERDAY");
    insert("240301", "101800.000", "D-AIKA", "LH0400", "OTHER AIRCRAFT");
    insert("240301", "102000.125", "F-GHQA", "AF1235", "LAST");

    const std::string history = store::DBHistory(m_dbType, m_fileName, "F-GHQA", utc(2024, 3, 1, 12, 0, 0));
    QCOMPARE(history, std::string("240301 101500.250: AF1234\r\nFIRST LINE\r\nSECOND LINE--\r\n"
                                  "240301 102000.125: AF1235\r\nLAST--\r\n"));
    QCOMPARE(m_probe.rowCount(m_fileName, "Planes"), 5);
    QCOMPARE(store::DBHistory(m_dbType, m_fileName, "N12345", utc(2024, 3, 1, 12, 0, 0)), std::string());
}

void StoreCases::historyEndsAtMidnight() {
    openNewStore();
    insert("240229", "235900.000", "G-EUPT", "BA0123", "LATE");
    QCOMPARE(store::DBHistory(m_dbType, m_fileName, "G-EUPT", utc(2024, 2, 29, 23, 59, 59)),
             std::string("240229 235900.000: BA0123\r\nLATE--\r\n"));
    QCOMPARE(store::DBHistory(m_dbType, m_fileName, "G-EUPT", utc(2024, 3, 1, 0, 0, 0)), std::string());
}

void StoreCases::deleteRemovesOnlyThatAircraft() {
    openNewStore();
    insert("240301", "080000.000", "F-GHQA", "AF1234", "ONE");
    insert("240228", "080000.000", "F-GHQA", "AF1234", "OLDER DAY");
    insert("240301", "090000.000", "D-AIKA", "LH0400", "TWO");
    insert("240301", "100000.000", "F-GHQ", "AF1236", "PREFIX OF THE OTHER ADDRESS");

    store::DBDelete(m_dbType, m_fileName, "F-GHQA");

    const auto today = utc(2024, 3, 1, 12, 0, 0);
    QCOMPARE(store::DBHistory(m_dbType, m_fileName, "F-GHQA", today), std::string());
    QCOMPARE(store::DBHistory(m_dbType, m_fileName, "D-AIKA", today),
             std::string("240301 090000.000: LH0400\r\nTWO--\r\n"));
    QCOMPARE(store::DBHistory(m_dbType, m_fileName, "F-GHQ", today),
             std::string("240301 100000.000: AF1236\r\nPREFIX OF THE OTHER ADDRESS--\r\n"));
    QCOMPARE(m_probe.rowCount(m_fileName, "Planes"), 2);
    QCOMPARE(m_probe.rowCount(m_fileName, "Labels"), 132);
}

// Addresses of at most 7 characters, as received and as the store's Address column holds them.
void StoreCases::addressesAreBoundAsValues_data() {
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("double quote") << QByteArray("AB\"12");
    QTest::newRow("apostrophe") << QByteArray("O'HARE");
    QTest::newRow("both quotes") << QByteArray("'\"'--");
    QTest::newRow("statement text") << QByteArray("1';--\"");
    QTest::newRow("a column name") << QByteArray("Date");
}

void StoreCases::addressesAreBoundAsValues() {
    QFETCH(QByteArray, address);
    const std::string addr = address.toStdString();
    openNewStore();
    insert("240301", "080000.000", addr, "XX0001", "QUOTED");
    insert("240301", "090000.000", "D-AIKA", "LH0400", "BYSTANDER");

    const auto today = utc(2024, 3, 1, 12, 0, 0);
    QCOMPARE(store::DBHistory(m_dbType, m_fileName, addr, today),
             std::string("240301 080000.000: XX0001\r\nQUOTED--\r\n"));
    store::DBDelete(m_dbType, m_fileName, addr);
    QCOMPARE(store::DBHistory(m_dbType, m_fileName, addr, today), std::string());
    QCOMPARE(store::DBHistory(m_dbType, m_fileName, "D-AIKA", today),
             std::string("240301 090000.000: LH0400\r\nBYSTANDER--\r\n"));
    QCOMPARE(m_probe.rowCount(m_fileName, "Planes"), 1);
}

void StoreCases::removedFileMakesRequestsQuiet() {
    openNewStore();
    insert("240301", "080000.000", "F-GHQA", "AF1234", "BEFORE");
    QVERIFY(QFile::remove(QString::fromStdString(m_fileName)));

    insert("240301", "090000.000", "F-GHQA", "AF1234", "AFTER");
    store::DBDelete(m_dbType, m_fileName, "F-GHQA");
    QCOMPARE(store::DBHistory(m_dbType, m_fileName, "F-GHQA", utc(2024, 3, 1, 12, 0, 0)), std::string());
    // Nothing opened the name into a new, empty file.
    QVERIFY(m_dir->entries().isEmpty());
}

void StoreCases::storingFailureIsReportedOnceThenItsEnd() {
    openNewStore();
    store::DatabaseMessageStore messages;
    QStringList reports;
    messages.setStateListener(
        [&](const std::string& failure) { reports << QString::fromStdString(failure); });
    auto storeOne = [&](const std::string& data) {
        messages.DBInsert(m_dbType, m_fileName, "240301", "080000.000", "2", "F-GHQA", "AF1234", "H1", "3",
                          "M12A", data);
    };
    storeOne("STORED");
    QVERIFY(reports.isEmpty());
    QVERIFY(!messages.failing());

    QVERIFY(QFile::remove(QString::fromStdString(m_fileName)));
    storeOne("LOST 1");
    storeOne("LOST 2");
    // One report for the spell, naming the file, however many messages it drops.
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports.first().startsWith(QString::fromStdString(m_fileName) + QStringLiteral(": ")),
             qPrintable(reports.first()));
    QVERIFY(messages.failing());
    QCOMPARE(messages.droppedMessages(), std::uint64_t{2});

    writeStore(m_fileName, m_newStore);
    storeOne("STORED AGAIN");
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports.last(), QString());
    QVERIFY(!messages.failing());
    QCOMPARE(messages.droppedMessages(), std::uint64_t{2});
    QCOMPARE(m_probe.rowCount(m_fileName, "Planes"), 1);
}

void StoreCases::latin1TextRoundTrips() {
    openNewStore();
    // Every byte a card may send in a text, one character each.
    std::string data;
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        data += static_cast<char>(byte);
    }
    data += "\r\n\t";
    const std::string address = "\xC4"
                                "B\xDF"
                                "1";
    const std::string flight = "\xE9\xFF"
                               "123";
    insert("240301", "080000.000", address, flight, data);

    QCOMPARE(store::DBHistory(m_dbType, m_fileName, address, utc(2024, 3, 1, 12, 0, 0)),
             "240301 080000.000: " + flight + "\r\n" + data + "--\r\n");
}

} // namespace storetest
