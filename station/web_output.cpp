#include "station/web_output.h"

#include "station/archive_output.h"
#include "station/card_text.h"
#include "web/web_settings.h"

#include <QDateTime>
#include <QSettings>

namespace station {

namespace {
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
}

WebOutput::WebOutput(OutputHealth& health, ArchiveOutput& archive, QObject* parent)
    : QObject(parent), m_health(health), m_archive(archive), m_server(this) {
    m_server.setStation(this);
    m_server.setArchiveSource([this] { return m_archive.archive(); });
    connect(&m_archive, &ArchiveOutput::messageArchived, this,
            [this](qint64 /*id*/, const QByteArray& json) { m_server.publishMessage(json); });
    connect(&m_archive, &ArchiveOutput::alertHit, this,
            [this](qint64 /*hitId*/, qint64 /*messageId*/, const QByteArray& json) { m_server.publishHit(json); });
    connect(&m_health, &OutputHealth::spellStarted, this,
            [this](Output output, const QString& where, const QString& reason, bool /*atOpen*/) {
                m_spells[static_cast<std::size_t>(output)] = Spell{where, reason};
            });
}

WebOutput::~WebOutput() {
    stop();
}

QString WebOutput::start(QSettings& key, QString* url, QStringList* notes) {
    const web::WebSettings settings = web::readWebSettings(key);
    *notes = settings.notes;
    if (!settings.enabled && settings.errors.isEmpty()) {
        return {};
    }
    QString why;
    if (m_server.start(settings, &why)) {
        *url = m_server.url();
        return {};
    }
    m_down = true;
    m_health.down(Output::Web, settings.enabled ? settings.url() : QString::fromLatin1(web::kListenSetting), why);
    return why;
}

void WebOutput::stop() {
    m_server.stop();
}

void WebOutput::countRecord(const acars::MessageRecord& record) {
    if (!record.accepted()) {
        m_server.metrics().countRejected();
        return;
    }
    m_server.metrics().countMessage(fromCardText(record.message.Label));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now / kDayMs != m_day) {
        m_day = now / kDayMs;
        m_today = 0;
    }
    ++m_today;
    m_lastMessageMs = now;
    if (m_down) {
        m_health.missed(Output::Web);
    }
}

web::StationStatus WebOutput::status() const {
    web::StationStatus status;
    status.cardConnected = m_cardConnected;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    status.messagesToday = now / kDayMs == m_day ? m_today : 0;
    status.lastMessageMs = m_lastMessageMs;
    for (std::size_t i = 0; i < kOutputCount; ++i) {
        const auto output = static_cast<Output>(i);
        web::OutputStatus entry;
        entry.name = outputName(output);
        entry.failing = m_health.failing(output);
        if (entry.failing) {
            entry.where = m_spells[i].where;
            entry.reason = m_spells[i].reason;
        }
        entry.delivered = m_health.deliveredTotal(output);
        entry.missedTotal = m_health.missedTotal(output);
        entry.missedInSpell = m_health.missedInSpell(output);
        status.outputs.push_back(entry);
    }
    return status;
}

} // namespace station
