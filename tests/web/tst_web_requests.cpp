// What the server does with requests no page would send: a table of malformed queries (bad dates,
// huge limits, unknown parameters, wrong methods, unknown paths) each answered 400, 404 or 405
// with a message; bodies and request lines beyond the limit refused with 413 before they are
// read; garbage and too many connections closed; and the server answering normally afterwards.
// Also the pages: files of the resource folder with their type and a strict security policy,
// page routes answered with index.html, no way out of the folder; the map's tile template
// (WebMapTiles) checked, given in /api/status, and its one origin allowed for images.

#include "tests/web/web_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace webtest;

class WebRequestsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void malformedQueries_data();
    void malformedQueries();
    void hugeBodyRefusedBeforeItIsRead();
    void hugeBodyWithoutLengthRefused();
    void hugeRequestLineRefused();
    void garbageIsClosed_data();
    void garbageIsClosed();
    void connectionsBeyondTheLimitAreClosed();
    void headAnswersWithoutBody();
    void statusAndHealth();
    void stationStatusAndOutputMetrics();
    void pages_data();
    void pages();
    void portTakenIsAnError();
    void mapTilesSettings_data();
    void mapTilesSettings();
    void mapTilesInStatusAndPolicy();

private:
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->port()).arg(path));
    }
    void checkStillAnswers();

    QTemporaryDir m_pages;
    QTemporaryDir m_libraries;
    std::unique_ptr<web::WebServer> m_server;
};

void WebRequestsTest::init() {
    QDir(m_pages.path()).mkpath(QStringLiteral("js"));
    QDir(m_libraries.path()).mkpath(QStringLiteral("chart.js"));
    const auto write = [this](const QString& name, const QByteArray& content) {
        QFile file(m_pages.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(QStringLiteral("index.html"), "<!doctype html><title>Zarvex</title>");
    write(QStringLiteral("js/app.js"), "export const x = 1;\n");
    write(QStringLiteral("style.css"), "body{}\n");
    QFile library(m_libraries.filePath(QStringLiteral("chart.js/chart.min.js")));
    QVERIFY(library.open(QIODevice::WriteOnly));
    library.write("/*! Chart.js */\n");
    library.close();
    m_server = std::make_unique<web::WebServer>();
    m_server->setStaticFiles(web::StaticFiles(m_pages.path(), m_libraries.path()));
    QString error;
    QVERIFY2(m_server->start(loopbackSettings(), &error), qPrintable(error));
}

void WebRequestsTest::cleanup() {
    m_server.reset();
}

void WebRequestsTest::checkStillAnswers() {
    QNetworkAccessManager manager;
    QCOMPARE(send(manager, "GET", url(QStringLiteral("/healthz"))).status, 200);
}

void WebRequestsTest::malformedQueries_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const auto row = [](const char* name, const char* method, const QString& path, int status, const char* message) {
        QTest::newRow(name) << QByteArray(method) << path << status << QString::fromUtf8(message);
    };
    row("a date that is no date", "GET", QStringLiteral("/api/messages?from=yesterday"), 400, "is not a time");
    row("the 30th of February", "GET", QStringLiteral("/api/messages?from=2026-02-30"), 400, "is not a time");
    row("a time beyond year 9999", "GET", QStringLiteral("/api/messages?to=99999999999999"), 400, "is not a time");
    row("a negative time", "GET", QStringLiteral("/api/messages?from=-5"), 400, "is not a time");
    row("from after to", "GET", QStringLiteral("/api/messages?from=2026-12-17&to=2026-12-16"), 400, "is after");
    row("a huge limit", "GET", QStringLiteral("/api/messages?limit=1000000000"), 400, "from 1 to 500");
    row("a limit past 64 bits", "GET", QStringLiteral("/api/messages?limit=99999999999999999999999"), 400,
        "not a whole number");
    row("a zero limit", "GET", QStringLiteral("/api/messages?limit=0"), 400, "from 1 to 500");
    row("a limit in words", "GET", QStringLiteral("/api/messages?limit=ten"), 400, "not a whole number");
    row("a cursor of 0", "GET", QStringLiteral("/api/messages?before=0"), 400, "whole number");
    row("an unknown parameter", "GET", QStringLiteral("/api/messages?colour=red"), 400, "unknown parameter");
    row("a parameter twice", "GET", QStringLiteral("/api/messages?tail=A&tail=B"), 400, "more than once");
    row("a search of 2000 characters", "GET", QStringLiteral("/api/messages?q=") + QString(2000, u'A'), 400,
        "longer than");
    row("a tail of 300 bytes", "GET", QStringLiteral("/api/messages?tail=") + QString(300, u'N'), 400, "longer than");
    row("control characters", "GET", QStringLiteral("/api/messages?q=MAY%0ADAY"), 400, "control characters");
    row("an id that is no number", "GET", QStringLiteral("/api/messages/abc"), 400, "whole number");
    row("an id past 64 bits", "GET", QStringLiteral("/api/messages/99999999999999999999"), 400, "whole number");
    row("an aircraft key of 100 bytes", "GET", QStringLiteral("/api/aircraft/%1/messages").arg(QString(100, u'X')), 400,
        "at most");
    row("stats by week", "GET", QStringLiteral("/api/stats?bucket=week"), 400, "not one of");
    row("stats by colour", "GET", QStringLiteral("/api/stats?by=colour"), 400, "not one of");
    row("ten years by the minute", "GET", QStringLiteral("/api/stats?from=2016-01-01&to=2026-01-01&bucket=minute"),
        400, "buckets");
    row("positions with a huge limit", "GET", QStringLiteral("/api/positions?limit=100000000"), 400, "from 1 to");
    row("hits with a bad cursor", "GET", QStringLiteral("/api/alerts/hits?before=-1"), 400, "whole number");
    row("an alert that is no JSON", "POST", QStringLiteral("/api/alerts"), 400, "the body must be");
    row("deleting no term", "DELETE", QStringLiteral("/api/alerts"), 400, "say which term");
    row("deleting term abc", "DELETE", QStringLiteral("/api/alerts/abc"), 400, "whole number");
    row("an unknown API path", "GET", QStringLiteral("/api/nothing"), 404, "no such path");
    row("an API path too deep", "GET", QStringLiteral("/api/messages/1/2/3"), 404, "no such path");
    row("writing messages", "POST", QStringLiteral("/api/messages"), 405, "not allowed");
    row("deleting the stats", "DELETE", QStringLiteral("/api/stats"), 405, "not allowed");
    row("reading the login", "GET", QStringLiteral("/api/login"), 405, "not allowed");
    row("posting a page", "POST", QStringLiteral("/search"), 405, "only read");
    row("a status with parameters", "GET", QStringLiteral("/api/status?x=1"), 400, "unknown parameter");
}

void WebRequestsTest::malformedQueries() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, message);
    QNetworkAccessManager manager;
    const Reply reply = send(manager, method, url(path), method == "POST" ? QByteArray("not json") : QByteArray());
    QCOMPARE(reply.status, status);
    const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
    QVERIFY2(body.value(QStringLiteral("error")).toString().contains(message), reply.body.constData());
    if (status == 405) {
        QVERIFY(!reply.header("Allow").isEmpty());
    }
}

void WebRequestsTest::hugeBodyRefusedBeforeItIsRead() {
    QByteArray request = "POST /api/alerts HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                         "Content-Length: 10485760\r\n\r\n";
    request += QByteArray(10 * 1024 * 1024, 'x');
    const QByteArray answer = exchange(m_server->port(), request);
    QCOMPARE(statusOf(answer), 413);
    QVERIFY(answer.contains("\"error\":\"request larger than"));
    checkStillAnswers();
}

void WebRequestsTest::hugeBodyWithoutLengthRefused() {
    QByteArray request = "POST /api/alerts HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 160; ++i) {
        request += "10000\r\n" + QByteArray(0x10000, 'y') + "\r\n";
    }
    QCOMPARE(statusOf(exchange(m_server->port(), request)), 413);
    checkStillAnswers();
}

void WebRequestsTest::hugeRequestLineRefused() {
    const QByteArray request = "GET /api/messages?q=" + QByteArray(3 * 1024 * 1024, 'a') + " HTTP/1.1\r\n\r\n";
    QCOMPARE(statusOf(exchange(m_server->port(), request)), 413);
    checkStillAnswers();
}

void WebRequestsTest::garbageIsClosed_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("no request line") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\n\n", 13);
    QTest::newRow("no protocol") << QByteArray("GET /\r\n\r\n");
    QTest::newRow("a length that is no number") << QByteArray("POST /api/alerts HTTP/1.1\r\nContent-Length: zz\r\n\r\n{}");
}

void WebRequestsTest::garbageIsClosed() {
    QFETCH(QByteArray, bytes);
    const QByteArray answer = exchange(m_server->port(), bytes, 500);
    QVERIFY2(answer.isEmpty() || statusOf(answer) >= 400, answer.left(200).constData());
    checkStillAnswers();
}

void WebRequestsTest::connectionsBeyondTheLimitAreClosed() {
    web::HttpLimits limits = m_server->http().limits();
    limits.maxConnections = 4;
    m_server->http().setLimits(limits);
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, m_server->port());
    }
    QTRY_COMPARE(m_server->http().connectionCount(), 4);
    QTcpSocket extra;
    extra.connectToHost(QHostAddress::LocalHost, m_server->port());
    QTRY_COMPARE(extra.state(), QAbstractSocket::UnconnectedState);
    idle.clear();
    QTRY_COMPARE(m_server->http().connectionCount(), 0);
    checkStillAnswers();
}

void WebRequestsTest::headAnswersWithoutBody() {
    const QByteArray answer = exchange(m_server->port(), "HEAD /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QCOMPARE(statusOf(answer), 200);
    QVERIFY(answer.endsWith("\r\n\r\n"));
    QVERIFY(answer.contains("Content-Length: 15"));
}

void WebRequestsTest::statusAndHealth() {
    QNetworkAccessManager manager;
    const Reply health = send(manager, "GET", url(QStringLiteral("/healthz")));
    QCOMPARE(health.status, 200);
    QCOMPARE(health.body, QByteArray(R"({"status":"ok"})"));
    const Reply status = send(manager, "GET", url(QStringLiteral("/api/status")));
    QCOMPARE(status.status, 200);
    const QJsonObject object = QJsonDocument::fromJson(status.body).object();
    QCOMPARE(object.value(QStringLiteral("login_required")).toBool(true), false);
    QVERIFY(object.value(QStringLiteral("archive")).isNull());
    QVERIFY(object.value(QStringLiteral("outputs_failing")).isArray());
    const Reply metrics = send(manager, "GET", url(QStringLiteral("/metrics")));
    QCOMPARE(metrics.status, 200);
    QVERIFY(metrics.header("Content-Type").startsWith("text/plain; version=0.0.4"));
    QVERIFY(metrics.body.contains("zarvex_http_request_duration_seconds_bucket{route=\"/healthz\",le=\"+Inf\"} 1\n"));
    QVERIFY(metrics.body.contains("zarvex_http_requests_total{route=\"/api/status\",status=\"200\"} 1\n"));
    QVERIFY(metrics.body.contains("zarvex_live_clients 0\n"));
}

void WebRequestsTest::stationStatusAndOutputMetrics() {
    // A station whose store fails: what the pages' status strip and a scraper read of it.
    struct FailingStore final : web::StationView {
        web::StationStatus status() const override {
            web::StationStatus status;
            status.cardConnected = true;
            status.messagesToday = 42;
            status.lastMessageMs = 1797379260000;
            status.outputs.push_back({QStringLiteral("store"), true, QStringLiteral("/var/lib/zarvexd/Zarvex.db"),
                                      QStringLiteral("disk I/O error"), 40, 2, 2});
            status.outputs.push_back({QStringLiteral("log"), false, {}, {}, 42, 0, 0});
            return status;
        }
    } station;
    m_server->setStation(&station);
    QNetworkAccessManager manager;
    const QJsonObject status = QJsonDocument::fromJson(send(manager, "GET", url(QStringLiteral("/api/status"))).body).object();
    QCOMPARE(status.value(QStringLiteral("card_connected")).toBool(), true);
    QCOMPARE(status.value(QStringLiteral("messages_today")).toInt(), 42);
    const QJsonArray failing = status.value(QStringLiteral("outputs_failing")).toArray();
    QCOMPARE(failing.size(), 1);
    QCOMPARE(failing[0].toObject().value(QStringLiteral("output")).toString(), QStringLiteral("store"));
    QCOMPARE(failing[0].toObject().value(QStringLiteral("reason")).toString(), QStringLiteral("disk I/O error"));
    QCOMPARE(failing[0].toObject().value(QStringLiteral("missed")).toInt(), 2);
    const QByteArray metrics = send(manager, "GET", url(QStringLiteral("/metrics"))).body;
    QVERIFY(metrics.contains("zarvex_output_messages_total{output=\"store\",outcome=\"delivered\"} 40\n"));
    QVERIFY(metrics.contains("zarvex_output_messages_total{output=\"store\",outcome=\"missed\"} 2\n"));
    QVERIFY(metrics.contains("zarvex_output_failing{output=\"store\"} 1\n"));
    QVERIFY(metrics.contains("zarvex_output_failing{output=\"log\"} 0\n"));
    QVERIFY(metrics.contains("zarvex_card_connected 1\n"));
    m_server->setStation(nullptr);
}

void WebRequestsTest::pages_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("the start page") << "/" << 200 << QByteArray("text/html; charset=utf-8") << QByteArray("<!doctype");
    QTest::newRow("a module") << "/js/app.js" << 200 << QByteArray("text/javascript; charset=utf-8")
                              << QByteArray("export");
    QTest::newRow("a style sheet") << "/style.css" << 200 << QByteArray("text/css; charset=utf-8") << QByteArray("body");
    QTest::newRow("the search route") << "/search" << 200 << QByteArray("text/html; charset=utf-8")
                                      << QByteArray("<!doctype");
    QTest::newRow("an aircraft route") << "/aircraft/N842UA" << 200 << QByteArray("text/html; charset=utf-8")
                                       << QByteArray("<!doctype");
    QTest::newRow("a browser library") << "/lib/chart.js/chart.min.js" << 200
                                       << QByteArray("text/javascript; charset=utf-8") << QByteArray("/*! Chart");
    QTest::newRow("no other library") << "/lib/jquery/jquery.js" << 404 << QByteArray("application/json")
                                      << QByteArray("{");
    QTest::newRow("a missing file") << "/js/missing.js" << 404 << QByteArray("application/json") << QByteArray("{");
    QTest::newRow("out of the folder") << "/js/../../etc/passwd" << 404 << QByteArray("application/json")
                                       << QByteArray("{");
    QTest::newRow("an encoded way out") << "/%2e%2e/%2e%2e/etc/passwd" << 404 << QByteArray("application/json")
                                        << QByteArray("{");
}

void WebRequestsTest::pages() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, start);
    const QByteArray answer = exchange(m_server->port(), "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QCOMPARE(statusOf(answer), status);
    const qsizetype split = answer.indexOf("\r\n\r\n");
    const QByteArray head = answer.left(split);
    QVERIFY2(head.contains("\r\nContent-Type: " + type + "\r\n"), head.constData());
    QVERIFY(head.contains("\r\nContent-Security-Policy: default-src 'none'; script-src 'self'"));
    QVERIFY(head.contains("frame-ancestors 'none'"));
    QVERIFY(head.contains("\r\nX-Content-Type-Options: nosniff"));
    QVERIFY(answer.mid(split + 4).startsWith(start));
}

void WebRequestsTest::portTakenIsAnError() {
    web::WebServer second;
    web::WebSettings settings = loopbackSettings();
    settings.port = m_server->port();
    QString error;
    QVERIFY(!second.start(settings, &error));
    QVERIFY2(error.contains(QStringLiteral("in use"), Qt::CaseInsensitive), qPrintable(error));
    QVERIFY(!second.isRunning());
    QVERIFY(second.url().isEmpty());
}

void WebRequestsTest::mapTilesSettings_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("origin");  // "" : no tiles
    QTest::addColumn<QString>("problem"); // "" : none
    const QVariant unset;
    QTest::newRow("unset: no tiles") << unset << QString() << QString();
    QTest::newRow("empty: no tiles") << QVariant(QString()) << QString() << QString();
    QTest::newRow("https template") << QVariant(QStringLiteral("https://tiles.example/{z}/{x}/{y}.png"))
                                    << QStringLiteral("https://tiles.example") << QString();
    QTest::newRow("http with a port and a query")
        << QVariant(QStringLiteral("http://Tiles.Example:8080/osm/{z}/{x}/{y}.png?style=dark"))
        << QStringLiteral("http://tiles.example:8080") << QString();
    QTest::newRow("an IPv4 address") << QVariant(QStringLiteral("http://192.0.2.7/{z}/{y}/{x}"))
                                     << QStringLiteral("http://192.0.2.7") << QString();
    QTest::newRow("no {y}") << QVariant(QStringLiteral("https://tiles.example/{z}/{x}.png")) << QString()
                            << QStringLiteral("no {y}");
    QTest::newRow("another scheme") << QVariant(QStringLiteral("ftp://tiles.example/{z}/{x}/{y}.png"))
                                    << QString() << QStringLiteral("not an http:// or https:// URL");
    QTest::newRow("a script URL") << QVariant(QStringLiteral("javascript:alert(1)//{z}{x}{y}")) << QString()
                                  << QStringLiteral("not an http:// or https:// URL");
    QTest::newRow("a subdomain placeholder")
        << QVariant(QStringLiteral("https://{s}.tiles.example/{z}/{x}/{y}.png")) << QString()
        << QStringLiteral("placeholder other than");
    QTest::newRow("a placeholder in the host")
        << QVariant(QStringLiteral("https://{z}.tiles.example/{z}/{x}/{y}.png")) << QString()
        << QStringLiteral("in the host");
    QTest::newRow("a user and password")
        << QVariant(QStringLiteral("https://me:secret@tiles.example/{z}/{x}/{y}")) << QString()
        << QStringLiteral("user name or password");
    QTest::newRow("a policy injection")
        << QVariant(QStringLiteral("https://tiles.example; script-src *;/{z}/{x}/{y}")) << QString()
        << QStringLiteral("WebMapTiles");
    QTest::newRow("no host") << QVariant(QStringLiteral("https:///{z}/{x}/{y}.png")) << QString()
                             << QStringLiteral("WebMapTiles");
    QTest::newRow("a list") << QVariant(
                                   QStringList{QStringLiteral("https://a/{z}/{x}/{y}"), QStringLiteral("b")})
                            << QString() << QStringLiteral("not a single value");
    QTest::newRow("too long") << QVariant(QStringLiteral("https://tiles.example/{z}/{x}/{y}?") +
                                          QString(3000, u'a'))
                              << QString() << QStringLiteral("longer than 2048");
}

void WebRequestsTest::mapTilesSettings() {
    QFETCH(QVariant, value);
    QFETCH(QString, origin);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QSettings file(dir.filePath(QStringLiteral("Zarvex.ini")), QSettings::IniFormat);
    if (value.isValid()) {
        file.setValue(QLatin1String(web::kMapTilesSetting), value);
    }
    const web::WebSettings settings = web::readWebSettings(file);
    // A bad template never turns the server off: the map runs without tiles.
    QVERIFY(settings.enabled);
    QVERIFY(settings.errors.isEmpty());
    QCOMPARE(settings.tileOrigin, origin);
    QCOMPARE(settings.mapTiles.isEmpty(), origin.isEmpty());
    if (problem.isEmpty()) {
        QVERIFY2(settings.problems.isEmpty(), qPrintable(settings.problems.join(u'\n')));
    } else {
        QCOMPARE(settings.problems.size(), 1);
        const QString& line = settings.problems.front();
        QVERIFY2(line.startsWith(QStringLiteral("WebMapTiles")) && line.contains(problem), qPrintable(line));
        QVERIFY(line.endsWith(QStringLiteral("the map shows no tiles")));
    }
}

void WebRequestsTest::mapTilesInStatusAndPolicy() {
    const auto pageHead = [](quint16 port) {
        const QByteArray answer = exchange(port, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        return answer.left(answer.indexOf("\r\n\r\n"));
    };
    QNetworkAccessManager manager;
    // Without tiles: "" and images from this server only.
    QCOMPARE(QJsonDocument::fromJson(send(manager, "GET", url(QStringLiteral("/api/status"))).body)
                 .object()
                 .value(QStringLiteral("map_tiles")),
             QJsonValue(QString()));
    QVERIFY(pageHead(m_server->port()).contains("; img-src 'self' data:; font-src"));

    web::WebSettings settings = loopbackSettings();
    settings.mapTiles = QStringLiteral("https://tiles.example:8443/{z}/{x}/{y}.png");
    settings.tileOrigin = QStringLiteral("https://tiles.example:8443");
    web::WebServer withTiles;
    withTiles.setStaticFiles(web::StaticFiles(m_pages.path(), m_libraries.path()));
    QString error;
    QVERIFY2(withTiles.start(settings, &error), qPrintable(error));
    const Reply status =
        send(manager, "GET", QUrl(QStringLiteral("http://127.0.0.1:%1/api/status").arg(withTiles.port())));
    QCOMPARE(QJsonDocument::fromJson(status.body).object().value(QStringLiteral("map_tiles")).toString(),
             settings.mapTiles);
    // That origin for images, and nothing else widened.
    const QByteArray head = pageHead(withTiles.port());
    QVERIFY2(head.contains(
                 "; img-src 'self' data: https://tiles.example:8443; font-src 'self'; connect-src 'self' "
                 "ws: wss:;"),
             head.constData());
    QCOMPARE(head.count("tiles.example"), 1);
    // A 404 page carries the same policy.
    const QByteArray missing =
        exchange(withTiles.port(), "GET /js/missing.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QVERIFY(missing.contains("img-src 'self' data: https://tiles.example:8443;"));
}

QTEST_MAIN(WebRequestsTest)
#include "tst_web_requests.moc"
