// zarvexd against the card-server simulator on 127.0.0.1: it stores, logs and feeds a replayed
// recording; it reaches the server again by itself when the server is killed and restarted on the
// same port; SIGTERM and SIGINT end it in order (the card disconnected, every message it received
// in the log, the log closed); the log mode follows its setting; settings without a card keep it
// from starting, and a settings file that is not one keeps an archive import from starting too; a
// card that never reports itself is given up and tried again.
//
// What the store and the log must hold is worked out by the end-to-end harness's book
// (ChainCheck) from the recording, text by text.

#include "tests/e2e/chain_check.h"
#include "tests/e2e/recording_generator.h"
#include "tests/e2e/station.h"
#include "tests/feed/feed_test_support.h"
#include "tools/card_server.h"
#include "zarvexd_process.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using servicetest::kWaitMs;
using servicetest::logBlocks;
using servicetest::storeRows;
using servicetest::Zarvexd;

namespace {

constexpr int kTexts = 60;

// The simulator with cards 1 (ready) and 2 (busy), replaying the first kTexts texts of the
// recording to every client that connects a card.
cardsim::ServerOptions serverOptions(const e2e::RecordingOptions& recording, quint16 port = 0) {
    cardsim::ServerOptions options = e2e::defaultServerOptions();
    options.port = port;
    options.recording = e2e::textsOf(e2e::recording(recording, kTexts));
    return options;
}

std::unique_ptr<cardsim::CardServer> startServer(const cardsim::ServerOptions& options) {
    auto server = std::make_unique<cardsim::CardServer>(options);
    QString why;
    if (!server->listen(&why)) {
        qWarning("card server: %s", qPrintable(why));
        return nullptr;
    }
    return server;
}

bool received(const cardsim::CardServer& server, const QByteArray& element) {
    const QList<QByteArray> requests = server.xmlRequests();
    return std::any_of(requests.begin(), requests.end(),
                       [&](const QByteArray& request) { return request.contains(element); });
}

// Each datagram is the JSON line of the accepted texts in turn (the texts replayed `passes` times).
QString checkFeed(const QList<QByteArray>& datagrams, const QList<e2e::RecordedText>& texts, int passes) {
    QList<const e2e::RecordedText*> accepted;
    for (int pass = 0; pass < passes; ++pass) {
        for (const e2e::RecordedText& text : texts) {
            if (text.accepted) {
                accepted << &text;
            }
        }
    }
    if (datagrams.size() != accepted.size()) {
        return QStringLiteral("%1 datagrams for %2 accepted texts")
            .arg(datagrams.size())
            .arg(accepted.size());
    }
    for (qsizetype i = 0; i < datagrams.size(); ++i) {
        const QJsonObject line = QJsonDocument::fromJson(datagrams[i]).object();
        const e2e::RecordedText& text = *accepted[i];
        const QString data = QString::fromLatin1(text.data.data(), qsizetype(text.data.size()));
        const QString msn = QString::fromLatin1(text.msn.data(), qsizetype(text.msn.size()));
        if (!datagrams[i].endsWith('\n') || line.value(QStringLiteral("text")).toString() != data ||
            line.value(QStringLiteral("msgno")).toString() != msn) {
            return QStringLiteral("datagram %1 is not the line of its message: %2")
                .arg(i)
                .arg(QString::fromUtf8(datagrams[i]));
        }
    }
    return {};
}

} // namespace

class TstZarvexd : public QObject {
    Q_OBJECT

private slots:
    void storesLogsAndFeedsAndReconnectsAfterTheServerIsKilled();
    void stopsInOrderInTheMiddleOfTheTraffic_data();
    void stopsInOrderInTheMiddleOfTheTraffic();
    void logModeFollowsTheSetting_data();
    void logModeFollowsTheSetting();
    void refusesToRunWithoutAUsableCard_data();
    void refusesToRunWithoutAUsableCard();
    void givesUpACardThatNeverReportsItselfAndTriesAgain();
};

void TstZarvexd::storesLogsAndFeedsAndReconnectsAfterTheServerIsKilled() {
    e2e::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    const e2e::RecordingOptions recording;
    const QList<e2e::RecordedText> texts = e2e::recording(recording, kTexts);
    std::unique_ptr<cardsim::CardServer> server = startServer(serverOptions(recording));
    QVERIFY(server);
    const quint16 port = server->serverPort();
    feedtest::Listener feedReader;
    QVERIFY(feedReader.bind());
    servicetest::writeSettings(
        sandbox, port, 1,
        {{QStringLiteral("FeedUdpTarget"), QStringLiteral("127.0.0.1:%1").arg(feedReader.port())}});

    Zarvexd zarvexd(sandbox);
    QVERIFY(zarvexd.start());
    e2e::ChainCheck check(recording);
    check.deliveredRange(0, kTexts);
    QVERIFY2(zarvexd.waitForLog(QStringLiteral("card 1 configured: receiving ACARS")),
             qPrintable(zarvexd.log()));
    QVERIFY2(e2e::Station::waitUntil(
                 [&] { return logBlocks(sandbox.filePath("Zarvex.txt")) >= check.acceptedCount(); }, kWaitMs),
             qPrintable(zarvexd.log()));
    for (const QString& line :
         {QStringLiteral("store opened: %1 (SQLite DB)").arg(sandbox.filePath("Zarvex.db")),
          QStringLiteral("log open: %1 (all data)").arg(sandbox.filePath("Zarvex.txt")),
          QStringLiteral("publishing off: "),
          QStringLiteral("feed on: UDP to 127.0.0.1:%1").arg(feedReader.port()),
          QStringLiteral("connecting to 127.0.0.1:%1, card 1").arg(port), QStringLiteral("card 1 connected"),
          QStringLiteral("configuring: Setting config."), QStringLiteral("configuring: Starting ALS")}) {
        QVERIFY2(zarvexd.log().contains(line), qPrintable(line + QStringLiteral("\n") + zarvexd.log()));
    }
    // The configuration sequence put the card into ACARS mode.
    QVERIFY(e2e::Station::waitUntil(
        [&] {
            return server->cards().parameters(1).contains({QByteArray("code"), QByteArray("acars")});
        },
        kWaitMs));

    // Killed: the connection goes without a quit frame and nobody listens on the port any more.
    server.reset();
    QVERIFY2(zarvexd.waitForLog(QStringLiteral("session ended: Server closed the connection")),
             qPrintable(zarvexd.log()));
    QVERIFY2(zarvexd.waitForLog(QStringLiteral("connect failed: Err:12000")), qPrintable(zarvexd.log()));
    QVERIFY(zarvexd.log().contains(QStringLiteral("reconnect in 0.1 s")));

    // Restarted on the same port: zarvexd comes back by itself and the replay is stored again.
    server = startServer(serverOptions(recording, port));
    QVERIFY(server);
    check.deliveredRange(0, kTexts);
    QVERIFY2(zarvexd.waitForCount(QStringLiteral("card 1 configured: receiving ACARS"), 2),
             qPrintable(zarvexd.log()));
    QVERIFY2(e2e::Station::waitUntil(
                 [&] { return logBlocks(sandbox.filePath("Zarvex.txt")) >= check.acceptedCount(); }, kWaitMs),
             qPrintable(zarvexd.log()));
    QVERIFY(e2e::Station::waitUntil([&] { return feedReader.datagrams().size() >= check.acceptedCount(); },
                                    kWaitMs));
    // The store's thread may lag behind the log on a busy machine; what the stop cannot store in
    // its bounded time waits in the spool, which is another test's business.
    QVERIFY2(e2e::Station::waitUntil(
                 [&] { return storeRows(sandbox.filePath("Zarvex.db")) >= check.acceptedCount(); }, kWaitMs),
             qPrintable(zarvexd.log()));

    QVERIFY2(zarvexd.stopWith(SIGTERM), qPrintable(zarvexd.log()));
    for (const QString& line :
         {QStringLiteral("stopping (SIGTERM)"), QStringLiteral("card disconnected"),
          QStringLiteral("log closed: %1").arg(sandbox.filePath("Zarvex.txt")), QStringLiteral("feed off")}) {
        QVERIFY2(zarvexd.log().contains(line), qPrintable(line + QStringLiteral("\n") + zarvexd.log()));
    }
    // The card was released before the connection closed.
    QVERIFY(e2e::Station::waitUntil([&] { return received(*server, "<Disconnect/>"); }, kWaitMs));

    const e2e::StoreReport store = check.checkStore(sandbox.filePath("Zarvex.db"), e2e::StoreRule::Exact);
    QVERIFY(store.found);
    QCOMPARE(check.checkLog(sandbox.filePath("Zarvex.txt")), check.acceptedCount());
    QVERIFY2(check.problemCount() == 0, qPrintable(check.summary()));
    const QString feedProblem = checkFeed(feedReader.datagrams(), texts, 2);
    QVERIFY2(feedProblem.isEmpty(), qPrintable(feedProblem));
    // No "FeedFrequency": said once at start, not per message or per session.
    QCOMPARE(zarvexd.log().count(QStringLiteral("feed: FeedFrequency is not set; sending freq 0.000")), 1);
    // Messages come after the card's first indicator: each line carries the card's level.
    for (const QByteArray& line : feedReader.datagrams()) {
        QVERIFY2(line.contains("\"level\":"), line.constData());
    }
}

void TstZarvexd::stopsInOrderInTheMiddleOfTheTraffic_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("name");
    QTest::newRow("SIGTERM") << int(SIGTERM) << QStringLiteral("SIGTERM");
    QTest::newRow("SIGINT") << int(SIGINT) << QStringLiteral("SIGINT");
}

void TstZarvexd::stopsInOrderInTheMiddleOfTheTraffic() {
    QFETCH(int, signalNumber);
    QFETCH(QString, name);
    e2e::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    const e2e::RecordingOptions recording;
    cardsim::ServerOptions options = serverOptions(recording);
    options.loop = true;
    options.messagesPerSecond = 300;
    std::unique_ptr<cardsim::CardServer> server = startServer(options);
    QVERIFY(server);
    servicetest::writeSettings(sandbox, server->serverPort());

    Zarvexd zarvexd(sandbox);
    QVERIFY(zarvexd.start());
    const QString logFile = sandbox.filePath("Zarvex.txt");
    QVERIFY2(e2e::Station::waitUntil([&] { return logBlocks(logFile) >= 80; }, kWaitMs),
             qPrintable(zarvexd.log()));

    QVERIFY2(zarvexd.stopWith(signalNumber), qPrintable(zarvexd.log()));
    QVERIFY2(zarvexd.log().contains(QStringLiteral("stopping (%1)").arg(name)), qPrintable(zarvexd.log()));
    QVERIFY2(zarvexd.log().contains(QStringLiteral("log closed")), qPrintable(zarvexd.log()));
    // The service's own account: the stop is bounded by its grace time, whatever the server does
    // (the store gets at most 2 s of it for what is queued).
    const int stoppedInMs = zarvexd.stoppedInMs();
    QVERIFY2(stoppedInMs >= 0 && stoppedInMs < 5000, qPrintable(zarvexd.log()));
    QVERIFY2(e2e::Station::waitUntil([&] { return received(*server, "<Disconnect/>"); }, kWaitMs),
             qPrintable(zarvexd.log()));
    // What the store had not taken by then waits in its spool: the next start (with no card
    // server to bring more) stores it.
    if (zarvexd.log().contains(QStringLiteral("for the next start"))) {
        server.reset();
        Zarvexd next(sandbox);
        QVERIFY(next.start());
        QVERIFY2(next.waitForLog(QStringLiteral("the last run did not store are stored now")),
                 qPrintable(next.log()));
        QVERIFY2(e2e::Station::waitUntil(
                     [&] { return QFileInfo(sandbox.filePath("Zarvex.spool")).size() == 0; }, kWaitMs),
                 qPrintable(next.log()));
        QVERIFY2(next.stopWith(SIGTERM), qPrintable(next.log()));
    }

    // Every message it received is in the log as in the store, whole and in order: the book takes
    // the looped recording up to the number of blocks written.
    const int blocks = logBlocks(logFile);
    e2e::ChainCheck check(recording);
    for (int i = 0; check.acceptedCount() < blocks; ++i) {
        check.delivered(i % kTexts);
    }
    QCOMPARE(check.checkLog(logFile), blocks);
    QCOMPARE(check.checkStore(sandbox.filePath("Zarvex.db"), e2e::StoreRule::Exact).rows, blocks);
    QVERIFY2(check.problemCount() == 0, qPrintable(check.summary()));
}

void TstZarvexd::logModeFollowsTheSetting_data() {
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<int>("mode"); // 0 no log, 1 some data, 2 all data
    QTest::addColumn<bool>("warned");

    QTest::newRow("missing: all data") << QVariant() << 2 << false;
    QTest::newRow("0: no log") << QVariant(0) << 0 << false;
    QTest::newRow("1: some data") << QVariant(1) << 1 << false;
    QTest::newRow("2: all data") << QVariant(2) << 2 << false;
    QTest::newRow("3: all data, with a warning") << QVariant(3) << 2 << true;
    QTest::newRow("a word: all data, with a warning") << QVariant(QStringLiteral("loud")) << 2 << true;
}

void TstZarvexd::logModeFollowsTheSetting() {
    QFETCH(QVariant, setting);
    QFETCH(int, mode);
    QFETCH(bool, warned);
    e2e::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    const e2e::RecordingOptions recording;
    const QList<e2e::RecordedText> texts = e2e::recording(recording, kTexts);
    std::unique_ptr<cardsim::CardServer> server = startServer(serverOptions(recording));
    QVERIFY(server);
    QVariantMap extra;
    if (setting.isValid()) {
        extra.insert(QStringLiteral("ServiceLogMode"), setting);
    }
    servicetest::writeSettings(sandbox, server->serverPort(), 1, extra);

    Zarvexd zarvexd(sandbox);
    QVERIFY(zarvexd.start());
    e2e::ChainCheck check(recording);
    check.deliveredRange(0, kTexts);
    // The store takes every message, whatever the log's mode.
    QVERIFY2(e2e::Station::waitUntil(
                 [&] { return storeRows(sandbox.filePath("Zarvex.db")) >= check.acceptedCount(); }, kWaitMs),
             qPrintable(zarvexd.log()));
    QVERIFY2(zarvexd.stopWith(SIGTERM), qPrintable(zarvexd.log()));
    QCOMPARE(zarvexd.log().contains(QStringLiteral("\"ServiceLogMode\" is not 0, 1 or 2")), warned);

    const QString logFile = sandbox.filePath("Zarvex.txt");
    switch (mode) {
    case 0:
        QVERIFY(zarvexd.log().contains(QStringLiteral("log off")));
        QVERIFY(!QFile::exists(logFile));
        break;
    case 1: {
        // No link tests ("Q0") and no uplink acknowledgements ("_ ").
        int kept = 0;
        int left = 0;
        for (const e2e::RecordedText& text : texts) {
            if (text.accepted) {
                (text.label == "Q0" || text.label == "_ " ? left : kept) += 1;
            }
        }
        QVERIFY2(left > 0, "the recording holds messages that this mode leaves out");
        QVERIFY(
            zarvexd.log().contains(QStringLiteral("(some data: no link tests or uplink acknowledgements)")));
        QCOMPARE(logBlocks(logFile), kept);
        QFile file(logFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY(!content.contains(" Label:Q0 ") && !content.contains(" Label:_  "));
        break;
    }
    default:
        QCOMPARE(check.checkLog(logFile), check.acceptedCount());
        QVERIFY2(check.problemCount() == 0, qPrintable(check.summary()));
        break;
    }
}

void TstZarvexd::refusesToRunWithoutAUsableCard_data() {
    QTest::addColumn<QVariant>("card");   // invalid: no settings at all
    QTest::addColumn<QString>("instead"); // what stands where the settings file goes, or ""
    QTest::addColumn<QString>("why");     // what the error line says of the file, or ""
    QTest::newRow("no settings at all") << QVariant() << QString() << QString();
    QTest::newRow("card 0") << QVariant(0) << QString() << QString();
    QTest::newRow("card 8, which the control cannot connect") << QVariant(8) << QString() << QString();
    QTest::newRow("card number that is a word") << QVariant(QStringLiteral("one")) << QString() << QString();
    // Never opened: a FIFO would hold the start up for ever.
    QTest::newRow("a FIFO in the settings file's place")
        << QVariant() << QStringLiteral("fifo") << QStringLiteral("is a FIFO, not a regular file");
    QTest::newRow("a device in the settings file's place")
        << QVariant() << QStringLiteral("device") << QStringLiteral("is a device, not a regular file");
    QTest::newRow("a folder in the settings file's place")
        << QVariant() << QStringLiteral("folder") << QStringLiteral("is a folder");
}

void TstZarvexd::refusesToRunWithoutAUsableCard() {
    QFETCH(QVariant, card);
    QFETCH(QString, instead);
    QFETCH(QString, why);
    e2e::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    if (card.isValid()) {
        servicetest::writeSettings(sandbox, 33234, 1, {{QStringLiteral("CardNumber"), card}});
    }
    const QByteArray settingsPath = QFile::encodeName(sandbox.settingsFile());
    QDir().mkpath(QFileInfo(sandbox.settingsFile()).path());
    if (instead == QStringLiteral("fifo")) {
        QCOMPARE(::mkfifo(settingsPath.constData(), 0644), 0);
    } else if (instead == QStringLiteral("device")) {
        QCOMPARE(::symlink("/dev/zero", settingsPath.constData()), 0);
    } else if (instead == QStringLiteral("folder")) {
        QVERIFY(QDir().mkdir(sandbox.settingsFile()));
    }
    Zarvexd zarvexd(sandbox);
    QVERIFY(zarvexd.start());
    QVERIFY2(zarvexd.exitsWith(78), qPrintable(zarvexd.log()));
    QVERIFY2(zarvexd.log().contains(QStringLiteral("ERROR no card configured")), qPrintable(zarvexd.log()));
    if (!why.isEmpty()) {
        QVERIFY2(zarvexd.log().contains(sandbox.settingsFile() + u' ' + why), qPrintable(zarvexd.log()));
    }
    QVERIFY2(zarvexd.log().contains(sandbox.settingsFile()), qPrintable(zarvexd.log()));
    // Nothing was opened or created.
    QVERIFY(!QFile::exists(sandbox.filePath("Zarvex.db")));
    QVERIFY(!QFile::exists(sandbox.filePath("Zarvex.txt")));
    if (instead.isEmpty()) {
        return;
    }
    // An import reads the archive's settings from the same file: refused the same way, before it
    // reads a line of its input.
    Zarvexd import(sandbox);
    QVERIFY(import.start({QStringLiteral("--archive-import"), QStringLiteral("-")}));
    QVERIFY2(import.exitsWith(78), qPrintable(import.log()));
    QVERIFY2(import.log().contains(sandbox.settingsFile() + u' ' + why + QStringLiteral(": nothing is imported")),
             qPrintable(import.log()));
    QVERIFY(!QFile::exists(sandbox.filePath("ZarvexArchive.db")));
}

void TstZarvexd::givesUpACardThatNeverReportsItselfAndTriesAgain() {
    e2e::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    // Card 2 is busy: the server answers the connect with an error and sends no indicator.
    std::unique_ptr<cardsim::CardServer> server = startServer(serverOptions(e2e::RecordingOptions()));
    QVERIFY(server);
    QSignalSpy sessions(server.get(), &cardsim::CardServer::sessionStarted);
    servicetest::writeSettings(sandbox, server->serverPort(), 2);

    Zarvexd zarvexd(sandbox);
    QVERIFY(zarvexd.start(servicetest::fastTiming()
                          << QStringLiteral("--confirm-timeout-ms") << QStringLiteral("300")));
    QVERIFY2(zarvexd.waitForCount(QStringLiteral("card 2 did not report itself within 0.3 s"), 2),
             qPrintable(zarvexd.log()));
    QVERIFY(zarvexd.log().contains(QStringLiteral("WARN card error")));
    QVERIFY(!zarvexd.log().contains(QStringLiteral("card 2 connected")));
    QVERIFY(sessions.size() >= 2);

    QVERIFY2(zarvexd.stopWith(SIGTERM), qPrintable(zarvexd.log()));
}

QTEST_GUILESS_MAIN(TstZarvexd)
#include "tst_zarvexd.moc"
