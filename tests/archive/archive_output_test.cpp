// The archive as an output of the station: records of the message core archived with every
// field (converted once from the card's Latin-1), rejected texts counted, positions of decoded
// reports kept; a damaged file and a file locked by another program reported through the health
// channel while the station goes on; closing bounded in time, what it could not write counted; alert hits posted to the webhook, a failing webhook
// reported after its retries.
#include "acars/message_processor.h"
#include "acars/null_outputs.h"
#include "archive/archive_db.h"
#include "station/alert_webhook.h"
#include "station/archive_output.h"
#include "station/output_health.h"
#include "store/reference/reference_data.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// Lets QSignalSpy hold the Output argument of the health signals and value<station::Output>() read
// it back; initTestCase registers the type before any spy is made.
Q_DECLARE_METATYPE(station::Output)

namespace {

// Every record built here carries this same reception time, so the timestamps in the expected JSON
// and the statistics windows are fixed.
const acars::ReceptionTime kTime{2026, 12, 16, 8, 12, 30, 250};

// The message core's record of one card text, as the station builds it.
acars::MessageRecord recordOf(const QByteArray& text, bool extended = true) {
    // Runs the card text through the message core as the station does, with NullOutputs and a
    // fixed clock, so only the returned record carries the result. It reads the reference tables,
    // which initTestCase fills, so it must not be called before that slot.
    acars::WindowState state;
    state.ExtendedDecoding = extended;
    acars::NullOutputs outputs;
    acars::FixedClock clock(kTime);
    acars::AcarsContext context = outputs.contextFor(store::referenceTables(), state, clock);
    return acars::HandleCardText(context, std::string_view(text.constData(), std::size_t(text.size())));
}

// A one-shot HTTP server on 127.0.0.1 that answers every request with `status` and keeps the
// bodies it received.
class HttpSink : public QObject {
public:
    // Listening on port 0 lets the system pick a free port, which url() reads back. The loop takes
    // every pending connection, since one newConnection signal may stand for several.
    explicit HttpSink(int status) : m_status(status) {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/hook").arg(m_server.serverPort())); }
    QList<QByteArray> bodies;
    int requests = 0;

private:
    // Collects bytes per socket until the headers and the whole body have arrived, counts the
    // request, then removes it from the buffer so a further request on the same connection is
    // parsed from its start.
    void read(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        // Searched in a lowercased copy so any case of the header name matches; the offsets still
        // fit the original because lowercasing ASCII keeps the length.
        const qsizetype lengthAt = buffer.toLower().indexOf("content-length:");
        // 15 is the length of "content-length:". For "Content-Length: 42\r\n" the slice runs from
        // after the colon to the carriage return, " 42", which trims to 42; without the header the
        // body length is 0.
        const int length = lengthAt < 0 ? 0 : buffer.mid(lengthAt + 15, buffer.indexOf('\r', lengthAt) - lengthAt - 15).trimmed().toInt();
        // The body starts 4 bytes after the blank line is found; nothing is counted until all of
        // its bytes are there.
        if (buffer.size() < end + 4 + length) {
            return;
        }
        ++requests;
        bodies << buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        // Answers with the chosen status and an empty body, so the client learns success or
        // failure from the status alone.
        socket->write("HTTP/1.1 " + QByteArray::number(m_status) + " X\r\nContent-Length: 0\r\n\r\n");
    }
    QTcpServer m_server;
    int m_status;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace

class ArchiveOutputTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all slots, so the metatype and the reference tables are in place before the
    // first spy or record.
    void initTestCase() {
        qRegisterMetaType<station::Output>();
        store::FillReferenceTables(store::referenceTables());
    }
    void archivesRecordsWithEveryField();
    void aDamagedFileIsReportedAndTheStationGoesOn();
    void aLockedFileIsOneSpellWithWhatItMissed();
    void stoppingIsBoundedAndCountsWhatWasNotWritten();
    void alertHitsArePostedToTheWebhook();
    void aFailingWebhookIsReportedAfterItsRetries();

private:
    // Only the file name is set; every other setting keeps its default.
    archive::ArchiveSettings settingsIn(const QTemporaryDir& dir, const QString& name = QStringLiteral("a.db")) {
        archive::ArchiveSettings settings;
        settings.fileName = dir.filePath(name);
        return settings;
    }
};

// Three texts: a valid one holding a Latin-1 byte, one the core rejects, and a position report;
// only the first and third are archived.
void ArchiveOutputTest::archivesRecordsWithEveryField() {
    QTemporaryDir dir;
    station::OutputHealth health;
    station::ArchiveOutput output(health);
    QString error;
    // The station id and frequency passed here appear in each archived JSON, the frequency in MHz
    // with three decimals.
    QVERIFY2(output.start(settingsIn(dir), {QStringLiteral("ZRV-1"), 131550000}, &error), qPrintable(error));
    QSignalSpy archived(&output, &station::ArchiveOutput::messageArchived);

    output.archiveRecord(recordOf("M=2 ADDR=.G-ZRVB TA=\x15 ML=_\x7f B=4 MSN=F37B FID=QV0417\r\ncaf\xe9"),
                         QStringLiteral("3"), true, -12.5);
    output.archiveRecord(recordOf("not a message"), QStringLiteral("3"), false, std::nullopt);
    output.archiveRecord(
        recordOf("M=2 ADDR=.N842UA TA=A ML=H1 B=2 MSN=M09A FID=UA0123\r\n"
                 "#M1BPOSN43312W123174,EASON,215754,370,EBINY,220601,ELENN,M48,02216,185/TS215754,092122"),
        QStringLiteral("1"), false, std::nullopt);
    // drain waits for the writer, and deliverEvents passes its queued events on to the signals, so
    // the spy can be read without running an event loop.
    output.archive()->drain();
    output.deliverEvents();
    QCOMPARE(archived.count(), 2);
    // messageArchived carries the id first and the JSON second.
    const QByteArray first = archived.at(0).at(1).toByteArray();
    const qint64 id = archived.at(0).at(0).toLongLong();
    // The Latin-1 byte of the text arrives as its two UTF-8 bytes; error is 1 because true was
    // passed, and channel and level come from the other arguments.
    QVERIFY2(first.startsWith("{\"id\":" + QByteArray::number(id) + ",\"timestamp\":1797408750.250,\"station_id\":\"ZRV-1\","
                              "\"channel\":3,\"freq\":131.550,\"level\":-12.5,\"error\":1,\"mode\":\"2\",\"label\":\"_d\","
                              "\"block_id\":\"4\",\"ack\":false,\"tail\":\"G-ZRVB\",\"flight\":\"QV0417\",\"msgno\":\"F37B\","
                              "\"text\":\"caf\xc3\xa9\""),
             first.constData());

    // Only the position report yields a position; the bounds run from zero far into the future.
    const auto positions = std::get<std::vector<archive::PositionReport>>(
        output.archive()->positions({0, 4102444800000, {}, 100}));
    QCOMPARE(positions.size(), std::size_t(1));
    QCOMPARE(positions[0].tail, std::string("N842UA"));
    QCOMPARE(positions[0].position.altitudeFeet, std::optional<int>(37000));
    // Latitude is a double, so it is checked within a tolerance.
    QVERIFY(std::abs(positions[0].position.latitude - 43.52) < 0.01);
    const QByteArray second = archived.at(1).at(1).toByteArray();
    QVERIFY2(second.contains("\"sublabel\":\"M1\"") && second.contains("\"decoded\":{"), second.constData());

    archive::StatsQuery stats;
    // A one-hour window from this start holds all three records: two accepted and the text that
    // was not a message counted as rejected.
    stats.fromMs = 1797408000000;
    stats.toMs = stats.fromMs + 3600000;
    const auto rows = std::get<archive::Stats>(output.archive()->stats(stats)).rows;
    QCOMPARE(rows.size(), std::size_t(1));
    QCOMPARE(rows[0].accepted, std::int64_t(2));
    QCOMPARE(rows[0].rejected, std::int64_t(1));
    QVERIFY(!health.failing(station::Output::Archive));
}

void ArchiveOutputTest::aDamagedFileIsReportedAndTheStationGoesOn() {
    QTemporaryDir dir;
    QFile junk(dir.filePath(QStringLiteral("a.db")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // The 16 bytes of the SQLite header followed by 4080 bytes of 0xff make a 4096-byte file that
    // starts like a database but cannot be read as one.
    junk.write(QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\xff'));
    junk.close();
    station::OutputHealth health;
    QSignalSpy started(&health, &station::OutputHealth::spellStarted);
    station::ArchiveOutput output(health);
    QString error;
    // start fails, leaves no archive, and reports one spell for the archive naming the file.
    QVERIFY(!output.start(settingsIn(dir), {}, &error));
    QVERIFY(output.archive() == nullptr);
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.at(0).at(0).value<station::Output>(), station::Output::Archive);
    QCOMPARE(started.at(0).at(1).toString(), junk.fileName());
    QVERIFY2(started.at(0).at(2).toString().contains(QStringLiteral("a.db")), qPrintable(error));
    QCOMPARE(started.at(0).at(3).toBool(), true);
    // With no archive, each record that would have been stored counts as missed, 3 in all, while
    // the rejected text is not counted.
    for (int i = 0; i < 3; ++i) {
        output.archiveRecord(recordOf("M=2 ADDR=.G-ZRVB TA=A ML=H1 B=4\r\nx"), QStringLiteral("1"), false, {});
    }
    output.archiveRecord(recordOf("rejected"), QStringLiteral("1"), false, {});
    QCOMPARE(health.missedTotal(station::Output::Archive), quint64(3));
    // The file is left as it was.
    QVERIFY(junk.open(QIODevice::ReadOnly));
    // The failed open neither truncated nor rewrote the file.
    QCOMPARE(junk.size(), qint64(4096));
}

void ArchiveOutputTest::aLockedFileIsOneSpellWithWhatItMissed() {
    QTemporaryDir dir;
    station::OutputHealth health;
    QSignalSpy started(&health, &station::OutputHealth::spellStarted);
    QSignalSpy ended(&health, &station::OutputHealth::spellEnded);
    station::ArchiveOutput output(health);
    archive::ArchiveOptions options;
    // A 50 ms busy timeout lets each blocked write give up quickly instead of waiting on the lock.
    options.busyTimeout = std::chrono::milliseconds(50);
    QString error;
    QVERIFY2(output.start(settingsIn(dir), {}, &error, options), qPrintable(error));
    const auto record = recordOf("M=2 ADDR=.G-ZRVB TA=A ML=H1 B=4\r\nx");
    {
        // Another program holds the file's write lock.
        store::sqlite::Connection other(dir.filePath(QStringLiteral("a.db")).toStdString(),
                                        store::sqlite::OpenMode::ExistingOnly);
        // An exclusive transaction on a second connection holds the write lock until the ROLLBACK
        // below.
        other.execute("BEGIN EXCLUSIVE", "lock the file");
        for (int i = 0; i < 3; ++i) {
            output.archiveRecord(record, QStringLiteral("1"), false, {});
            // Draining after each record makes three separate failed writes, which still form a
            // single spell.
            output.archive()->drain(); // one batch each
        }
        output.deliverEvents();
        other.execute("ROLLBACK", "unlock the file");
    }
    QCOMPARE(started.count(), 1);
    // The fourth spell argument is false here, where the damaged file gave true.
    QCOMPARE(started.at(0).at(3).toBool(), false);
    QVERIFY2(started.at(0).at(2).toString().contains(QStringLiteral("locked")), qPrintable(started.at(0).at(2).toString()));
    QCOMPARE(ended.count(), 0);
    // The first write after the lock is released ends the spell and reports the 3 records it
    // missed; those are not written later, so the archive holds only this one.
    output.archiveRecord(record, QStringLiteral("1"), false, {});
    output.archive()->drain();
    output.deliverEvents();
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0).at(2).toULongLong(), quint64(3));
    QCOMPARE(ended.at(0).at(3).toBool(), true);
    QCOMPARE(output.archive()->counts().messages, std::int64_t(1));
}

void ArchiveOutputTest::stoppingIsBoundedAndCountsWhatWasNotWritten() {
    QTemporaryDir dir;
    station::OutputHealth health;
    QSignalSpy started(&health, &station::OutputHealth::spellStarted);
    station::ArchiveOutput output(health);
    archive::ArchiveOptions options;
    // A write would wait a minute for the lock; closing may take half a second.
    options.busyTimeout = std::chrono::minutes(1);
    options.stopLimit = std::chrono::milliseconds(500);
    QString error;
    QVERIFY2(output.start(settingsIn(dir), {}, &error, options), qPrintable(error));
    store::sqlite::Connection other(dir.filePath(QStringLiteral("a.db")).toStdString(),
                                    store::sqlite::OpenMode::ExistingOnly);
    other.execute("BEGIN EXCLUSIVE", "lock the file");
    // 5000 records queue behind the lock before stop is called.
    constexpr int kRecords = 5000;
    const auto record = recordOf("M=2 ADDR=.G-ZRVB TA=A ML=H1 B=4\r\nx");
    for (int i = 0; i < kRecords; ++i) {
        output.archiveRecord(record, QStringLiteral("1"), false, {});
    }
    QElapsedTimer stopping;
    stopping.start();
    output.stop();
    // Far below the minute a waiting write would have taken.
    QVERIFY2(stopping.elapsed() < 30000, qPrintable(QString::number(stopping.elapsed())));
    // The lock is released only after stop has returned.
    other.execute("ROLLBACK", "unlock the file");
    // Every one of the 5000 queued records is counted as missed, and a single spell covers them
    // all.
    QCOMPARE(health.missedTotal(station::Output::Archive), quint64(kRecords));
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.at(0).at(0).value<station::Output>(), station::Output::Archive);
}

void ArchiveOutputTest::alertHitsArePostedToTheWebhook() {
    QTemporaryDir dir;
    // The sink answers 200, so the first post succeeds.
    HttpSink sink(200);
    station::OutputHealth health;
    station::ArchiveOutput output(health);
    archive::ArchiveSettings settings = settingsIn(dir);
    settings.webhook = sink.url();
    QString error;
    QVERIFY2(output.start(settings, {}, &error), qPrintable(error));
    QSignalSpy hits(&output, &station::ArchiveOutput::alertHit);
    // A text term matched regardless of case: "mayday" hits "MAYDAY MAYDAY" but not "all well".
    QVERIFY(std::holds_alternative<archive::AlertTerm>(
        output.archive()->addAlertTerm({0, archive::AlertField::Text, "mayday", false})));
    output.archiveRecord(recordOf("M=2 ADDR=.G-ZRVB TA=A ML=H1 B=4\r\nMAYDAY MAYDAY"), QStringLiteral("1"), false, {});
    output.archiveRecord(recordOf("M=2 ADDR=.G-ZRVB TA=A ML=H1 B=4\r\nall well"), QStringLiteral("1"), false, {});
    output.archive()->drain();
    // QTRY_COMPARE runs the event loop until the count matches or its timeout passes, since the
    // hit and the post arrive through the event loop.
    QTRY_COMPARE(hits.count(), 1);
    // alertHit carries the message id second and the hit's JSON third.
    QVERIFY(hits.at(0).at(2).toByteArray().contains("\"value\":\"mayday\""));
    QTRY_COMPARE(sink.requests, 1);
    QVERIFY2(sink.bodies.at(0).contains("\"text\":\"MAYDAY MAYDAY\""), sink.bodies.at(0).constData());
    // The posted body is the message JSON, starting with the id of the message that raised the
    // hit.
    QVERIFY(sink.bodies.at(0).startsWith("{\"id\":" + QByteArray::number(hits.at(0).at(1).toLongLong())));
    QVERIFY(!health.failing(station::Output::Webhook));
}

void ArchiveOutputTest::aFailingWebhookIsReportedAfterItsRetries() {
    QTemporaryDir dir;
    // Every answer is 500, so each try fails.
    HttpSink sink(500);
    station::OutputHealth health;
    QSignalSpy started(&health, &station::OutputHealth::spellStarted);
    station::ArchiveOutput output(health);
    archive::ArchiveSettings settings = settingsIn(dir);
    settings.webhook = sink.url();
    QString error;
    QVERIFY2(output.start(settings, {}, &error), qPrintable(error));
    // Shrinks the retry delays so all tries finish within the QTRY timeout.
    output.webhook()->setRetryDelayScale(0.001);
    QVERIFY(std::holds_alternative<archive::AlertTerm>(
        output.archive()->addAlertTerm({0, archive::AlertField::Label, "H1", false})));
    output.archiveRecord(recordOf("M=2 ADDR=.G-ZRVB TA=A ML=H1 B=4\r\nx"), QStringLiteral("1"), false, {});
    output.archive()->drain();
    // The webhook spell starts only once the last try has failed.
    QTRY_COMPARE(started.count(), 1);
    QCOMPARE(started.at(0).at(0).value<station::Output>(), station::Output::Webhook);
    QVERIFY2(started.at(0).at(2).toString().contains(QStringLiteral("4 tries")), qPrintable(started.at(0).at(2).toString()));
    // One first try plus one per retry delay; together with the message naming 4 tries, that means
    // three delays in kRetryDelaysMs.
    QCOMPARE(sink.requests, int(station::AlertWebhook::kRetryDelaysMs.size()) + 1);
    // The undelivered hit counts as one missed webhook post.
    QCOMPARE(health.missedTotal(station::Output::Webhook), quint64(1));
}

QTEST_GUILESS_MAIN(ArchiveOutputTest)
#include "archive_output_test.moc"
