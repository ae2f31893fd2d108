// The archive through its interface: what a query finds (a table of queries with the ids they
// must give), paging, errors of the caller's making, statistics buckets, alert hits and the
// listener's events, retention with its batches and the messages kept for their hits.
#include "archive/archive.h"
#include "archive/archive_db.h"
#include "feed/json_message.h"

#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <mutex>

// QFETCH needs these types declared to the metatype system for the data-driven slots.
Q_DECLARE_METATYPE(archive::MessageQuery)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// 2025-06-15 00:00:00 UTC.
constexpr std::int64_t kT0 = 1749945600000;
// Milliseconds, the unit of timeMs and of every query bound.
constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

// Every message shares station, frequency, level, mode, block and msgno; the tests vary time,
// tail, flight, label and text. The level of -12.4 puts all of them in one level bucket, keyed -13
// in the statistics.
archive::Message message(std::int64_t timeMs, std::string tail, std::string flight, std::string label,
                         std::string text) {
    archive::Message m;
    m.timeMs = timeMs;
    m.stationId = "ZRV-1";
    m.frequencyHz = 131550000;
    m.level = -12.4;
    m.mode = "2";
    m.label = std::move(label);
    m.blockId = "4";
    m.tail = std::move(tail);
    m.flight = std::move(flight);
    m.msgno = "M01A";
    m.text = std::move(text);
    return m;
}

// The fixture's messages, oldest first; rows of the query table name them by index.
std::vector<archive::Message> fixture() {
    // Indexes 1 and 7 have empty text; indexes 5, 6 and 7 lie one hour, two hours and one day
    // after kT0, which the bucket rows rely on.
    return {
        message(kT0 + 1 * kMinute, "N842UA", "UA0123", "H1", "POSITION REPORT N47 W122"),
        message(kT0 + 2 * kMinute, "G-ZRVB", "BA0456", "Q0", ""),
        message(kT0 + 3 * kMinute, "N842UA", "UA0123", "5Z", "MAYDAY MAYDAY ENGINE FIRE"),
        message(kT0 + 4 * kMinute, "D-AIBC", "LH0789", "H1", "Departure KSFO arrival EDDF"),
        message(kT0 + 5 * kMinute, "N842UA", "UA0124", "H1", "weather request KSEA"),
        message(kT0 + 1 * kHour, "F-GKXA", "AF0001", "SA", "café crème"),
        message(kT0 + 2 * kHour, "G-ZRVB", "BA0457", "H1", "MAYDAYS are not mayday?"),
        message(kT0 + 1 * kDay, "N842UA", "UA0200", "Q0", ""),
    };
}

// Records what the archive tells its listener; each callback except writeRecovered takes m_mutex,
// which the tests also take when copying ids out, and writeRecovered only bumps an atomic counter.
class Events final : public archive::ArchiveListener {
public:
    void messageArchived(const archive::StoredMessage& stored, std::string json) override {
        const std::lock_guard lock(m_mutex);
        ids.push_back(stored.id);
        lastJson = json;
    }
    void alertHit(const archive::AlertHit& hit) override {
        const std::lock_guard lock(m_mutex);
        hits.push_back(hit);
    }
    void writeFailed(const std::string& reason, std::uint64_t count) override {
        const std::lock_guard lock(m_mutex);
        failures.push_back(reason);
        failedCount += count;
    }
    void writeRecovered() override { ++recovered; }

    std::mutex m_mutex;
    std::vector<std::int64_t> ids;
    std::string lastJson;
    std::vector<archive::AlertHit> hits;
    std::vector<std::string> failures;
    std::uint64_t failedCount = 0;
    std::atomic<int> recovered{0};
};

archive::MessageQuery search(std::string text) {
    archive::MessageQuery q;
    q.text = std::move(text);
    return q;
}

// Unwraps a Result; a QueryError calls qFatal, which aborts the whole run rather than failing one
// test, so it is used only where no error is expected.
template <typename T>
T value(archive::Result<T> result) {
    if (const auto* error = std::get_if<archive::QueryError>(&result)) {
        qFatal("query failed: %s", error->message.c_str());
    }
    return std::get<T>(std::move(result));
}

} // namespace

class ArchiveTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void queryFindsExpectedIds_data();
    void queryFindsExpectedIds();
    void cursorWalksEveryPage();
    void olderMessageSlotsInAtItsTime();
    void messageByIdRoundTrips();
    void cardTextInLatin1IsStoredAndSearchedAsUtf8();
    void callerErrorsAreBadQueries_data();
    void callerErrorsAreBadQueries();
    void statsCountPerBucket_data();
    void statsCountPerBucket();
    void alertHitsAreStoredAndTold();
    void aircraftAndPositions();
    void retentionRunsInBoundedBatchesAndKeepsAlertHits();
    void reopenKeepsEverything();
    void refusesAFileOfAnotherKind();
    void everyQueryUsesAnIndex();

private:
    // The archive's clock is m_now, read through nowMs, so a test moves time by storing to it; it
    // starts two days after kT0.
    std::unique_ptr<archive::Archive> open(archive::ArchiveListener* listener = nullptr) {
        archive::ArchiveOptions options;
        options.fileName = m_dir->filePath(QStringLiteral("archive.db")).toStdString();
        options.nowMs = [this] { return m_now.load(); };
        options.maintenanceInterval = std::chrono::milliseconds::zero();
        return std::make_unique<archive::Archive>(std::move(options), listener);
    }
    // Query rows name messages by fixture index, so m_ids[i] must be the id of fixture()[i]; that
    // holds because the listener reports ids in append order and drain returns after all eight
    // were written.
    void appendFixture() {
        m_ids.clear();
        m_archive = open(&m_events);
        for (auto& m : fixture()) {
            m_archive->append(m);
        }
        m_archive->drain();
        const std::lock_guard lock(m_events.m_mutex);
        m_ids = m_events.ids;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::atomic<std::int64_t> m_now{kT0 + 2 * kDay};
    Events m_events;
    std::unique_ptr<archive::Archive> m_archive;
    std::vector<std::int64_t> m_ids;
};

// Each test function gets a new directory, so archive.db starts empty.
void ArchiveTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void ArchiveTest::cleanup() {
    // The archive is closed before its directory is removed. Only ids and hits are cleared, and
    // m_now keeps any value a test stored for the tests that follow.
    m_archive.reset();
    m_events.ids.clear();
    m_events.hits.clear();
    m_dir.reset();
}

void ArchiveTest::queryFindsExpectedIds_data() {
    QTest::addColumn<archive::MessageQuery>("query");
    QTest::addColumn<std::vector<int>>("expected"); // fixture indexes, newest first

    // With no filter every message comes back newest first, all in one page.
    QTest::newRow("everything, newest first") << archive::MessageQuery{} << std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0};
    QTest::newRow("word") << search("mayday") << std::vector<int>{6, 2};
    // A prefix of a word matches, finding the same two messages as the whole word.
    QTest::newRow("word prefix") << search("mayd") << std::vector<int>{6, 2};
    QTest::newRow("two words, both needed") << search("engine fire") << std::vector<int>{2};
    QTest::newRow("accent folded") << search("creme") << std::vector<int>{5};
    QTest::newRow("tail in the index") << search("N842UA") << std::vector<int>{7, 4, 2, 0};
    // The dash makes the tail a phrase of its two parts, which matches indexes 6 and 1 only.
    QTest::newRow("tail with a dash, as a phrase") << search("G-ZRVB") << std::vector<int>{6, 1};
    QTest::newRow("airport in the text") << search("KSFO") << std::vector<int>{3};
    QTest::newRow("phrase in FTS syntax") << search("\"mayday engine\"") << std::vector<int>{2};
    // The column filter reaches the index's label column and finds the four H1 messages.
    QTest::newRow("column filter in FTS syntax") << search("label:H1") << std::vector<int>{6, 4, 3, 0};
    QTest::newRow("nothing matches") << search("zzzz") << std::vector<int>{};
    {
        archive::MessageQuery q;
        // The tail filter ignores case and leading dots but must match the whole tail, as the next
        // rows show.
        q.tail = "n842ua";
        QTest::newRow("tail, any case") << q << std::vector<int>{7, 4, 2, 0};
        q.tail = "..N842UA";
        QTest::newRow("tail with the card's dots") << q << std::vector<int>{7, 4, 2, 0};
        q.tail = "N842";
        QTest::newRow("tail: a part is not the tail") << q << std::vector<int>{};
        q.tail = "ZRVB";
        QTest::newRow("tail: one word of it is not the tail") << q << std::vector<int>{};
        q.tail = "g-zrvb";
        QTest::newRow("tail with a dash, exact") << q << std::vector<int>{6, 1};
        q.tail = "--";
        // A tail with no letter or digit matches nothing rather than everything.
        QTest::newRow("tail without a letter or digit") << q << std::vector<int>{};
    }
    {
        archive::MessageQuery q;
        q.flight = "UA0123";
        QTest::newRow("flight") << q << std::vector<int>{2, 0};
    }
    {
        archive::MessageQuery q;
        q.label = "H1";
        q.fromMs = kT0 + 4 * kMinute;
        q.toMs = kT0 + 2 * kHour;
        // From is inclusive and to exclusive: of the H1 messages at 1, 4 and 5 minutes and at 2
        // hours, the first is before from and the last equals to, leaving indexes 4 and 3.
        QTest::newRow("label in a time range, to excluded") << q << std::vector<int>{4, 3};
    }
    {
        archive::MessageQuery q = search("mayday");
        q.tail = "G-ZRVB";
        // Search and filters combine: of the two mayday messages only index 6 has tail G-ZRVB.
        QTest::newRow("word and tail") << q << std::vector<int>{6};
    }
    {
        archive::MessageQuery q;
        q.tail = "N842UA";
        q.label = "H1";
        q.flight = "UA0124";
        q.stationId = "ZRV-1";
        // Only index 4 has tail N842UA together with label H1 and flight UA0124.
        QTest::newRow("every filter at once") << q << std::vector<int>{4};
        q.stationId = "OTHER";
        QTest::newRow("another station") << q << std::vector<int>{};
    }
}

// Expected indexes become ids through m_ids; an empty next shows that every match fit in the
// default page.
void ArchiveTest::queryFindsExpectedIds() {
    QFETCH(archive::MessageQuery, query);
    QFETCH(std::vector<int>, expected);
    appendFixture();
    const archive::MessagePage page = value(m_archive->messages(query));
    std::vector<std::int64_t> want;
    for (const int index : expected) {
        want.push_back(m_ids.at(static_cast<std::size_t>(index)));
    }
    std::vector<std::int64_t> got;
    for (const auto& stored : page.messages) {
        got.push_back(stored.id);
    }
    QCOMPARE(got, want);
    QVERIFY(!page.next);
}

// 8 messages at 3 a page come as pages of 3, 3 and 2. Each next is the last id shown, and passing
// it as before continues past it, so the walk yields every id once, newest first.
void ArchiveTest::cursorWalksEveryPage() {
    appendFixture();
    archive::MessageQuery q;
    q.limit = 3;
    std::vector<std::int64_t> walked;
    int pages = 0;
    for (;;) {
        const archive::MessagePage page = value(m_archive->messages(q));
        ++pages;
        for (const auto& stored : page.messages) {
            walked.push_back(stored.id);
        }
        if (!page.next) {
            break;
        }
        QCOMPARE(*page.next, page.messages.back().id);
        q.before = page.next;
    }
    QCOMPARE(pages, 3);
    std::vector<std::int64_t> newestFirst(m_ids.rbegin(), m_ids.rend());
    QCOMPARE(walked, newestFirst);
}

// Appended after the fixture but placed by time between indexes 0 and 1: the window returns index
// 1, OLD-2, OLD-1 and index 0. The first message of a millisecond gets that millisecond times
// kIdsPerMillisecond and the second the next id, so newest first puts OLD-2 ahead.
void ArchiveTest::olderMessageSlotsInAtItsTime() {
    appendFixture();
    // An import of a capture older than what is archived, two messages in the same millisecond.
    m_archive->append(message(kT0 + 90 * 1000, "OLD-1", "", "H1", "first"));
    m_archive->append(message(kT0 + 90 * 1000, "OLD-2", "", "H1", "second"));
    m_archive->drain();
    archive::MessageQuery q;
    q.fromMs = kT0 + kMinute;
    // One past the 2-minute mark, since to is exclusive, so index 1 is included.
    q.toMs = kT0 + 2 * kMinute + 1;
    const auto page = value(m_archive->messages(q));
    QCOMPARE(page.messages.size(), std::size_t(4));
    QCOMPARE(page.messages[1].message.tail, std::string("OLD-2"));
    QCOMPARE(page.messages[2].message.tail, std::string("OLD-1"));
    QCOMPARE(page.messages[2].id, (kT0 + 90 * 1000) * archive::kIdsPerMillisecond);
    QCOMPARE(page.messages[1].id, page.messages[2].id + 1);
}

// The station hands a text that is not all ASCII over as the card's Latin-1: the writer stores,
// indexes and announces its UTF-8.
void ArchiveTest::cardTextInLatin1IsStoredAndSearchedAsUtf8() {
    m_archive = open(&m_events);
    archive::Message m = message(kT0, "N417ZX", "ZX0417", "H1", "CAF\xC9 TEMP 21\xB0 FIN");
    m.textIsLatin1 = true;
    m_archive->append(m);
    m_archive->drain();
    // The stored text is UTF-8 and the flag is cleared, so a reader never converts it a second
    // time.
    const archive::StoredMessage stored = value(m_archive->message(m_events.ids.at(0)));
    QCOMPARE(stored.message.text.str(), std::string("CAF\xC3\x89 TEMP 21\xC2\xB0 FIN"));
    QVERIFY(!stored.message.textIsLatin1);
    QVERIFY(m_events.lastJson.find("CAF\xC3\x89 TEMP 21\xC2\xB0 FIN") != std::string::npos);
    // The lowercase UTF-8 search finds the uppercase stored word, so case folding reaches beyond
    // ASCII.
    QCOMPARE(value(m_archive->messages(search("caf\xC3\xA9"))).messages.size(), std::size_t(1));
}

void ArchiveTest::messageByIdRoundTrips() {
    m_archive = open(&m_events);
    // Every optional field is set, so the check covers each of them through storing, reading back
    // and the JSON.
    archive::Message m = message(kT0, "N842UA", "UA0123", "H1", "line one\r\nsecond \"quoted\" line");
    m.channel = 3;
    m.error = true;
    // This single-byte ack shows in the JSON as "ack":false, and error true as "error":1.
    m.ack = "\x15";
    m.sublabel = "M1";
    m.address = "A8B2C3";
    m.decodedJson = R"({"position":{"lat":47.5,"lon":-122.25},"altitude_ft":35000})";
    m.summary = "Position report\n";
    m.origin = "KSFO";
    m.destination = "KSEA";
    m.eta = "1712";
    m.positions = {{47.5, -122.25, 35000}};
    m_archive->append(m);
    m_archive->drain();
    const std::int64_t id = m_events.ids.at(0);
    const archive::StoredMessage stored = value(m_archive->message(id));
    QCOMPARE(stored.message.text, m.text);
    QCOMPARE(stored.message.channel, m.channel);
    QCOMPARE(stored.message.level, m.level);
    QCOMPARE(stored.message.positions.size(), std::size_t(1));
    QCOMPARE(stored.message.positions[0].altitudeFeet, std::optional<int>(35000));
    const std::string json = archive::formatMessageJson(stored);
    // The JSON built from the read-back record equals the JSON the listener got when the message
    // was written.
    QCOMPARE(json, m_events.lastJson);
    QCOMPARE(QByteArray::fromStdString(json),
             QByteArray("{\"id\":" + QByteArray::number(qint64(id)) +
                        ",\"timestamp\":1749945600.000,\"station_id\":\"ZRV-1\",\"channel\":3,\"freq\":131.550,"
                        "\"level\":-12.4,\"error\":1,\"mode\":\"2\",\"label\":\"H1\",\"sublabel\":\"M1\","
                        "\"block_id\":\"4\",\"ack\":false,\"tail\":\"N842UA\",\"address\":\"A8B2C3\","
                        "\"flight\":\"UA0123\",\"msgno\":\"M01A\",\"text\":\"line one\\r\\nsecond \\\"quoted\\\" "
                        "line\",\"end\":true,\"depa\":\"KSFO\",\"dsta\":\"KSEA\",\"eta\":\"1712\","
                        "\"decoded\":{\"position\":{\"lat\":47.5,\"lon\":-122.25},\"altitude_ft\":35000},"
                        "\"summary\":\"Position report\\n\",\"app\":{\"name\":\"Zarvex\",\"ver\":\"" +
                        QByteArray::fromStdString(std::string(feed::appVersion())) + "\"}}"));
    // One past the only stored id, which no message holds in this new archive.
    const auto missing = m_archive->message(id + 1);
    QCOMPARE(std::get<archive::QueryError>(missing).kind, archive::QueryError::Kind::NotFound);
}

void ArchiveTest::callerErrorsAreBadQueries_data() {
    QTest::addColumn<archive::MessageQuery>("query");
    // Search syntax errors, out-of-range limits and times, and over-long strings must each come
    // back as BadQuery with a message, not as an exception or an empty page.
    QTest::newRow("unterminated quote") << search("\"mayday");
    QTest::newRow("operator without operand") << search("mayday AND");
    QTest::newRow("unknown column") << search("cockpit:mayday");
    QTest::newRow("open parenthesis") << search("(mayday");
    QTest::newRow("lone star") << search("*");
    archive::MessageQuery q;
    q.limit = 0;
    QTest::newRow("limit 0") << q;
    q.limit = archive::kMaxPageSize + 1;
    QTest::newRow("limit too large") << q;
    q = {};
    q.fromMs = -1;
    QTest::newRow("time before 1970") << q;
    q = {};
    q.toMs = INT64_MAX;
    QTest::newRow("time past the ids") << q;
    q = search(std::string(archive::kMaxSearchLength + 1, 'a'));
    QTest::newRow("search too long") << q;
    q = {};
    q.tail = std::string(archive::kMaxFilterLength + 1, 'N');
    QTest::newRow("filter too long") << q;
}

void ArchiveTest::callerErrorsAreBadQueries() {
    QFETCH(archive::MessageQuery, query);
    appendFixture();
    const auto result = m_archive->messages(query);
    const auto* error = std::get_if<archive::QueryError>(&result);
    QVERIFY(error != nullptr);
    QCOMPARE(error->kind, archive::QueryError::Kind::BadQuery);
    QVERIFY(!error->message.empty());
    // The archive answers the next query as before.
    QCOMPARE(value(m_archive->messages(search("mayday"))).messages.size(), std::size_t(2));
}

void ArchiveTest::statsCountPerBucket_data() {
    QTest::addColumn<int>("bucket");
    QTest::addColumn<int>("by");
    QTest::addColumn<QStringList>("rows"); // "offset-from-T0-in-minutes key accepted rejected"
    // Two texts were counted rejected, at 30 seconds and at 59 minutes, both in day 0 and hour 0,
    // so only the total rows show them; rows by label, station or frequency carry no rejections
    // and get no row for minutes 0 and 59, which had only rejections.
    QTest::newRow("day, total") << int(archive::Bucket::Day) << int(archive::StatsBy::Total)
                                << QStringList{"0 _ 7 2", "1440 _ 1 0"};
    QTest::newRow("hour, total") << int(archive::Bucket::Hour) << int(archive::StatsBy::Total)
                                 << QStringList{"0 _ 5 2", "60 _ 1 0", "120 _ 1 0", "1440 _ 1 0"};
    QTest::newRow("hour, by label") << int(archive::Bucket::Hour) << int(archive::StatsBy::Label)
                                    << QStringList{"0 5Z 1 0", "0 H1 3 0", "0 Q0 1 0", "60 SA 1 0", "120 H1 1 0",
                                                   "1440 Q0 1 0"};
    QTest::newRow("minute, by station") << int(archive::Bucket::Minute) << int(archive::StatsBy::Station)
                                        << QStringList{"1 ZRV-1 1 0", "2 ZRV-1 1 0", "3 ZRV-1 1 0", "4 ZRV-1 1 0",
                                                       "5 ZRV-1 1 0", "60 ZRV-1 1 0", "120 ZRV-1 1 0",
                                                       "1440 ZRV-1 1 0"};
    QTest::newRow("day, by frequency") << int(archive::Bucket::Day) << int(archive::StatsBy::Frequency)
                                       << QStringList{"0 131550000 7 0", "1440 131550000 1 0"};
}

void ArchiveTest::statsCountPerBucket() {
    QFETCH(int, bucket);
    QFETCH(int, by);
    QFETCH(QStringList, rows);
    m_archive = open(&m_events);
    // Rejections are counted at their own times, before and after the appends, and drain covers
    // both.
    m_archive->countRejected(kT0 + 30 * 1000);
    for (auto& m : fixture()) {
        m_archive->append(m);
    }
    m_archive->countRejected(kT0 + 59 * kMinute);
    m_archive->drain();
    archive::StatsQuery q;
    q.fromMs = kT0;
    q.toMs = kT0 + 2 * kDay;
    q.bucket = static_cast<archive::Bucket>(bucket);
    q.by = static_cast<archive::StatsBy>(by);
    const archive::Stats stats = value(m_archive->stats(q));
    QStringList got;
    for (const auto& row : stats.rows) {
        got << QStringLiteral("%1 %2 %3 %4")
                   .arg((row.bucketMs - kT0) / kMinute)
                   .arg(row.key.empty() ? QStringLiteral("_") : QString::fromStdString(row.key))
                   .arg(row.accepted)
                   .arg(row.rejected);
    }
    QCOMPARE(got, rows);
    // Every fixture message has level -12.4, so all 8 form one level bucket keyed -13.
    QCOMPARE(stats.levels.size(), std::size_t(1));
    QCOMPARE(stats.levels[0].level, -13);
    QCOMPARE(stats.levels[0].count, std::int64_t(8));
}

void ArchiveTest::alertHitsAreStoredAndTold() {
    m_archive = open(&m_events);
    // Three terms; the third has its last field true.
    const auto mayday = value(m_archive->addAlertTerm({0, archive::AlertField::Text, "mayday", false}));
    const auto tail = value(m_archive->addAlertTerm({0, archive::AlertField::Tail, "..d-aibc", false}));
    value(m_archive->addAlertTerm({0, archive::AlertField::Text, "weather request", true}));
    // Each added term gets its own nonzero id.
    QVERIFY(mayday.id != 0 && tail.id != mayday.id);
    QCOMPARE(value(m_archive->alertTerms()).size(), std::size_t(3));
    for (auto& m : fixture()) {
        m_archive->append(m);
    }
    m_archive->drain();
    // "MAYDAY MAYDAY ENGINE FIRE" (once, however often the word), "not mayday?" (and not
    // "MAYDAYS"), the tail D-AIBC; the ignored weather request of N842UA raises nothing.
    std::vector<std::pair<std::int64_t, std::string>> told;
    // Hits are told in the order of the messages that raised them, each carrying that message's
    // JSON.
    for (const auto& hit : m_events.hits) {
        told.emplace_back(hit.messageId, hit.term.value);
        QVERIFY(hit.messageJson.find("\"id\":" + std::to_string(hit.messageId)) != std::string::npos);
    }
    // Index 2 once though the word appears twice; index 6 through "mayday" and not "MAYDAYS";
    // index 3 through the dotted tail term, as tail terms ignore dots and case; index 4 matches
    // the term whose last field is true and raises nothing.
    const std::vector<std::pair<std::int64_t, std::string>> expected{
        {m_events.ids[2], "mayday"}, {m_events.ids[3], "..d-aibc"}, {m_events.ids[6], "mayday"}};
    QCOMPARE(told, expected);
    // The stored hits page runs newest first, so index 6 leads.
    const archive::HitPage page = value(m_archive->alertHits({}));
    QCOMPARE(page.hits.size(), std::size_t(3));
    QCOMPARE(page.hits[0].messageId, m_events.ids[6]);
    QVERIFY(!page.hits[0].messageJson.empty());
    const std::string hitJson = archive::formatHitJson(page.hits[0]);
    QVERIFY(hitJson.find("\"term\":{\"id\":" + std::to_string(mayday.id) + ",\"field\":\"text\"") != std::string::npos);

    // The first removal succeeds and a second is NotFound; a later MAYDAY then raises no hit, so
    // the count stays at 3.
    QVERIFY(std::get<bool>(m_archive->removeAlertTerm(mayday.id)));
    const auto again = m_archive->removeAlertTerm(mayday.id);
    QCOMPARE(std::get<archive::QueryError>(again).kind, archive::QueryError::Kind::NotFound);
    m_archive->append(message(kT0 + 3 * kDay, "X", "", "H1", "MAYDAY"));
    m_archive->drain();
    QCOMPARE(m_events.hits.size(), std::size_t(3));
}

void ArchiveTest::aircraftAndPositions() {
    m_archive = open(&m_events);
    auto fix = fixture();
    // Two of N842UA's four messages carry positions, one without altitude.
    fix[0].positions = {{47.0, -122.0, 35000}};
    fix[4].positions = {{47.5, -122.5, std::nullopt}};
    for (auto& m : fix) {
        m_archive->append(m);
    }
    m_archive->drain();
    const auto list = value(m_archive->aircraft({}));
    // Four tails; N842UA has indexes 0, 2, 4 and 7, so its last flight is UA0200 from index 7, it
    // was first seen at 1 minute, and its last position is index 4's, 47.5.
    QCOMPARE(list.size(), std::size_t(4));
    QCOMPARE(list[0].tail, std::string("N842UA"));
    QCOMPARE(list[0].count, std::int64_t(4));
    QCOMPARE(list[0].lastFlight, std::string("UA0200"));
    QCOMPARE(list[0].firstSeenMs, kT0 + kMinute);
    QVERIFY(list[0].lastPosition);
    QCOMPARE(list[0].lastPosition->latitude, 47.5);

    // The card's leading dots are ignored here too.
    const auto own = value(m_archive->aircraftMessages("..N842UA", {}));
    QCOMPARE(own.messages.size(), std::size_t(4));

    archive::PositionQuery pq;
    pq.fromMs = kT0;
    pq.toMs = kT0 + kDay;
    // The one-day window leaves out index 7; positions come oldest first, index 0 then index 4,
    // and a missing altitude is kept.
    const auto positions = value(m_archive->positions(pq));
    QCOMPARE(positions.size(), std::size_t(2));
    QCOMPARE(positions[0].messageId, m_events.ids[0]);
    QCOMPARE(positions[0].position.altitudeFeet, std::optional<int>(35000));
    QCOMPARE(positions[1].flight, std::string("UA0124"));
}

void ArchiveTest::retentionRunsInBoundedBatchesAndKeepsAlertHits() {
    archive::ArchiveOptions options;
    options.fileName = m_dir->filePath(QStringLiteral("archive.db")).toStdString();
    options.nowMs = [this] { return m_now.load(); };
    options.maintenanceInterval = std::chrono::milliseconds::zero();
    options.retention.archiveDays = 30;
    options.retention.alertKeepDays = 365;
    m_archive = std::make_unique<archive::Archive>(options, &m_events);
    value(m_archive->addAlertTerm({0, archive::AlertField::Text, "MAYDAY", false}));
    // 1,234 messages 40 days old, three of them with a hit; 10 from yesterday.
    constexpr int kOld = 1234;
    for (int i = 0; i < kOld; ++i) {
        // i % 500 == 7 holds for i = 7, 507 and 1007, the three MAYDAY texts.
        m_archive->append(message(kT0 + i, "N1", "", "H1", i % 500 == 7 ? "MAYDAY" : "routine"));
    }
    for (int i = 0; i < 10; ++i) {
        m_archive->append(message(kT0 + 39 * kDay + i, "N2", "", "H1", "routine"));
    }
    m_archive->drain();
    // At 40 days the old messages are past the 30-day limit, while the ten from day 39 are not.
    m_now = kT0 + 40 * kDay;
    const archive::PruneResult pruned = m_archive->prune();
    // 1234 less the three kept for their hits: 1231 go.
    QCOMPARE(pruned.messagesDeleted, std::int64_t(kOld - 3));
    // 200 rows a batch: six full ones, one of 31, and the alert pass that finds none.
    QCOMPARE(pruned.batches, std::int64_t(8));
    // The 10 recent messages plus the 3 kept for their hits.
    QCOMPARE(m_archive->counts().messages, std::int64_t(13));
    QCOMPARE(value(m_archive->messages(search("routine"))).messages.size(), std::size_t(10));
    QCOMPARE(value(m_archive->messages(search("mayday"))).messages.size(), std::size_t(3));
    QCOMPARE(value(m_archive->alertHits({})).hits.size(), std::size_t(3));
    // With a quarter of the index's messages deleted and more, the next pass folds the index
    // into one segment, which drops the deleted entries.
    m_archive->maintain();
    QCOMPARE(m_archive->counts().indexFolds, std::uint64_t(1));
    {
        store::sqlite::Connection reader(options.fileName, store::sqlite::OpenMode::ExistingOnly);
        // Read through a connection of its own: one segment and no top-level merge still under
        // way.
        const auto shape = archive::detail::readIndexShape(reader);
        QVERIFY(shape.has_value());
        QCOMPARE(shape->segments, 1);
        QVERIFY(!shape->topLevelMerging);
    }
    // A second pass finds nothing to fold, so the count stays 1.
    m_archive->maintain();
    QCOMPARE(m_archive->counts().indexFolds, std::uint64_t(1));

    // A year on, the alert-hit messages go too, with their hits.
    m_now = kT0 + 366 * kDay;
    // At 366 days the ten are 327 days old, past 30, and the three with hits are past their 365
    // days, so all 13 go.
    QCOMPARE(m_archive->prune().messagesDeleted, std::int64_t(13));
    QCOMPARE(value(m_archive->alertHits({})).hits.size(), std::size_t(0));
    QCOMPARE(value(m_archive->messages(search("mayday"))).messages.size(), std::size_t(0));
    // The index holds no entry for a deleted row: an integrity check of the external content.
    m_archive.reset();
    store::sqlite::Connection c(options.fileName, store::sqlite::OpenMode::ExistingOnly);
    // FTS5's integrity-check command; a rank of 1 also compares the index against the content it
    // was built from.
    c.execute("INSERT INTO messages_fts(messages_fts, rank) VALUES('integrity-check', 1)", "check the index");
}

void ArchiveTest::reopenKeepsEverything() {
    appendFixture();
    // Added after the fixture, so only the message appended after reopening can hit it, which
    // shows the term was kept in the file.
    value(m_archive->addAlertTerm({0, archive::AlertField::Label, "5Z", false}));
    m_archive.reset();
    // A fresh listener, so the ids and hits seen here come only from the reopened archive.
    Events events;
    m_archive = open(&events);
    QCOMPARE(m_archive->counts().messages, std::int64_t(8));
    m_archive->append(message(kT0 + 3 * kDay, "N9", "", "5Z", "again"));
    m_archive->drain();
    QCOMPARE(events.hits.size(), std::size_t(1));
    // Its time is later than every fixture message's, so its id is larger.
    QVERIFY(events.ids.at(0) > m_ids.back());
}

void ArchiveTest::refusesAFileOfAnotherKind() {
    const std::string name = m_dir->filePath(QStringLiteral("other.db")).toStdString();
    {
        // A valid SQLite file holding a table of its own; opening it as an archive throws.
        store::sqlite::Connection c(name, store::sqlite::OpenMode::CreateNew);
        c.execute("CREATE TABLE planes(x)", "make another program's file");
    }
    archive::ArchiveOptions options;
    options.fileName = name;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, archive::Archive{options});
    const std::string junk = m_dir->filePath(QStringLiteral("junk.db")).toStdString();
    QFile file(QString::fromStdString(junk));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 8192 bytes of text that is no database at all also throws.
    file.write(QByteArray(8192, 'x'));
    file.close();
    options.fileName = junk;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, archive::Archive{options});
}

void ArchiveTest::everyQueryUsesAnIndex() {
    appendFixture();
    // The archive is closed before the plans are read through a connection of their own.
    m_archive.reset();
    store::sqlite::Connection c(m_dir->filePath(QStringLiteral("archive.db")).toStdString(),
                                store::sqlite::OpenMode::ExistingOnly);
    // A table walked from end to end, or a sort of everything a filter found, is what a million
    // rows make slow. The sum of the level buckets is bounded by the buckets it sums.
    for (const auto& [name, plan] : archive::detail::queryPlans(c)) {
        // Prints each plan on one line, with its steps joined by " | ", for reading in the log.
        qInfo("%-30s %s", name.c_str(), QString::fromStdString(plan).replace(u'\n', QStringLiteral(" | ")).toUtf8().constData());
        for (const QString& step : QString::fromStdString(plan).split(u'\n')) {
            // A SCAN of a virtual table, the full-text index, is allowed; any other SCAN reads a
            // whole table.
            const bool tableScan = step.startsWith(QStringLiteral("SCAN ")) && !step.contains(QStringLiteral("VIRTUAL TABLE"));
            QVERIFY2(!tableScan, qPrintable(QString::fromStdString(name) + ": " + step));
            // Only "stats levels" may sort into a temporary b-tree.
            if (name != "stats levels") {
                QVERIFY2(!step.contains(QStringLiteral("TEMP B-TREE")), qPrintable(QString::fromStdString(name) + ": " + step));
            }
        }
    }
}

QTEST_GUILESS_MAIN(ArchiveTest)
#include "archive_test.moc"
