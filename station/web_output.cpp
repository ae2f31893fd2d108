/*
 * Connects the station to its web server. The constructor routes the archive's archived messages
 * and alert hits into publish, which hands them to the server thread's live stream and reports
 * each delivery or backlog to the health channel. It also routes the health channel's spell
 * signals into updateStatus. start reads the web settings and either starts the server or marks
 * the web output down, and countRecord tallies each handled text into the day's count.
 * updateStatus copies the station's state into m_status under m_statusMutex, and status() copies
 * it out again, so the two threads share only that snapshot.
 */
#include "station/web_output.h"

#include "station/archive_output.h"
#include "station/card_text.h"
#include "web/web_settings.h"

#include <QDateTime>
#include <QSettings>

namespace station {

namespace {
// Milliseconds in a day. now / kDayMs is the number of whole days since 1970, so 86 400 000 ms
// gives day 1.
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
constexpr int kRefreshMs = 1000;
} // namespace

WebOutput::WebOutput(OutputHealth& health, ArchiveOutput& archive, QObject* parent)
    : QObject(parent), m_health(health), m_archive(archive) {
    // Archived messages and alert hits both go through publish, and the flag picks the server
    // queue that takes them.
    connect(&m_archive, &ArchiveOutput::messageArchived, this,
            [this](qint64 /*id*/, const QByteArray& json) { publish(json, false); });
    connect(&m_archive, &ArchiveOutput::alertHit, this,
            [this](qint64 /*hitId*/, qint64 /*messageId*/, const QByteArray& json) { publish(json, true); });
    connect(&m_health, &OutputHealth::spellStarted, this,
            [this](Output output, const QString& where, const QString& reason, bool /*atOpen*/) {
                // The place and reason are kept per output, indexed by the enum's value.
                // updateStatus shows them only while the health channel still reports that output
                // failing, so an entry left here after its spell ends is never shown.
                m_spells[static_cast<std::size_t>(output)] = Spell{where, reason};
                updateStatus();
            });
    // A spell's end carries nothing to keep. Recomputing the snapshot clears where and reason
    // because failing has turned false.
    connect(&m_health, &OutputHealth::spellEnded, this, [this] { updateStatus(); });
    m_refresh.setInterval(kRefreshMs);
    // The timer runs only between a successful start and stop.
    connect(&m_refresh, &QTimer::timeout, this, &WebOutput::updateStatus);
}

WebOutput::~WebOutput() {
    // m_status and m_statusMutex are declared after m_server, so they are destroyed before it.
    // Stopping the server in the body keeps it from reading a destroyed snapshot through status().
    stop();
}

QString WebOutput::start(QSettings& key, QString* url, QStringList* notes, QStringList* problems) {
    const web::WebSettings settings = web::readWebSettings(key);
    *notes = settings.notes;
    *problems << settings.problems;
    // Only disabled settings without errors end here. Disabled settings with errors go on to the
    // start attempt, and if that fails, the spell's place is the listen setting's name rather than
    // a URL.
    if (!settings.enabled && settings.errors.isEmpty()) {
        return {};
    }
    // The snapshot is filled before the server can answer its first status request.
    updateStatus();
    QString why;
    if (m_server.start(settings, m_archive.archive(), this, &why)) {
        *url = m_server.url();
        m_refresh.start();
        return {};
    }
    // m_down is set only here. From now on every accepted record counts as a miss of the web
    // output in countRecord.
    m_down = true;
    m_health.down(Output::Web, settings.enabled ? settings.url() : QString::fromLatin1(web::kListenSetting), why);
    return why;
}

void WebOutput::stop() {
    m_refresh.stop();
    m_server.stop();
}

void WebOutput::publish(const QByteArray& json, bool hit) {
    // While the server is down nothing is counted here, because countRecord counts the miss. Each
    // message is counted once.
    if (!m_server.isRunning()) {
        return;
    }
    const bool taken = hit ? m_server.publishHit(json) : m_server.publishMessage(json);
    // A hit is published but counts nothing, whether it was taken or not.
    if (hit) {
        return; // a hit goes with its message, which is what the web output counts
    }
    if (taken) {
        m_health.delivered(Output::Web);
    } else {
        // The reason shows the byte bound in MiB by integer division, so a bound below 1 MiB would
        // show as 0.
        m_health.failed(
            Output::Web, m_server.url(),
            QStringLiteral("the web server's thread is too far behind the station (%1 live frames "
                           "or %2 MiB waiting); the live stream drops messages until it catches up")
                .arg(web::WebServerThread::kMaxQueuedFrames)
                .arg(web::WebServerThread::kMaxQueuedBytes / (1024 * 1024)));
    }
}

void WebOutput::countRecord(const acars::MessageRecord& record) {
    // A rejected text only raises the server's rejected count. It does not add to the day, does
    // not move the last-message time and is not counted as missed.
    if (!record.accepted()) {
        m_server.countRejected();
        return;
    }
    m_server.countMessage(fromCardText(record.message.Label));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The day changes only here. m_day starts at -1, so the first accepted message always starts a
    // day. At 86 400 000 ms the day becomes 1, m_today is reset to 0, and this message then counts
    // as the day's first.
    if (now / kDayMs != m_day) {
        m_day = now / kDayMs;
        m_today = 0;
    }
    ++m_today;
    m_lastMessageMs = now;
    if (m_down) {
        m_health.missed(Output::Web);
    }
    // Updating per record brings the day count and the last-message time to the status page at
    // once, not at the next timer tick.
    updateStatus();
}

void WebOutput::setCardConnected(bool connected) {
    m_cardConnected = connected;
    updateStatus();
}

void WebOutput::updateStatus() {
    // The whole copy runs under the lock, so status() never sees a half-updated snapshot.
    const std::lock_guard lock(m_statusMutex);
    m_status.cardConnected = m_cardConnected;
    m_status.messagesToday = m_today;
    m_status.lastMessageMs = m_lastMessageMs;
    // The count's day travels with it, so status() can zero a count left from a day that has had
    // no message since.
    m_statusDay = m_day;
    // After the first call the size is already right, and the names filled then are kept.
    m_status.outputs.resize(kOutputCount);
    for (std::size_t i = 0; i < kOutputCount; ++i) {
        const auto output = static_cast<Output>(i);
        web::OutputStatus& entry = m_status.outputs[i];
        if (entry.name.isEmpty()) {
            entry.name = outputName(output);
        }
        entry.failing = m_health.failing(output);
        entry.where = entry.failing ? m_spells[i].where : QString();
        entry.reason = entry.failing ? m_spells[i].reason : QString();
        entry.delivered = m_health.deliveredTotal(output);
        entry.missedTotal = m_health.missedTotal(output);
        entry.missedInSpell = m_health.missedInSpell(output);
    }
}

web::StationStatus WebOutput::status() const {
    const std::lock_guard lock(m_statusMutex);
    web::StationStatus status = m_status;
    // If the day has turned with no message since, the stored count belongs to a past day: a
    // snapshot of day 19000 read on day 19001 reports 0.
    if (QDateTime::currentMSecsSinceEpoch() / kDayMs != m_statusDay) {
        status.messagesToday = 0;
    }
    return status;
}

} // namespace station
