// Live latency: zarvexd receives the simulator's decoded texts at 200 a second and archives them;
// 20 WebSocket clients of /api/live measure, for every message, the time from the station's
// reception stamp (its "timestamp", read when the card's text arrived) to the frame in their hands.
// Baseline in the same run: a client of the feed's TCP output, the station's direct path for the
// same messages, measured the same way.
//
//   bench_live [seconds=30] [rate=200] [clients=20]

#include "bench/bench_stats.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Latency in milliseconds per frame, taken as the wall clock at arrival minus the frame's own
// "timestamp" in seconds. For example, a stamp of 100.250 read at 100262 ms gives 12 ms. Both
// clocks belong to the same host, because every process here runs on 127.0.0.1.
struct Samples {
    std::vector<double> ms;
    void add(const QByteArray& json) {
        const double stamp = QJsonDocument::fromJson(json).object().value(QStringLiteral("timestamp")).toDouble();
        if (stamp > 0) {
            ms.push_back(double(QDateTime::currentMSecsSinceEpoch()) - stamp * 1000.0);
        }
    }
    // p is a fraction; print passes 1.0 to get the largest sample.
    double percentile(double p) { return bench::percentile(ms, p); }
    void print(const char* name) {
        std::printf("%-34s %8zu samples  p50 %6.1f ms  p95 %6.1f ms  p99 %6.1f ms  max %6.1f ms\n", name, ms.size(),
                    percentile(0.50), percentile(0.95), percentile(0.99), percentile(1.0));
    }
};

// Runs the event loop in slices of up to 10 ms, so socket and process signals reach their handlers
// while the caller waits. Returns the condition's final value, so a timeout gives false. A
// predicate that is never true makes it a plain wait that keeps delivering events.
bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int seconds = args.size() > 1 ? args[1].toInt() : 30;
    const double rate = args.size() > 2 ? args[2].toDouble() : 200.0;
    const int clientCount = args.size() > 3 ? args[3].toInt() : 20;

    // The simulator is a process of its own, as a card server is: its pace does not depend on
    // this process's clients.
    QProcess simulator;
    // Port 0 lets the simulator choose a free port, which it reports on stdout.
    simulator.start(QStringLiteral(CARDSIM_PROGRAM),
                    {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--recording"),
                     QStringLiteral(ZARVEX_SAMPLE_RECORDING), QStringLiteral("--loop"), QStringLiteral("--rate"),
                     QString::number(rate)});
    // Output may come in pieces, so it accumulates here and the pattern is matched against the
    // whole buffer on each check.
    QByteArray simulatorOut;
    QObject::connect(&simulator, &QProcess::readyReadStandardOutput,
                     [&] { simulatorOut += simulator.readAllStandardOutput(); });
    static const QRegularExpression listening(QStringLiteral("listening on [0-9.]+:([0-9]+)"));
    quint16 cardPort = 0;
    waitFor(
        [&] {
            const auto match = listening.match(QString::fromUtf8(simulatorOut));
            cardPort = match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
            // Also stops waiting when the simulator exits, so a failed start ends the wait early
            // instead of after the full 10 s.
            return cardPort != 0 || simulator.state() == QProcess::NotRunning;
        },
        10000);
    // cardPort is 0 both after a timeout and after an early exit.
    if (cardPort == 0) {
        std::fprintf(stderr, "the simulator did not start: %s\n", simulatorOut.constData());
        return 1;
    }

    QTemporaryDir dir;
    QTcpServer probe; // a free port for the feed
    // Listening on port 0 reveals a free port; the probe then closes so that zarvexd can bind the
    // same port for its feed.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 feedPort = probe.serverPort();
    probe.close();
    {
        QDir(dir.path()).mkpath(QStringLiteral("Tollaris Software"));
        // zarvexd gets --config-dir pointing at this directory. The enclosing block destroys the
        // QSettings before the station starts, which writes the file to disk.
        QSettings settings(dir.filePath(QStringLiteral("Tollaris Software/Zarvex.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("HostPort"), int(cardPort));
        settings.setValue(QStringLiteral("CardNumber"), 1);
        settings.setValue(QStringLiteral("Database"), 0);
        // Port 0 again: the web server picks its own port, and the bench learns it from the "web
        // on:" line zarvexd writes to stderr.
        settings.setValue(QStringLiteral("WebListen"), QStringLiteral("127.0.0.1:0"));
        settings.setValue(QStringLiteral("FeedTcpPort"), int(feedPort));
        settings.setValue(QStringLiteral("ArchiveFile"), dir.filePath(QStringLiteral("ZarvexArchive.db")));
    }
    QProcess station;
    station.setWorkingDirectory(dir.path());
    station.setProcessChannelMode(QProcess::SeparateChannels);
    QByteArray log;
    // Only stderr is collected, and only stderr is searched; stdout is left unread.
    QObject::connect(&station, &QProcess::readyReadStandardError, [&] { log += station.readAllStandardError(); });
    station.start(QStringLiteral(ZARVEXD_PROGRAM), {QStringLiteral("--config-dir"), dir.path()});
    static const QRegularExpression webOn(QStringLiteral("web on: http://127\\.0\\.0\\.1:([0-9]+)/"));
    quint16 webPort = 0;
    waitFor(
        [&] {
            const auto match = webOn.match(QString::fromUtf8(log));
            webPort = match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
            return webPort != 0 || station.state() == QProcess::NotRunning;
        },
        20000);
    if (webPort == 0) {
        std::fprintf(stderr, "zarvexd did not start its web server:\n%s\n", log.constData());
        return 1;
    }

    // live pools the samples of every WebSocket client; feed holds the TCP baseline.
    Samples live;
    Samples feed;
    std::vector<std::unique_ptr<QWebSocket>> clients;
    for (int i = 0; i < clientCount; ++i) {
        auto socket = std::make_unique<QWebSocket>();
        QObject::connect(socket.get(), &QWebSocket::textMessageReceived,
                         [&live](const QString& text) { live.add(text.toUtf8()); });
        socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/live").arg(webPort)));
        clients.push_back(std::move(socket));
    }
    QTcpSocket feedClient;
    QByteArray feedBuffer;
    // The feed sends one JSON object per line. A partial line stays in feedBuffer until its '\n'
    // arrives: "A\nB" adds A and keeps B.
    QObject::connect(&feedClient, &QTcpSocket::readyRead, [&] {
        feedBuffer += feedClient.readAll();
        qsizetype end = 0;
        while ((end = feedBuffer.indexOf('\n')) >= 0) {
            feed.add(feedBuffer.left(end));
            feedBuffer.remove(0, end + 1);
        }
    });
    feedClient.connectToHost(QHostAddress::LocalHost, feedPort);
    // The result is not checked: a client that never connects only contributes fewer samples.
    waitFor(
        [&] {
            return std::all_of(clients.begin(), clients.end(),
                               [](const auto& c) { return c->state() == QAbstractSocket::ConnectedState; }) &&
                   feedClient.state() == QAbstractSocket::ConnectedState;
        },
        10000);
    // The first seconds (connection, card configuration) are left out.
    waitFor([&] { return !live.ms.empty(); }, 20000);
    // A two-second settling pause after the first live frame. The samples gathered so far are then
    // discarded, so start-up stays out of the figures.
    waitFor([] { return false; }, 2000);
    live.ms.clear();
    feed.ms.clear();
    // The measurement window itself; the event loop keeps delivering frames throughout.
    waitFor([] { return false; }, seconds * 1000);

    std::printf("live stream at %.0f msg/s, %d WebSocket clients, %d s (zarvexd with its archive, Release build "
                "expected)\n",
                rate, clientCount, seconds);
    feed.print("baseline: feed TCP client");
    live.print("/api/live, all clients");
    std::printf("messages per client: %.0f; the station accepted %.0f a second (the recording's link tests and "
                "acknowledgements included, its rejected texts not)\n",
                double(live.ms.size()) / clientCount, double(feed.ms.size()) / seconds);

    // Each process gets up to 10 s to end after terminate().
    station.terminate();
    station.waitForFinished(10000);
    simulator.terminate();
    simulator.waitForFinished(10000);
    return 0;
}
