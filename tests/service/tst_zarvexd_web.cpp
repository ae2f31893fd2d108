// zarvexd's web server as a process: the card's messages reach a live WebSocket client and the
// archive's API with the feed's field names and their ids, and a port already taken (a second
// station on the same machine) is one spell of the "web" output in the service log, with the
// messages it missed, while the station runs on.

#include "tests/e2e/recording_generator.h"
#include "tests/e2e/station.h"
#include "tools/card_server.h"
#include "zarvexd_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>
#include <csignal>

using servicetest::kWaitMs;
using servicetest::Zarvexd;

namespace {

constexpr int kTexts = 30;

// Builds the card server from the shared defaults with this recording, paced at 50 texts a second;
// port 0 lets the system choose. It returns null when listening fails, so each caller's
// QVERIFY(server) stops the test there.
std::unique_ptr<cardsim::CardServer> startServer(const QList<e2e::RecordedText>& texts, quint16 port = 0) {
    cardsim::ServerOptions options = e2e::defaultServerOptions();
    options.port = port;
    options.recording = e2e::textsOf(texts);
    options.messagesPerSecond = 50;
    auto server = std::make_unique<cardsim::CardServer>(options);
    return server->listen() ? std::move(server) : nullptr;
}

// Only accepted texts are expected downstream: as WebSocket frames, archive rows, metric counts
// and log blocks. Rejected ones are left out of every comparison.
int acceptedCount(const QList<e2e::RecordedText>& texts) {
    return int(std::count_if(texts.begin(), texts.end(), [](const e2e::RecordedText& text) { return text.accepted; }));
}

} // namespace

class TstZarvexdWeb : public QObject {
    Q_OBJECT

private slots:
    void cardMessagesReachTheLiveStreamAndTheApi();
    void portTakenIsOneSpellAndTheStationRunsOn();
};

void TstZarvexdWeb::cardMessagesReachTheLiveStreamAndTheApi() {
    e2e::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    const QList<e2e::RecordedText> texts = e2e::recording(e2e::RecordingOptions{}, kTexts);
    // The card server comes up once the live client is connected (zarvexd tries again meanwhile),
    // so that the client sees every message: a free port now, taken by the server later.
    quint16 cardPort = 0;
    {
        // Binding port 0 gets a free port from the system. The probe is destroyed at the end of
        // the block, so the port is free again for the card server to take later.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        cardPort = probe.serverPort();
    }
    // The extra values override the Database 1 and empty WebListen that writeSettings writes. Port
    // 0 in WebListen leaves the choice to the system, so the real port is read back from the "web
    // on:" line.
    servicetest::writeSettings(sandbox, cardPort, 1,
                               {{QStringLiteral("Database"), 0}, {QStringLiteral("WebListen"), QStringLiteral("127.0.0.1:0")}});
    Zarvexd zarvexd(sandbox);
    QVERIFY(zarvexd.start());
    QVERIFY2(zarvexd.waitForLog(QStringLiteral("web on: http://127.0.0.1:")), qPrintable(zarvexd.log()));
    // The capture keeps the trailing slash, so the absolute paths below resolve against the same
    // host and port.
    static const QRegularExpression webOn(QStringLiteral("web on: (http://127\\.0\\.0\\.1:[0-9]+/)"));
    const QUrl base(webOn.match(zarvexd.log()).captured(1));
    QWebSocket live;
    QList<QJsonObject> frames;
    connect(&live, &QWebSocket::textMessageReceived, this,
            [&frames](const QString& text) { frames << QJsonDocument::fromJson(text.toUtf8()).object(); });
    QUrl liveUrl = base.resolved(QUrl(QStringLiteral("/api/live")));
    // The live stream shares the web server's host and port, so only the scheme changes from http
    // to ws.
    liveUrl.setScheme(QStringLiteral("ws"));
    live.open(liveUrl);
    QTRY_COMPARE_WITH_TIMEOUT(live.state(), QAbstractSocket::ConnectedState, kWaitMs);
    // Started only after the client is connected, on the port zarvexd has been retrying, so no
    // message can go out before the client listens.
    std::unique_ptr<cardsim::CardServer> server = startServer(texts, cardPort);
    QVERIFY(server);

    const int accepted = acceptedCount(texts);
    // The wait needs at least `accepted` frames. The exact comparison then fails if more frames
    // arrived than texts were accepted.
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= accepted, kWaitMs);
    QCOMPARE(frames.size(), accepted);
    int index = 0;
    // Frames must follow the recording's order. `index` advances only on accepted texts, so
    // rejected ones leave no gap; the text is compared byte for byte as Latin-1.
    for (const e2e::RecordedText& text : texts) {
        if (!text.accepted) {
            continue;
        }
        const QJsonObject& frame = frames[index++];
        QCOMPARE(frame.value(QStringLiteral("type")).toString(), QStringLiteral("message"));
        QVERIFY(frame.value(QStringLiteral("id")).toDouble() > 0);
        QCOMPARE(frame.value(QStringLiteral("text")).toString(),
                 QString::fromLatin1(text.data.data(), qsizetype(text.data.size())));
    }

    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(
        manager.get(QNetworkRequest(base.resolved(QUrl(QStringLiteral("/api/messages?limit=500"))))));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), kWaitMs);
    const QJsonArray messages = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("messages")).toArray();
    QCOMPARE(messages.size(), accepted);
    // Newest first: the last frame is the first message of the page, with the same id.
    QCOMPARE(messages.first().toObject().value(QStringLiteral("id")).toDouble(),
             frames.last().value(QStringLiteral("id")).toDouble());

    std::unique_ptr<QNetworkReply> status(manager.get(QNetworkRequest(base.resolved(QUrl(QStringLiteral("/api/status"))))));
    QTRY_VERIFY_WITH_TIMEOUT(status->isFinished(), kWaitMs);
    const QJsonObject object = QJsonDocument::fromJson(status->readAll()).object();
    QCOMPARE(object.value(QStringLiteral("card_connected")).toBool(), true);
    // Every accepted message of this run counts toward today's total.
    QCOMPARE(object.value(QStringLiteral("messages_today")).toInt(), accepted);

    std::unique_ptr<QNetworkReply> metrics(manager.get(QNetworkRequest(base.resolved(QUrl(QStringLiteral("/metrics"))))));
    QTRY_VERIFY_WITH_TIMEOUT(metrics->isFinished(), kWaitMs);
    const QString page = QString::fromUtf8(metrics->readAll());
    int byLabel = 0;
    // Each label has its own counter line. MultilineOption lets ^ and $ match every line of the
    // page, and summing over all labels must give the accepted count.
    static const QRegularExpression labelLine(QStringLiteral("^zarvex_messages_total\\{label=\"[^\"]*\"\\} ([0-9]+)$"),
                                              QRegularExpression::MultilineOption);
    for (auto it = labelLine.globalMatch(page); it.hasNext();) {
        byLabel += it.next().captured(1).toInt();
    }
    QCOMPARE(byLabel, accepted);
    // The trailing newline keeps, for example, 30 from matching a line holding 300. A live_clients
    // value of 1 is the WebSocket opened above, still open.
    QVERIFY2(page.contains(QStringLiteral("zarvex_archive_rows %1\n").arg(accepted)), qPrintable(page));
    QVERIFY(page.contains(QStringLiteral("zarvex_live_clients 1\n")));
    QVERIFY(zarvexd.stopWith(SIGTERM));
}

void TstZarvexdWeb::portTakenIsOneSpellAndTheStationRunsOn() {
    e2e::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    // Held for the whole test, so zarvexd's web server can never bind this port.
    QTcpServer otherStation;
    QVERIFY(otherStation.listen(QHostAddress::LocalHost, 0));
    const QList<e2e::RecordedText> texts = e2e::recording(e2e::RecordingOptions{}, kTexts);
    std::unique_ptr<cardsim::CardServer> server = startServer(texts);
    QVERIFY(server);
    servicetest::writeSettings(
        sandbox, server->serverPort(), 1,
        {{QStringLiteral("Database"), 0},
         {QStringLiteral("WebListen"), QStringLiteral("127.0.0.1:%1").arg(otherStation.serverPort())}});
    Zarvexd zarvexd(sandbox);
    QVERIFY(zarvexd.start());
    // The failure line must name the exact URL the service tried to bind.
    const QString where = QStringLiteral("web failed: http://127.0.0.1:%1/").arg(otherStation.serverPort());
    QVERIFY2(zarvexd.waitForLog(where), qPrintable(zarvexd.log()));
    QVERIFY(zarvexd.log().contains(QStringLiteral("messages are not served on the web")));
    // The card still gets configured after the web failure: only that output is down.
    QVERIFY2(zarvexd.waitForLog(QStringLiteral("card 1 configured: receiving ACARS")), qPrintable(zarvexd.log()));
    const int accepted = acceptedCount(texts);
    // Every accepted message handled: the log (all data, the service's default) holds each.
    QVERIFY2(e2e::Station::waitUntil(
                 [&] { return servicetest::logBlocks(sandbox.filePath("Zarvex.txt")) >= accepted; }, kWaitMs),
             qPrintable(zarvexd.log()));
    QVERIFY(zarvexd.stopWith(SIGTERM));
    // The failure is reported once as a single spell, not once per message it cost.
    QCOMPARE(zarvexd.count(QStringLiteral("web failed")), 1);
    // The port stayed taken from start to stop, so the closing line counts every accepted message
    // as missed by the web output.
    QVERIFY2(zarvexd.log().contains(QStringLiteral("web still failing at the end: http://127.0.0.1:%1/; %2 messages missed")
                                        .arg(otherStation.serverPort())
                                        .arg(accepted)),
             qPrintable(zarvexd.log()));
}

// The .moc include below is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TstZarvexdWeb)
#include "tst_zarvexd_web.moc"
