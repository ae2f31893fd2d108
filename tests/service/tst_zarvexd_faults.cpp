// zarvexd's outputs failing while a recording is replayed: the store made read-only for a moment,
// the log on a full disk, the store replaced by a folder. Each gives one line when the spell
// starts (the output, its file, the reason) and one when it ends (working again, or still failing
// when the service stops) with the number of messages that output missed; that number is exactly
// what is missing from the output, and the outputs that still work miss nothing.
#include "tests/e2e/recording_generator.h"
#include "tests/e2e/station.h"
#include "tests/e2e/write_protection.h"
#include "tools/card_server.h"
#include "zarvexd_process.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/resource.h>

using servicetest::kWaitMs;
using servicetest::logBlocks;
using servicetest::storeRows;
using servicetest::Zarvexd;

namespace {

constexpr int kTexts = 150;

cardsim::ServerOptions pacedServer(const QList<e2e::RecordedText>& texts, double perSecond) {
    cardsim::ServerOptions options = e2e::defaultServerOptions();
    options.port = 0;
    options.recording = e2e::textsOf(texts);
    options.messagesPerSecond = perSecond;
    return options;
}

int acceptedCount(const QList<e2e::RecordedText>& texts) {
    return int(std::count_if(texts.begin(), texts.end(), [](const e2e::RecordedText& t) { return t.accepted; }));
}

// The messages missed that the end lines of `output`'s spells give, added up; -1 without one.
qint64 missedAtEnd(const QString& log, const QString& output) {
    const QRegularExpression line(QStringLiteral("%1 (working again|still failing at the end): [^\\n]*; (\\d+) "
                                                 "messages? missed")
                                      .arg(QRegularExpression::escape(output)));
    qint64 missed = -1;
    for (const QRegularExpressionMatch& match : line.globalMatch(log)) {
        missed = std::max<qint64>(missed, 0) + match.captured(2).toLongLong();
    }
    return missed;
}

struct Run {
    e2e::Sandbox sandbox;
    QList<e2e::RecordedText> texts = e2e::recording(e2e::RecordingOptions{}, kTexts);
    std::unique_ptr<cardsim::CardServer> server;
    std::unique_ptr<Zarvexd> zarvexd;

    bool start(double perSecond, const QVariantMap& extra, QString* why) {
        server = std::make_unique<cardsim::CardServer>(pacedServer(texts, perSecond));
        if (!server->listen(why)) {
            return false;
        }
        servicetest::writeSettings(sandbox, server->serverPort(), 1, extra);
        zarvexd = std::make_unique<Zarvexd>(sandbox);
        return true;
    }
};

} // namespace

class TstZarvexdFaults : public QObject {
    Q_OBJECT

private slots:
    void storeMadeReadOnlyForAMoment();
    void logOnAFullDisk();
    void storeReplacedByAFolder();
    void aFloodOfProtocolViolationsGivesOneLinePerKind();
};

void TstZarvexdFaults::aFloodOfProtocolViolationsGivesOneLinePerKind() {
    Run run;
    QString why;
    run.texts = {};
    QVERIFY2(run.start(50, {}, &why), qPrintable(why));
    QVERIFY(run.zarvexd->start());
    QVERIFY2(run.zarvexd->waitForLog(QStringLiteral("card 1 configured: receiving ACARS")),
             qPrintable(run.zarvexd->log()));
    for (int i = 0; i < 300; ++i) {
        run.server->sendMalformedXml();
    }
    QVERIFY2(run.zarvexd->waitForLog(QStringLiteral("broke the protocol (malformed-xml)")), qPrintable(run.zarvexd->log()));
    QTest::qWait(1000);
    QVERIFY(run.zarvexd->stopWith(SIGTERM));
    const QString log = run.zarvexd->log();
    QCOMPARE(log.count(QStringLiteral("broke the protocol (malformed-xml)")), 1);
    QVERIFY2(log.size() < 20000, qPrintable(log));
}

void TstZarvexdFaults::storeMadeReadOnlyForAMoment() {
    Run run;
    QString why;
    QVERIFY2(run.start(50, {}, &why), qPrintable(why));
    QSignalSpy finished(run.server.get(), &cardsim::CardServer::replayFinished);
    QVERIFY(run.zarvexd->start());
    const QString store = run.sandbox.filePath(QStringLiteral("Zarvex.db"));
    QVERIFY2(e2e::Station::waitUntil([&] { return storeRows(store) >= 20; }, kWaitMs), qPrintable(run.zarvexd->log()));
    {
        e2e::WriteProtection readOnly;
        if (!readOnly.apply(store, &why)) {
            QSKIP(qPrintable(why));
        }
        QVERIFY2(run.zarvexd->waitForLog(QStringLiteral("store failing: ") + store), qPrintable(run.zarvexd->log()));
        QTest::qWait(1000);
    }
    QVERIFY2(run.zarvexd->waitForLog(QStringLiteral("store working again: ") + store),
             qPrintable(run.zarvexd->log()));
    QVERIFY(finished.count() > 0 || finished.wait(kWaitMs));
    const int accepted = acceptedCount(run.texts);
    QVERIFY2(e2e::Station::waitUntil(
                 [&] { return logBlocks(run.sandbox.filePath(QStringLiteral("Zarvex.txt"))) >= accepted; }, kWaitMs),
             qPrintable(run.zarvexd->log()));
    QVERIFY(run.zarvexd->stopWith(SIGTERM));

    const QString log = run.zarvexd->log();
    const qint64 missed = missedAtEnd(log, QStringLiteral("store"));
    QVERIFY2(missed > 0, qPrintable(log));
    QCOMPARE(storeRows(store), accepted - int(missed));
    QCOMPARE(log.count(QStringLiteral("store failing: ")), 1);
    // The store's reason: the file opened read-only ("readonly"), or, when the protection came
    // between the open and the write of an insert, the write refused ("disk I/O error").
    QVERIFY2(log.contains(QRegularExpression(
                 QStringLiteral("ERROR store failing: [^\\n]*Zarvex\\.db: .*(readonly|disk I/O error)"))),
             qPrintable(log.split(QLatin1Char('\n')).filter(QStringLiteral("store failing")).join(QLatin1Char('\n'))));
    // The log missed nothing.
    QCOMPARE(logBlocks(run.sandbox.filePath(QStringLiteral("Zarvex.txt"))), accepted);
    qInfo().noquote() << "zarvexd said:\n" + log.split(QLatin1Char('\n')).filter(QStringLiteral("store ")).join(QLatin1Char('\n'));
}

void TstZarvexdFaults::logOnAFullDisk() {
    Run run;
    QString why;
    // No store: the file-size limit below binds every file the process writes.
    QVERIFY2(run.start(50, {{QStringLiteral("Database"), 0}}, &why), qPrintable(why));
    QSignalSpy finished(run.server.get(), &cardsim::CardServer::replayFinished);
    // The disk is full once the log holds 16 KiB: the record that crosses it is cut (and taken
    // back), the ones after it fail.
    constexpr rlim_t kFull = 16 * 1024;
    run.zarvexd->process().setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kFull, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    QVERIFY(run.zarvexd->start());
    const QString logFile = run.sandbox.filePath(QStringLiteral("Zarvex.txt"));
    QVERIFY2(run.zarvexd->waitForLog(QStringLiteral("log failing: ") + logFile), qPrintable(run.zarvexd->log()));
    QTest::qWait(500);
    // Room is made: the service's file may grow again.
    const rlimit room{RLIM_INFINITY, RLIM_INFINITY};
    QVERIFY(::prlimit(pid_t(run.zarvexd->process().processId()), RLIMIT_FSIZE, &room, nullptr) == 0);
    QVERIFY2(run.zarvexd->waitForLog(QStringLiteral("log working again: ") + logFile),
             qPrintable(run.zarvexd->log()));
    QVERIFY(finished.count() > 0 || finished.wait(kWaitMs));
    QTest::qWait(500);
    QVERIFY(run.zarvexd->stopWith(SIGTERM));

    const QString log = run.zarvexd->log();
    const int accepted = acceptedCount(run.texts);
    const qint64 missed = missedAtEnd(log, QStringLiteral("log"));
    QVERIFY2(missed > 0, qPrintable(log));
    QCOMPARE(logBlocks(logFile) + missed, qint64(accepted));
    QVERIFY2(log.contains(QRegularExpression(QStringLiteral("ERROR log failing: [^\\n]*Zarvex\\.txt: File too large"))),
             qPrintable(log));
    // No record was left half written: the file is whole blocks, each ending with its line end.
    QFile file(logFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.startsWith("= "));
    QVERIFY(text.endsWith("\r\n"));
    QCOMPARE(int(text.count("\r\n= ")) + 1, logBlocks(logFile));
    qInfo().noquote() << "zarvexd said:\n" + log.split(QLatin1Char('\n')).filter(QStringLiteral(" log ")).join(QLatin1Char('\n'));
}

void TstZarvexdFaults::storeReplacedByAFolder() {
    Run run;
    QString why;
    QVERIFY2(run.start(50, {}, &why), qPrintable(why));
    QSignalSpy finished(run.server.get(), &cardsim::CardServer::replayFinished);
    QVERIFY(run.zarvexd->start());
    const QString store = run.sandbox.filePath(QStringLiteral("Zarvex.db"));
    const QString aside = store + QStringLiteral(".aside");
    QVERIFY2(e2e::Station::waitUntil([&] { return storeRows(store) >= 20; }, kWaitMs), qPrintable(run.zarvexd->log()));
    QVERIFY(QFile::rename(store, aside));
    QVERIFY(QDir().mkdir(store));
    QVERIFY2(run.zarvexd->waitForLog(QStringLiteral("store failing: ") + store), qPrintable(run.zarvexd->log()));
    QVERIFY(finished.count() > 0 || finished.wait(kWaitMs));
    const int accepted = acceptedCount(run.texts);
    QVERIFY2(e2e::Station::waitUntil(
                 [&] { return logBlocks(run.sandbox.filePath(QStringLiteral("Zarvex.txt"))) >= accepted; }, kWaitMs),
             qPrintable(run.zarvexd->log()));
    QVERIFY(run.zarvexd->stopWith(SIGTERM));

    const QString log = run.zarvexd->log();
    const qint64 missed = missedAtEnd(log, QStringLiteral("store"));
    QVERIFY2(missed > 0, qPrintable(log));
    QCOMPARE(storeRows(aside), accepted - int(missed));
    QCOMPARE(log.count(QStringLiteral("store failing: ")), 1);
    QVERIFY(QFileInfo(store).isDir());
    qInfo().noquote() << "zarvexd said:\n" + log.split(QLatin1Char('\n')).filter(QStringLiteral("store ")).join(QLatin1Char('\n'));
}

QTEST_GUILESS_MAIN(TstZarvexdFaults)
#include "tst_zarvexd_faults.moc"
