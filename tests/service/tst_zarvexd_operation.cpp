// zarvexd as systemd and logrotate run it: SIGHUP opens the log anew and a log moved or deleted
// under it is begun again by itself, with every message in one file or the other; standard error
// in the journal's form when JOURNAL_STREAM names it; READY=1, STATUS=, WATCHDOG=1 and STOPPING=1
// on the unit's notify socket; settings keys it does not know warned of with the nearest known
// one, values out of bounds taking their defaults; one line for each feed client's arrival and
// end; the statistics lines, whose counts add up to what the simulator sent and each output holds.

#include "station/output_health.h"
#include "tests/e2e/recording_generator.h"
#include "tests/e2e/station.h"
#include "tests/feed/feed_test_support.h"
#include "tools/card_server.h"
#include "zarvexd_process.h"

#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using servicetest::kWaitMs;
using servicetest::logBlocks;
using servicetest::storeRows;
using servicetest::Zarvexd;

namespace {

// A card server that loops its recording at a steady pace for as long as the test runs.
std::unique_ptr<cardsim::CardServer> loopingServer(int messagesPerSecond = 100) {
    cardsim::ServerOptions options = e2e::defaultServerOptions();
    options.recording = e2e::textsOf(e2e::recording(e2e::RecordingOptions{}, 40));
    options.loop = true;
    options.messagesPerSecond = messagesPerSecond;
    options.port = 0; // a free port: other tests run beside this one
    auto server = std::make_unique<cardsim::CardServer>(options);
    QString why;
    if (!server->listen(&why)) {
        qWarning("card server: %s", qPrintable(why));
        return nullptr;
    }
    return server;
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void writeRawSettings(const e2e::Sandbox& sandbox, const QByteArray& content) {
    QDir().mkpath(QFileInfo(sandbox.settingsFile()).path());
    QFile file(sandbox.settingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// The unit's notify socket, as systemd binds it: a Unix datagram socket the service sends to.
class NotifySocket {
public:
    explicit NotifySocket(const QString& path) : m_path(path) {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (m_fd < 0 || name.size() >= qsizetype(sizeof address.sun_path)) {
            return;
        }
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        m_bound = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~NotifySocket() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    bool bound() const { return m_bound; }
    // Every datagram received so far.
    const QList<QByteArray>& messages() {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got < 0) {
                break;
            }
            m_messages.append(QByteArray(buffer, qsizetype(got)));
        }
        return m_messages;
    }
    int count(const QByteArray& state) {
        int n = 0;
        for (const QByteArray& message : messages()) {
            n += message.split('\n').contains(state) ? 1 : 0;
        }
        return n;
    }
    QByteArray lastStatus() {
        QByteArray status;
        for (const QByteArray& message : messages()) {
            for (const QByteArray& line : message.split('\n')) {
                if (line.startsWith("STATUS=")) {
                    status = line.mid(7);
                }
            }
        }
        return status;
    }

private:
    QString m_path;
    int m_fd = -1;
    bool m_bound = false;
    QList<QByteArray> m_messages;
};

// The statistics lines of a service log, added up: what the station received and accepted, what
// each output took, and what each output missed (by its name in the line).
struct Statistics {
    int lines = 0;
    quint64 received = 0;
    quint64 accepted = 0;
    quint64 stored = 0;
    quint64 logged = 0;
    quint64 fed = 0;
    quint64 sentToBroker = 0;
    quint64 published = 0;
    QMap<QString, quint64> missed;
    quint64 missedBy(const QString& output) const { return missed.value(output); }
    quint64 missedByAll() const {
        quint64 sum = 0;
        for (const quint64 count : missed) {
            sum += count;
        }
        return sum;
    }
};

Statistics statistics(const QString& log, const QString& period) {
    static const QRegularExpression item(QStringLiteral("^(.+) (\\d+)$"));
    const QRegularExpression line(QStringLiteral("last %1: (\\d+) received, (\\d+) accepted, (\\d+) stored, "
                                                 "(\\d+) logged, (\\d+) fed, (\\d+) sent to the broker, "
                                                 "(\\d+) published; missed: ([^\\n]*)\\n")
                                      .arg(QRegularExpression::escape(period)));
    Statistics sum;
    for (auto it = line.globalMatch(log); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        ++sum.lines;
        sum.received += match.captured(1).toULongLong();
        sum.accepted += match.captured(2).toULongLong();
        sum.stored += match.captured(3).toULongLong();
        sum.logged += match.captured(4).toULongLong();
        sum.fed += match.captured(5).toULongLong();
        sum.sentToBroker += match.captured(6).toULongLong();
        sum.published += match.captured(7).toULongLong();
        for (const QString& output : match.captured(8).split(QStringLiteral(", "))) {
            const QRegularExpressionMatch counted = item.match(output);
            if (counted.hasMatch()) {
                sum.missed[counted.captured(1)] += counted.captured(2).toULongLong();
            } else {
                sum.missed[QStringLiteral("unreadable: ") + output] += 1;
            }
        }
    }
    return sum;
}

} // namespace

class TstZarvexdOperation : public QObject {
    Q_OBJECT

private slots:
    void logFileBegunAnewWhenMovedOrDeleted_data();
    void logFileBegunAnewWhenMovedOrDeleted();
    void journalLinesCarryPrioritiesAndNoTimeOfOurs_data();
    void journalLinesCarryPrioritiesAndNoTimeOfOurs();
    void tellsSystemdReadyStatusWatchdogAndStopping();
    void settingsProblemsAreWarnedOnceWithTheirFix();
    void aHugeHostNameIsRefusedAndNeverPrintedWhole();
    void feedClientsGetOneLineEachWay();
    void statisticsLinesAddUpToWhatEachOutputHolds_data();
    void statisticsLinesAddUpToWhatEachOutputHolds();
};

void TstZarvexdOperation::logFileBegunAnewWhenMovedOrDeleted_data() {
    QTest::addColumn<bool>("moved");  // moved aside (else deleted)
    QTest::addColumn<bool>("sighup"); // then SIGHUP, as logrotate's postrotate does
    QTest::newRow("moved aside, then SIGHUP") << true << true;
    QTest::newRow("moved aside, no SIGHUP") << true << false;
    QTest::newRow("deleted, no SIGHUP") << false << false;
}

void TstZarvexdOperation::logFileBegunAnewWhenMovedOrDeleted() {
    QFETCH(bool, moved);
    QFETCH(bool, sighup);
    e2e::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    std::unique_ptr<cardsim::CardServer> server = loopingServer();
    QVERIFY(server);
    servicetest::writeSettings(sandbox, server->serverPort());
    Zarvexd zarvexd(sandbox);
    QVERIFY(zarvexd.start());
    const QString logFile = sandbox.filePath("Zarvex.txt");
    const QString rotated = sandbox.filePath("Zarvex.txt.1");
    QVERIFY2(e2e::Station::waitUntil([&] { return logBlocks(logFile) >= 20; }, kWaitMs),
             qPrintable(zarvexd.log()));

    if (moved) {
        QVERIFY(QFile::rename(logFile, rotated));
    } else {
        QVERIFY(QFile::remove(logFile));
    }
    if (sighup) {
        ::kill(pid_t(zarvexd.pid()), SIGHUP);
        QVERIFY2(zarvexd.waitForLog(QStringLiteral("log reopened: ") + logFile), qPrintable(zarvexd.log()));
        QVERIFY(zarvexd.log().contains(QStringLiteral("SIGHUP: reopening the log")));
    } else {
        QVERIFY2(zarvexd.waitForLog(
                     QStringLiteral("log file %1 was moved or deleted; writing to a new file").arg(logFile)),
                 qPrintable(zarvexd.log()));
    }
    // The new file fills while the old one no longer grows.
    QVERIFY2(e2e::Station::waitUntil([&] { return logBlocks(logFile) >= 20; }, kWaitMs),
             qPrintable(zarvexd.log()));
    const int oldBlocks = moved ? logBlocks(rotated) : 0;
    QVERIFY2(e2e::Station::waitUntil([&] { return logBlocks(logFile) >= 40; }, kWaitMs),
             qPrintable(zarvexd.log()));
    QCOMPARE(moved ? logBlocks(rotated) : 0, oldBlocks);

    QVERIFY2(zarvexd.stopWith(SIGTERM), qPrintable(zarvexd.log()));
    QVERIFY(zarvexd.log().contains(QStringLiteral("log closed: ") + logFile));
    if (moved) {
        // Every message stored is in one file or the other, whole. A store slower than the channel
        // (a loaded machine) keeps what it had not taken at the stop in its spool, and says so.
        static const QRegularExpression keptLine(
            QStringLiteral("store: (\\d+) messages not stored before the stop are kept in "));
        const QRegularExpressionMatch kept = keptLine.match(zarvexd.log());
        const int keptRows = kept.hasMatch() ? kept.captured(1).toInt() : 0;
        QCOMPARE(oldBlocks + logBlocks(logFile), storeRows(sandbox.filePath("Zarvex.db")) + keptRows);
    }
}

void TstZarvexdOperation::journalLinesCarryPrioritiesAndNoTimeOfOurs_data() {
    QTest::addColumn<bool>("journal"); // JOURNAL_STREAM names standard error's file
    QTest::newRow("JOURNAL_STREAM names standard error: priorities, no time") << true;
    QTest::newRow("JOURNAL_STREAM names another file: lines as on a terminal") << false;
}

void TstZarvexdOperation::journalLinesCarryPrioritiesAndNoTimeOfOurs() {
    QFETCH(bool, journal);
    e2e::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    // No server on the port (a warning); a folder where the store goes (an error).
    servicetest::writeSettings(sandbox, freePort());
    QVERIFY(QDir().mkdir(sandbox.filePath("Zarvex.db")));
    const QString errorFile = sandbox.filePath("stderr.txt");
    QFile(errorFile).open(QIODevice::WriteOnly);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(errorFile).constData(), &info), 0);
    Zarvexd zarvexd(sandbox);
    zarvexd.setStandardErrorFile(errorFile);
    zarvexd.setEnvironment(
        QStringLiteral("JOURNAL_STREAM"),
        QStringLiteral("%1:%2").arg(info.st_dev).arg(journal ? info.st_ino : info.st_ino + 1));
    QVERIFY(zarvexd.start());
    QVERIFY2(zarvexd.waitForLog(QStringLiteral("connect failed")), qPrintable(zarvexd.log()));
    QVERIFY2(zarvexd.stopWith(SIGTERM), qPrintable(zarvexd.log()));

    const QStringList lines = zarvexd.log().split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() > 5);
    static const QRegularExpression stamped(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z "));
    for (const QString& line : lines) {
        QVERIFY2(journal != line.contains(stamped), qPrintable(line));
    }
    if (journal) {
        QVERIFY2(lines.first().startsWith(QStringLiteral("<6>zarvexd ")), qPrintable(lines.first()));
        QVERIFY2(zarvexd.log().contains(QStringLiteral("\n<4>connect failed: ")), qPrintable(zarvexd.log()));
        QVERIFY2(zarvexd.log().contains(QStringLiteral("\n<3>store failed: ")), qPrintable(zarvexd.log()));
        for (const QString& line : lines) {
            QVERIFY2(line.startsWith(QStringLiteral("<3>")) || line.startsWith(QStringLiteral("<4>")) ||
                         line.startsWith(QStringLiteral("<6>")) || line.startsWith(QStringLiteral("<7>")),
                     qPrintable(line));
        }
    } else {
        QVERIFY2(zarvexd.log().contains(QStringLiteral(" WARN connect failed: ")), qPrintable(zarvexd.log()));
    }
}

void TstZarvexdOperation::tellsSystemdReadyStatusWatchdogAndStopping() {
    e2e::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    std::unique_ptr<cardsim::CardServer> server = loopingServer(20);
    QVERIFY(server);
    servicetest::writeSettings(sandbox, server->serverPort());
    // The socket's path must be short (108 bytes): not inside the sandbox's deep folder.
    QTemporaryDir socketDir(QStringLiteral("/tmp/zvn-XXXXXX"));
    QVERIFY(socketDir.isValid());
    const QString socketPath = socketDir.filePath(QStringLiteral("notify"));
    NotifySocket notify(socketPath);
    QVERIFY(notify.bound());

    Zarvexd zarvexd(sandbox);
    zarvexd.setEnvironment(QStringLiteral("NOTIFY_SOCKET"), socketPath);
    zarvexd.setEnvironment(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("400000")); // a ping each 0.2 s
    QVERIFY(zarvexd.start());
    QVERIFY2(e2e::Station::waitUntil([&] { return notify.count("READY=1") == 1; }, kWaitMs),
             qPrintable(zarvexd.log()));
    // Ready once the outputs are open.
    QVERIFY2(zarvexd.log().contains(QStringLiteral("log open: ")), qPrintable(zarvexd.log()));
    QVERIFY2(e2e::Station::waitUntil([&] { return notify.count("WATCHDOG=1") >= 3; }, kWaitMs),
             qPrintable(zarvexd.log()));
    QVERIFY2(e2e::Station::waitUntil(
                 [&] {
                     const QByteArray status = notify.lastStatus();
                     return status.startsWith("receiving from 127.0.0.1:") &&
                            status.contains(" received, ") && !status.contains("today (UTC): 0 received");
                 },
                 kWaitMs),
             notify.lastStatus().constData());
    QVERIFY2(zarvexd.stopWith(SIGTERM), qPrintable(zarvexd.log()));
    QCOMPARE(notify.count("STOPPING=1"), 1);
    QCOMPARE(notify.count("READY=1"), 1);
}

void TstZarvexdOperation::settingsProblemsAreWarnedOnceWithTheirFix() {
    e2e::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    const quint16 port = freePort();
    writeRawSettings(sandbox,
                     "[General]\nHostName=127.0.0.1\nHostPort=" + QByteArray::number(port) +
                         "\nCardNumber=1\nDatabase=9\nFeedUdpTraget=127.0.0.1:5550\nFeedStationId=Z\xff"
                         "RV\n"
                         "ArchiveDays=30\nWebListen=127.0.0.1:8080\nLogRotate=daily\n"
                         "[Genral]\nIF-Input=3\n");
    Zarvexd zarvexd(sandbox);
    QVERIFY(zarvexd.start());
    QVERIFY2(zarvexd.waitForLog(QStringLiteral("connect failed")), qPrintable(zarvexd.log()));
    QVERIFY2(zarvexd.stopWith(SIGTERM), qPrintable(zarvexd.log()));
    const QString log = zarvexd.log();
    for (const QString& line :
         {QStringLiteral("WARN settings line 6: unknown key \"FeedUdpTraget\" is not read: did you mean "
                         "\"FeedUdpTarget\"?"),
          QStringLiteral(
              "WARN settings line 7: \"FeedStationId\" holds bytes that are not UTF-8: \"Z\\xffRV\""),
          QStringLiteral("WARN settings line 11: section [Genral] is not read: did you mean [General]?"),
          QStringLiteral(
              "WARN \"Database\" = \"9\" rejected: not a store kind (0 none, 1 SQLite, 2 Jet); 1 taken "
              "instead"),
          QStringLiteral("store opened: %1 (SQLite DB)").arg(sandbox.filePath("Zarvex.db")),
          QStringLiteral("(all data, rotated daily)")}) {
        QVERIFY2(log.count(line) == 1, qPrintable(line + QStringLiteral("\n") + log));
    }
    // Keys of other parts of the program are known, though this build does not read them.
    QVERIFY2(!log.contains(QStringLiteral("ArchiveDays")) && !log.contains(QStringLiteral("WebListen")),
             qPrintable(log));
    // The raw byte never reaches the log.
    QVERIFY(!zarvexd.log().toUtf8().contains("\xff"));
}

void TstZarvexdOperation::aHugeHostNameIsRefusedAndNeverPrintedWhole() {
    e2e::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    // Within what a settings file may weigh, far beyond what a host name may be.
    const QByteArray host(40 * 1024, 'h');
    writeRawSettings(sandbox, "[General]\nHostName=" + host + "\nHostPort=" + QByteArray::number(freePort()) +
                                  "\nCardNumber=1\n");
    Zarvexd zarvexd(sandbox);
    QVERIFY(zarvexd.start());
    QVERIFY2(zarvexd.waitForCount(QStringLiteral("connecting to "), 3), qPrintable(zarvexd.log().left(2000)));
    QVERIFY(zarvexd.stopWith(SIGTERM));
    const QString log = zarvexd.log();
    QVERIFY2(
        log.contains(QStringLiteral("\"HostName\" = \"hhhh")) &&
            log.contains(QStringLiteral("rejected: longer than 253 characters; the default taken instead")),
        qPrintable(log.left(2000)));
    QVERIFY2(log.contains(QStringLiteral("connecting to 127.0.0.1:")), qPrintable(log.left(2000)));
    // Every line short: the value is cut to 200 characters where it is shown at all.
    for (const QString& line : log.split(u'\n')) {
        QVERIFY2(line.size() < 600, qPrintable(line.left(300)));
    }

    // A settings file beyond any real one's size is not read at all.
    writeRawSettings(sandbox, "[General]\nCardNumber=1\nHostName=" + QByteArray(5 * 1024 * 1024, 'h') + "\n");
    Zarvexd refused(sandbox);
    QVERIFY(refused.start());
    QVERIFY2(refused.exitsWith(78), qPrintable(refused.log().left(2000)));
    QVERIFY2(refused.log().contains(QStringLiteral("more than a settings file may hold")),
             qPrintable(refused.log()));
    QVERIFY(refused.log().size() < 2000);
}

void TstZarvexdOperation::feedClientsGetOneLineEachWay() {
    e2e::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    const quint16 feedPort = freePort();
    servicetest::writeSettings(sandbox, freePort(), 1, {{QStringLiteral("FeedTcpPort"), int(feedPort)}});
    Zarvexd zarvexd(sandbox);
    QVERIFY(zarvexd.start());
    QVERIFY2(zarvexd.waitForLog(QStringLiteral("feed on: TCP port %1").arg(feedPort)),
             qPrintable(zarvexd.log()));
    constexpr int kClients = 3;
    for (int i = 1; i <= kClients; ++i) {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, feedPort);
        QVERIFY(client.waitForConnected(kWaitMs));
        QVERIFY2(zarvexd.waitForCount(QStringLiteral(" connected\n"), i), qPrintable(zarvexd.log()));
        client.disconnectFromHost();
        QVERIFY2(zarvexd.waitForCount(QStringLiteral(" disconnected\n"), i), qPrintable(zarvexd.log()));
    }
    QVERIFY(zarvexd.stopWith(SIGTERM));
    const QString log = zarvexd.log();
    static const QRegularExpression connected(
        QStringLiteral("feed: TCP client 127\\.0\\.0\\.1:\\d+ connected\\n"));
    static const QRegularExpression disconnected(
        QStringLiteral("feed: TCP client 127\\.0\\.0\\.1:\\d+ disconnected\\n"));
    QCOMPARE(log.count(connected), kClients);
    QCOMPARE(log.count(disconnected), kClients);
    QVERIFY2(!log.contains(QStringLiteral("held back")), qPrintable(log));
    QCOMPARE(log.count(QStringLiteral("feed client")), 0);
}

void TstZarvexdOperation::statisticsLinesAddUpToWhatEachOutputHolds_data() {
    QTest::addColumn<bool>("storeBroken"); // a folder where the store goes
    QTest::newRow("every output working") << false;
    QTest::newRow("no store: every accepted text missed by the store") << true;
}

// The hourly line, every half second here: over the lines, the texts received are the ones the
// simulator sent, those accepted the ones its recording holds as sound, and each output's count is
// what that output holds (log blocks, store rows, feed datagrams) or what it missed.
void TstZarvexdOperation::statisticsLinesAddUpToWhatEachOutputHolds() {
    QFETCH(bool, storeBroken);
    constexpr int kTexts = 60;
    e2e::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    const QList<e2e::RecordedText> texts = e2e::recording(e2e::RecordingOptions{}, kTexts);
    const auto accepted = quint64(std::count_if(texts.begin(), texts.end(),
                                                [](const e2e::RecordedText& text) { return text.accepted; }));
    QVERIFY(accepted > 0 && accepted < quint64(kTexts));
    cardsim::ServerOptions options = e2e::defaultServerOptions();
    options.recording = e2e::textsOf(texts);
    options.messagesPerSecond = 40; // a second and a half: the texts span several lines
    options.port = 0;
    cardsim::CardServer server(options);
    QString why;
    QVERIFY2(server.listen(&why), qPrintable(why));
    feedtest::Listener feedReader;
    QVERIFY(feedReader.bind());
    servicetest::writeSettings(
        sandbox, server.serverPort(), 1,
        {{QStringLiteral("FeedUdpTarget"), QStringLiteral("127.0.0.1:%1").arg(feedReader.port())}});
    if (storeBroken) {
        QVERIFY(QDir().mkdir(sandbox.filePath("Zarvex.db")));
    }

    Zarvexd zarvexd(sandbox);
    QVERIFY(zarvexd.start(servicetest::fastTiming()
                          << QStringLiteral("--stats-interval-ms") << QStringLiteral("500")));
    const QString period = QStringLiteral("500 ms");
    const auto complete = [&] {
        const Statistics sum = statistics(zarvexd.log(), period);
        return sum.received == quint64(kTexts) && sum.logged == accepted && sum.fed == accepted &&
               sum.stored + sum.missedBy(QStringLiteral("store")) == accepted;
    };
    QVERIFY2(e2e::Station::waitUntil(complete, kWaitMs), qPrintable(zarvexd.log()));
    // A line more: nothing is counted twice once the texts are through.
    const int lines = statistics(zarvexd.log(), period).lines;
    QVERIFY2(zarvexd.waitForCount(QStringLiteral("last 500 ms: "), lines + 1), qPrintable(zarvexd.log()));
    QVERIFY2(zarvexd.stopWith(SIGTERM), qPrintable(zarvexd.log()));

    const Statistics sum = statistics(zarvexd.log(), period);
    QVERIFY2(sum.lines >= 3, qPrintable(zarvexd.log()));
    QCOMPARE(sum.received, quint64(kTexts));
    QCOMPARE(sum.accepted, accepted);
    QCOMPARE(sum.logged, quint64(logBlocks(sandbox.filePath("Zarvex.txt"))));
    QCOMPARE(sum.logged, accepted);
    QCOMPARE(sum.fed, quint64(feedReader.datagrams().size()));
    QCOMPARE(sum.fed, accepted);
    QCOMPARE(sum.sentToBroker, quint64(0)); // no broker configured
    QCOMPARE(sum.published, quint64(0));    // no session bus
    if (storeBroken) {
        QCOMPARE(sum.stored, quint64(0));
        QCOMPARE(sum.missedBy(QStringLiteral("store")), accepted);
    } else {
        QCOMPARE(sum.stored, quint64(storeRows(sandbox.filePath("Zarvex.db"))));
        QCOMPARE(sum.stored, accepted);
    }
    // Every output is named, and none but the store ever missed a message.
    QCOMPARE(sum.missed.size(), qsizetype(station::kOutputCount));
    QCOMPARE(sum.missedByAll(), sum.missedBy(QStringLiteral("store")));
}

QTEST_GUILESS_MAIN(TstZarvexdOperation)
#include "tst_zarvexd_operation.moc"
