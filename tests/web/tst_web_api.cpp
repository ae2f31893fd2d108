// The API over a real archive: a table of queries with the ids each must give, newest first, the
// cursor walking the pages, one message, aircraft, statistics, positions, alert terms and hits,
// and the archive's own refusals (full-text syntax) as 400 with its message.

#include "archive/archive.h"
#include "tests/web/web_test_support.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace webtest;

namespace {

// 2026-12-16 00:00:00 UTC, and the five messages of the fixture at one minute apart from it.
const qint64 kStartMs = QDateTime(QDate(2026, 12, 16), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();

// The id the archive is expected to give the message appended at that minute: its time in
// milliseconds since the epoch, scaled by kIdsPerMillisecond. So minute 2 gives (kStartMs +
// 120000) * kIdsPerMillisecond. Every expected list in these tests is built from this, so a change
// in how the archive derives ids breaks them all at once.
qint64 idOf(int minute) {
    return (kStartMs + minute * 60000LL) * archive::kIdsPerMillisecond;
}

// Builds one fixture message, timed a whole number of minutes after kStartMs. Mode and frequency
// are the same for all five messages, so no query here can tell them apart by those fields.
archive::Message fixtureMessage(int minute, const char* label, const char* tail, const char* flight,
                                const char* station, const char* text) {
    archive::Message message;
    message.timeMs = kStartMs + minute * 60000LL;
    message.label = label;
    message.tail = tail;
    message.flight = flight;
    message.stationId = station;
    message.text = text;
    message.mode = "2";
    message.frequencyHz = 131550000;
    return message;
}

// Gives the minute's time as whole seconds since the epoch, the numeric form in which these tests
// pass the from and to parameters. The division is exact because each time is a whole number of
// minutes.
QString minuteTime(int minute) {
    return QString::number((kStartMs + minute * 60000LL) / 1000);
}

} // namespace

// One archive and one server serve every test function. Both are built once in initTestCase, and
// only alertsAddListDelete changes what the server holds, so the message tests do not depend on
// their order.
class WebApiTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void messageQueries_data();
    void messageQueries();
    void cursorWalksEveryPage();
    void oneMessage();
    void searchSyntaxIsA400();
    void aircraftList();
    void stats();
    void alertsAddListDelete();

private:
    // A fresh manager for each request keeps no cookies between calls. The server started from
    // loopbackSettings needs no login, so a bare GET is enough.
    Reply get(const QString& path) {
        QNetworkAccessManager manager;
        return send(manager, "GET", QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->port()).arg(path)));
    }
    // Collects the "id" of each object in the named array, in the body's order. A missing member,
    // or a body that is not JSON, gives an empty list, which then fails any comparison that
    // expects results. Ids travel as JSON numbers read as double, so they come back exact only
    // while they stay within 2^53.
    static QList<qint64> ids(const QByteArray& body, const char* member = "messages") {
        QList<qint64> list;
        for (const QJsonValue& value : QJsonDocument::fromJson(body).object().value(QLatin1String(member)).toArray()) {
            list << qint64(value.toObject().value(QStringLiteral("id")).toDouble());
        }
        return list;
    }

    // Holds the archive file. It is declared before the archive and the server, so it is destroyed
    // after both.
    QTemporaryDir m_dir;
    // The server keeps only the raw pointer passed to setArchive, so it must go before the
    // archive. cleanupTestCase and the reverse destruction order of these members both ensure
    // that.
    std::unique_ptr<archive::Archive> m_archive;
    std::unique_ptr<web::WebServer> m_server;
};

void WebApiTest::initTestCase() {
    archive::ArchiveOptions options;
    options.fileName = m_dir.filePath(QStringLiteral("ZarvexArchive.db")).toStdString();
    options.retention.archiveDays = 0;
    options.maintenanceInterval = std::chrono::milliseconds(0);
    m_archive = std::make_unique<archive::Archive>(options);
    m_archive->append(fixtureMessage(1, "H1", "N842UA", "UA123", "ZRV-1", "POSITION REPORT, MAYDAY TEST"));
    m_archive->append(fixtureMessage(2, "5Z", "N842UA", "UA123", "ZRV-1", "ETA 1234 KORD"));
    m_archive->append(fixtureMessage(3, "H1", "G-ZRVB", "BA117", "ZRV-2", "WEATHER REQUEST EGLL"));
    m_archive->append(fixtureMessage(4, "SA", "D-ABCD", "LH400", "ZRV-1", "MAYDAY MAYDAY"));
    m_archive->append(fixtureMessage(5, "H1", "N842UA", "UA124", "ZRV-1", "WEATHER OK"));
    // Waits for the appended messages to be stored before the server exists, so the first query
    // already sees all five.
    m_archive->drain();
    m_server = std::make_unique<web::WebServer>();
    m_server->setArchive(m_archive.get());
    QString error;
    // A failure here stops the whole run, since no test function can work without the server.
    QVERIFY2(m_server->start(loopbackSettings(), &error), qPrintable(error));
}

void WebApiTest::cleanupTestCase() {
    // The server goes first, because it still points at the archive.
    m_server.reset();
    m_archive.reset();
}

// Each row holds the query string, the minutes of the messages it must return (newest first), and
// whether a "next" cursor must come with them.
void WebApiTest::messageQueries_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("minutes"); // of the expected messages, newest first
    QTest::addColumn<bool>("more");
    const auto row = [](const char* name, const QString& query, QList<int> minutes, bool more = false) {
        QTest::newRow(name) << query << minutes << more;
    };
    row("everything", QString(), {5, 4, 3, 2, 1});
    // MAYDAY is in the texts of minutes 1 and 4 only. The lower-case prefix on the next row must
    // find the same two.
    row("a word", QStringLiteral("q=MAYDAY"), {4, 1});
    row("a word's start", QStringLiteral("q=mayd"), {4, 1});
    // Both words must match. Minute 5 has WEATHER but not EGLL, so only minute 3 is left.
    row("two words", QStringLiteral("q=WEATHER%20EGLL"), {3});
    row("a tail", QStringLiteral("tail=N842UA"), {5, 2, 1});
    // The tail matches whatever the letter case.
    row("a tail in small letters", QStringLiteral("tail=n842ua"), {5, 2, 1});
    row("a tail and a label", QStringLiteral("tail=N842UA&label=H1"), {5, 1});
    row("a flight", QStringLiteral("flight=BA117"), {3});
    row("a station", QStringLiteral("station=ZRV-2"), {3});
    // Minute 3 also has WEATHER but is at ZRV-2, which leaves minute 5.
    row("words at one station", QStringLiteral("q=WEATHER&station=ZRV-1"), {5});
    // from is minute 2 and to is minute 4. Minute 2 is kept and minute 4 is not, so the range
    // includes its start and excludes its end.
    row("from and to (to excluded)", QStringLiteral("from=%1&to=%2").arg(minuteTime(2), minuteTime(4)), {3, 2});
    row("from as a date and time", QStringLiteral("from=2026-12-16T00:04:00Z"), {5, 4});
    // With five messages and a limit of two, the first page is minutes 5 and 4 and must offer a
    // cursor. The next rows continue strictly below the id given as before.
    row("the first page", QStringLiteral("limit=2"), {5, 4}, true);
    row("a page after a cursor", QStringLiteral("limit=2&before=%1").arg(idOf(4)), {3, 2}, true);
    // Only minute 1 lies below minute 2's id, and with nothing after it the cursor must be absent.
    row("the last page", QStringLiteral("limit=2&before=%1").arg(idOf(2)), {1});
    row("nothing found", QStringLiteral("q=ZZZNOTHING"), {});
    // The encoded quote, semicolon and statement are only a tail to match. The answer is 200 with
    // no messages, and the later rows still find theirs.
    row("SQL in a filter is only text", QStringLiteral("tail=%27%3BDROP%20TABLE%20messages--"), {});
    // Each filter alone allows minute 1, and together they exclude every other message.
    row("every filter at once",
        QStringLiteral("q=MAYDAY&tail=N842UA&flight=UA123&label=H1&station=ZRV-1&from=%1&to=%2&limit=10")
            .arg(minuteTime(0), minuteTime(6)),
        {1});
}

void WebApiTest::messageQueries() {
    QFETCH(QString, query);
    QFETCH(QList<int>, minutes);
    QFETCH(bool, more);
    // The "everything" row leaves a bare "?" after the path.
    const Reply reply = get(QStringLiteral("/api/messages?") + query);
    QCOMPARE(reply.status, 200);
    QList<qint64> expected;
    for (const int minute : minutes) {
        expected << idOf(minute);
    }
    QCOMPARE(ids(reply.body), expected);
    const QJsonValue next = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("next"));
    // QJsonObject::value gives Undefined for a missing key, and isNull does not match Undefined.
    // So a last page must carry "next" as an explicit null to pass.
    QCOMPARE(!next.isNull(), more);
    QCOMPARE(reply.header("Content-Type"), QByteArray("application/json"));
}

// With a limit of two, the walk takes three pages: 5,4 then 3,2 then 1. The cap of ten pages ends
// the loop if the cursor never becomes null.
void WebApiTest::cursorWalksEveryPage() {
    QList<qint64> seen;
    QString path = QStringLiteral("/api/messages?limit=2");
    for (int pages = 0; pages < 10; ++pages) {
        const Reply reply = get(path);
        QCOMPARE(reply.status, 200);
        seen << ids(reply.body);
        const QJsonValue next = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("next"));
        if (next.isNull()) {
            break;
        }
        // The cursor from one page becomes the before of the next, so every message must appear
        // exactly once, in order, across the pages.
        path = QStringLiteral("/api/messages?limit=2&before=%1").arg(qint64(next.toDouble()));
    }
    QCOMPARE(seen, (QList<qint64>{idOf(5), idOf(4), idOf(3), idOf(2), idOf(1)}));
}

void WebApiTest::oneMessage() {
    const Reply reply = get(QStringLiteral("/api/messages/%1").arg(idOf(3)));
    QCOMPARE(reply.status, 200);
    const QJsonObject object = QJsonDocument::fromJson(reply.body).object();
    QCOMPARE(qint64(object.value(QStringLiteral("id")).toDouble()), idOf(3));
    // The feed's field names.
    QCOMPARE(object.value(QStringLiteral("tail")).toString(), QStringLiteral("G-ZRVB"));
    QCOMPARE(object.value(QStringLiteral("flight")).toString(), QStringLiteral("BA117"));
    QCOMPARE(object.value(QStringLiteral("label")).toString(), QStringLiteral("H1"));
    QCOMPARE(object.value(QStringLiteral("station_id")).toString(), QStringLiteral("ZRV-2"));
    QCOMPARE(object.value(QStringLiteral("text")).toString(), QStringLiteral("WEATHER REQUEST EGLL"));
    // No message has the id one above minute 3's, so the lookup is a 404.
    QCOMPARE(get(QStringLiteral("/api/messages/%1").arg(idOf(3) + 1)).status, 404);
    // The aircraft route returns that tail's messages newest first: minutes 5, 2 and 1.
    QCOMPARE(ids(get(QStringLiteral("/api/aircraft/N842UA/messages")).body), (QList<qint64>{idOf(5), idOf(2), idOf(1)}));
    // Written with a leading dot, the tail still finds N842UA's messages, and the label narrows
    // them to minute 2.
    QCOMPARE(ids(get(QStringLiteral("/api/aircraft/.N842UA/messages?label=5Z")).body), (QList<qint64>{idOf(2)}));
}

void WebApiTest::searchSyntaxIsA400() {
    // Each query is text the full-text search may reject (%22 is an encoded double quote, %3A a
    // colon). Each answer must be either a 400 with a non-empty "error" or a plain 200. Only the
    // unterminated quote is required to give a 400.
    for (const QString& q : {QStringLiteral("%22unterminated"), QStringLiteral("AND"), QStringLiteral("(MAYDAY"),
                             QStringLiteral("nocolumn%3AMAYDAY")}) {
        const Reply reply = get(QStringLiteral("/api/messages?q=") + q);
        QVERIFY2(reply.status == 400 || reply.status == 200, qPrintable(q + u' ' + QString::number(reply.status)));
        if (reply.status == 400) {
            QVERIFY(!QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("error")).toString().isEmpty());
        }
    }
    QCOMPARE(get(QStringLiteral("/api/messages?q=%22unterminated")).status, 400);
}

void WebApiTest::aircraftList() {
    // Starting from minute 0, the list covers all five messages, which carry three distinct tails.
    const Reply reply = get(QStringLiteral("/api/aircraft?from=%1").arg(minuteTime(0)));
    QCOMPARE(reply.status, 200);
    const QJsonArray list = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("aircraft")).toArray();
    QCOMPARE(list.size(), 3);
    // If N842UA is missing, this object stays empty and the count check below fails.
    QJsonObject n842;
    for (const QJsonValue& value : list) {
        if (value.toObject().value(QStringLiteral("tail")).toString() == QStringLiteral("N842UA")) {
            n842 = value.toObject();
        }
    }
    // Minutes 1, 2 and 5 belong to N842UA. The flight is that of the latest, minute 5, and first
    // and last seen are those minutes in milliseconds.
    QCOMPARE(n842.value(QStringLiteral("count")).toInt(), 3);
    QCOMPARE(n842.value(QStringLiteral("flight")).toString(), QStringLiteral("UA124"));
    QCOMPARE(qint64(n842.value(QStringLiteral("first_seen")).toDouble()), kStartMs + 60000);
    QCOMPARE(qint64(n842.value(QStringLiteral("last_seen")).toDouble()), kStartMs + 5 * 60000);
}

void WebApiTest::stats() {
    // All five messages fall in the first hour of the day asked for, so every row's bucket time
    // must be kStartMs.
    const Reply reply = get(QStringLiteral("/api/stats?from=2026-12-16&to=2026-12-17&bucket=hour&by=label"));
    QCOMPARE(reply.status, 200);
    const QJsonObject object = QJsonDocument::fromJson(reply.body).object();
    QCOMPARE(object.value(QStringLiteral("bucket")).toString(), QStringLiteral("hour"));
    int h1 = 0;
    int total = 0;
    for (const QJsonValue& value : object.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject row = value.toObject();
        QCOMPARE(qint64(row.value(QStringLiteral("time")).toDouble()), kStartMs);
        total += row.value(QStringLiteral("accepted")).toInt();
        if (row.value(QStringLiteral("key")).toString() == QStringLiteral("H1")) {
            h1 = row.value(QStringLiteral("accepted")).toInt();
        }
    }
    // H1 is the label of minutes 1, 3 and 5. The accepted counts of all rows add up to the five
    // messages.
    QCOMPARE(h1, 3);
    QCOMPARE(total, 5);
}

// The only test that changes the server's state. It leaves one term behind.
void WebApiTest::alertsAddListDelete() {
    QNetworkAccessManager manager;
    const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(m_server->port()));
    const Reply added = send(manager, "POST", base.resolved(QUrl(QStringLiteral("/api/alerts"))),
                             R"({"field":"text","value":"PAN PAN"})");
    QCOMPARE(added.status, 201);
    const qint64 id = qint64(QJsonDocument::fromJson(added.body).object().value(QStringLiteral("id")).toDouble());
    QVERIFY(id > 0);
    const Reply ignore = send(manager, "POST", base.resolved(QUrl(QStringLiteral("/api/alerts"))),
                              R"({"field":"tail","value":"N842UA","ignore":true})");
    QCOMPARE(ignore.status, 201);
    // An unknown field and an empty value are each refused with a 400 and not stored, as the count
    // of two below shows.
    QCOMPARE(send(manager, "POST", base.resolved(QUrl(QStringLiteral("/api/alerts"))), R"({"field":"colour","value":"x"})")
                 .status,
             400);
    QCOMPARE(send(manager, "POST", base.resolved(QUrl(QStringLiteral("/api/alerts"))), R"({"field":"text","value":""})")
                 .status,
             400);
    const Reply list = get(QStringLiteral("/api/alerts"));
    QCOMPARE(list.status, 200);
    const QJsonArray terms = QJsonDocument::fromJson(list.body).object().value(QStringLiteral("terms")).toArray();
    QCOMPARE(terms.size(), 2);
    // The second delete of the same id finds nothing and gives a 404.
    QCOMPARE(send(manager, "DELETE", base.resolved(QUrl(QStringLiteral("/api/alerts/%1").arg(id)))).status, 200);
    QCOMPARE(send(manager, "DELETE", base.resolved(QUrl(QStringLiteral("/api/alerts/%1").arg(id)))).status, 404);
    QCOMPARE(QJsonDocument::fromJson(get(QStringLiteral("/api/alerts")).body).object().value(QStringLiteral("terms")).toArray().size(),
             1);
    const Reply hits = get(QStringLiteral("/api/alerts/hits"));
    QCOMPARE(hits.status, 200);
    // Only the shape of the hits answer is checked, not its contents.
    QVERIFY(QJsonDocument::fromJson(hits.body).object().value(QStringLiteral("hits")).isArray());
}

QTEST_MAIN(WebApiTest)
#include "tst_web_api.moc"
