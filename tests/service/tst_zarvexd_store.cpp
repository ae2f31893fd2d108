// zarvexd's store under the two faults a station meets over months, for SQLite and Jet alike:
//
// - killed (SIGKILL) at several points while texts stream in, and started again each time: the
//   store plus every message reported missed equals what the log holds (a message accepted is
//   stored, or the next start stores it from the spool, or a report counts it);
// - the store locked by another process for 15 s at 20 texts/s (an SQLite exclusive transaction,
//   flock on the Jet file): the log keeps pace, the failure is reported with the lock named, a
//   SIGTERM during the lock ends the service within 5 s, and the next start stores what the
//   stopped run kept in the spool.
#include "store/jet/engine/jet_engine.h"
#include "tests/e2e/recording_generator.h"
#include "tests/e2e/station.h"
#include "tools/card_server.h"
#include "zarvexd_process.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

using servicetest::kWaitMs;
using servicetest::logBlocks;
using servicetest::Zarvexd;

namespace {

cardsim::ServerOptions pacedServer(const QList<e2e::RecordedText>& texts, double perSecond) {
    cardsim::ServerOptions options = e2e::defaultServerOptions();
    options.port = 0;
    options.recording = e2e::textsOf(texts);
    options.messagesPerSecond = perSecond;
    options.loop = true;
    return options;
}

// Rows in the store's Planes table, SQLite or Jet; -1 while it cannot be read.
int storeRows(const QString& fileName) {
    if (fileName.endsWith(QStringLiteral(".db"))) {
        return servicetest::storeRows(fileName);
    }
    try {
        store::jet::JetConnection db(QFile::encodeName(fileName).toStdString(),
                                     store::jet::JetConnection::Access::Read);
        return int(db.selectAllUnchecked("Planes").rows.size());
    } catch (const std::exception&) {
        return -1;
    }
}

qint64 sumOf(const QString& log, const QString& pattern) {
    qint64 sum = 0;
    for (const QRegularExpressionMatch& match : QRegularExpression(pattern).globalMatch(log)) {
        sum += match.captured(1).toLongLong();
    }
    return sum;
}

// Every message the service reported as missed by the store: the ends of its spells, and what a
// start found in the spool that a killed run could not report.
qint64 reportedMissed(const QString& log) {
    return sumOf(log,
                 QStringLiteral(
                     "store (?:working again|still failing at the end): [^\\n]*; (\\d+) messages? missed")) +
           sumOf(log, QStringLiteral("the last run ended without reporting (\\d+) messages")) +
           sumOf(log, QStringLiteral("(\\d+) damaged lines skipped"));
}

// Holds another process's lock on the store while it lives: an exclusive SQLite transaction, or
// flock on the Jet file (what `flock -x Zarvex.mdb` does).
class StoreLock {
public:
    explicit StoreLock(const QString& fileName) {
        const QByteArray name = QFile::encodeName(fileName);
        if (fileName.endsWith(QStringLiteral(".db"))) {
            sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
            // The station may be writing this moment.
            sqlite3_busy_timeout(m_db, 10000);
            m_held = sqlite3_exec(m_db, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr) == SQLITE_OK;
        } else {
            m_fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
            m_held = m_fd >= 0 && ::flock(m_fd, LOCK_EX) == 0;
        }
    }
    ~StoreLock() { release(); }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    [[nodiscard]] bool held() const { return m_held; }
    void release() {
        if (m_db != nullptr) {
            sqlite3_exec(m_db, "ROLLBACK;", nullptr, nullptr, nullptr);
            sqlite3_close(m_db);
            m_db = nullptr;
        }
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    sqlite3* m_db = nullptr;
    int m_fd = -1;
    bool m_held = false;
};

} // namespace

class TstZarvexdStore : public QObject {
    Q_OBJECT

private slots:
    void killedMidStreamLosesNothingSilently_data();
    void killedMidStreamLosesNothingSilently();
    void aLockedStoreNeitherStallsNorHangs_data();
    void aLockedStoreNeitherStallsNorHangs();
};

void TstZarvexdStore::killedMidStreamLosesNothingSilently_data() {
    QTest::addColumn<int>("database");
    QTest::addColumn<QString>("storeFile");
    QTest::newRow("SQLite") << 1 << QStringLiteral("Zarvex.db");
    QTest::newRow("Jet") << 2 << QStringLiteral("Zarvex.mdb");
}

void TstZarvexdStore::killedMidStreamLosesNothingSilently() {
    QFETCH(int, database);
    QFETCH(QString, storeFile);
    e2e::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    const QList<e2e::RecordedText> texts = e2e::recording(e2e::RecordingOptions{}, 200);
    cardsim::CardServer server(pacedServer(texts, 60));
    QString why;
    QVERIFY2(server.listen(&why), qPrintable(why));
    servicetest::writeSettings(sandbox, server.serverPort(), 1, {{QStringLiteral("Database"), database}});
    const QString logFile = sandbox.filePath(QStringLiteral("Zarvex.txt"));
    const QString store = sandbox.filePath(storeFile);
    const QString spool = sandbox.filePath(QStringLiteral("Zarvex.spool"));

    // Killed three times while texts stream in (each start replays the recording anew), then
    // left to store everything and stopped.
    QString log;
    const QList<int> killAt = {25, 70, 130};
    for (const int blocks : killAt) {
        Zarvexd zarvexd(sandbox);
        QVERIFY(zarvexd.start());
        QVERIFY2(e2e::Station::waitUntil([&] { return logBlocks(logFile) >= blocks; }, kWaitMs),
                 qPrintable(zarvexd.log()));
        ::kill(pid_t(zarvexd.process().processId()), SIGKILL);
        QVERIFY(zarvexd.waitForExit());
        log += zarvexd.log();
    }
    Zarvexd last(sandbox);
    QVERIFY(last.start());
    const int before = logBlocks(logFile);
    QVERIFY2(e2e::Station::waitUntil([&] { return logBlocks(logFile) >= before + 20; }, kWaitMs),
             qPrintable(last.log()));
    server.stop();
    // Everything accepted is stored once nothing waits in the spool any more.
    QVERIFY2(e2e::Station::waitUntil([&] { return QFileInfo(spool).size() == 0; }, kWaitMs),
             qPrintable(last.log()));
    QVERIFY2(last.stopWith(SIGTERM), qPrintable(last.log()));
    log += last.log();

    const int logged = logBlocks(logFile);
    const int stored = storeRows(store);
    const qint64 missed = reportedMissed(log);
    qInfo().noquote() << QStringLiteral("%1: %2 logged, %3 stored, %4 reported missed")
                             .arg(QLatin1String(QTest::currentDataTag()))
                             .arg(logged)
                             .arg(stored)
                             .arg(missed);
    qInfo().noquote() << log.split(QLatin1Char('\n')).filter(QStringLiteral("store")).join(QLatin1Char('\n'));
    // The processor stores a message a moment before it logs it: a kill in that moment leaves
    // one message stored and not logged, never the other way round.
    QVERIFY2(stored + missed >= logged && stored + missed <= logged + killAt.size(), qPrintable(log));
}

void TstZarvexdStore::aLockedStoreNeitherStallsNorHangs_data() {
    QTest::addColumn<int>("database");
    QTest::addColumn<QString>("storeFile");
    QTest::addColumn<QString>("reason");
    QTest::newRow("SQLite exclusive transaction")
        << 1 << QStringLiteral("Zarvex.db")
        << QStringLiteral("locked by another process (database is locked)");
    QTest::newRow("Jet flock") << 2 << QStringLiteral("Zarvex.mdb")
                               << QStringLiteral("locked by another process");
}

void TstZarvexdStore::aLockedStoreNeitherStallsNorHangs() {
    QFETCH(int, database);
    QFETCH(QString, storeFile);
    QFETCH(QString, reason);
    constexpr double kPerSecond = 20;
    constexpr int kLockMs = 15000;
    e2e::Sandbox sandbox;
    QVERIFY(sandbox.isValid());
    // Every text accepted: each one sent should reach the log.
    e2e::RecordingOptions recording;
    recording.rejectEvery = 0;
    const QList<e2e::RecordedText> texts = e2e::recording(recording, 200);
    auto server = std::make_unique<cardsim::CardServer>(pacedServer(texts, kPerSecond));
    QString why;
    QVERIFY2(server->listen(&why), qPrintable(why));
    servicetest::writeSettings(sandbox, server->serverPort(), 1, {{QStringLiteral("Database"), database}});
    const QString logFile = sandbox.filePath(QStringLiteral("Zarvex.txt"));
    const QString store = sandbox.filePath(storeFile);

    Zarvexd zarvexd(sandbox);
    QVERIFY(zarvexd.start());
    QVERIFY2(e2e::Station::waitUntil([&] { return logBlocks(logFile) >= 10; }, kWaitMs),
             qPrintable(zarvexd.log()));

    StoreLock lock(store);
    QVERIFY(lock.held());
    QElapsedTimer locked;
    locked.start();
    const int blocksBefore = logBlocks(logFile);
    QVERIFY2(zarvexd.waitForLog(QStringLiteral("store failing: ")), qPrintable(zarvexd.log()));
    const qint64 reportedAfterMs = locked.elapsed();
    QVERIFY2(zarvexd.log().contains(reason), qPrintable(zarvexd.log()));
    QTest::qWait(int(std::max<qint64>(0, kLockMs - locked.elapsed())));
    const int loggedDuringLock = logBlocks(logFile) - blocksBefore;
    const double lockSeconds = double(locked.elapsed()) / 1000.0;

    // Stopped while the lock is still held.
    QElapsedTimer stopping;
    stopping.start();
    QVERIFY2(zarvexd.stopWith(SIGTERM), qPrintable(zarvexd.log()));
    const qint64 stopMs = stopping.elapsed();
    const QString firstRun = zarvexd.log();
    const int logged = logBlocks(logFile);
    const qint64 missed = reportedMissed(firstRun);
    lock.release();
    const int storedAtStop = storeRows(store);

    qInfo().noquote() << QStringLiteral(
                             "%1: failure reported %2 ms after the lock; %3 of %4 texts (%5 s at %6/s) "
                             "logged during the lock; SIGTERM to exit %7 ms (service: %8 ms)")
                             .arg(QLatin1String(QTest::currentDataTag()))
                             .arg(reportedAfterMs)
                             .arg(loggedDuringLock)
                             .arg(qRound(lockSeconds * kPerSecond))
                             .arg(lockSeconds, 0, 'f', 1)
                             .arg(kPerSecond)
                             .arg(stopMs)
                             .arg(zarvexd.stoppedInMs());
    qInfo().noquote()
        << firstRun.split(QLatin1Char('\n')).filter(QStringLiteral("store")).join(QLatin1Char('\n'));
    // The station went on at the channel's pace while the store was locked.
    QVERIFY2(loggedDuringLock >= int(0.8 * lockSeconds * kPerSecond), qPrintable(firstRun));
    QVERIFY2(zarvexd.stoppedInMs() >= 0 && zarvexd.stoppedInMs() < 5000, qPrintable(firstRun));
    // Each message logged is stored or counted: the ones left over are kept for the next start.
    QCOMPARE(storedAtStop + missed, qint64(logged));
    static const QRegularExpression keptLine(
        QStringLiteral("store: (\\d+) messages not stored before the stop are kept in "));
    const int keptAtStop = keptLine.match(firstRun).captured(1).toInt();
    QVERIFY2(keptAtStop > 0, qPrintable(firstRun));

    // The next start (no card server now) stores what the stopped run kept in the spool.
    server.reset();
    Zarvexd next(sandbox);
    QVERIFY(next.start());
    QVERIFY2(next.waitForLog(QStringLiteral("the last run did not store are stored now")),
             qPrintable(next.log()));
    static const QRegularExpression requeued(QStringLiteral("(\\d+) messages the last run did not store"));
    const int kept = requeued.match(next.log()).captured(1).toInt();
    QVERIFY2(e2e::Station::waitUntil([&] { return storeRows(store) == storedAtStop + kept; }, kWaitMs),
             qPrintable(next.log()));
    QVERIFY2(next.stopWith(SIGTERM), qPrintable(next.log()));
    QCOMPARE(kept, keptAtStop);
}

QTEST_MAIN(TstZarvexdStore)
#include "tst_zarvexd_store.moc"
