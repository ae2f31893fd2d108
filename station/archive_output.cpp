/*
 * Feeds the archive from the station's thread and carries the archive writer's callbacks back to
 * that thread. archiveRecord turns each accepted record into an archive::Message and appends it,
 * and only counts a rejected one. The Listener runs on the writer thread and pushes variant events
 * into a mutex-guarded vector. The event that lands in an empty vector queues one deliverEvents
 * call on this object's thread, which drains the whole batch into the two signals, the alert
 * outputs and OutputHealth. stop() drains after the archive is gone, so events raised while it
 * finished writing are delivered as well.
 */
#include "station/archive_output.h"

#include "acars/extended_decoding.h"
#include "acars/text_utils.h"
#include "feed/json_message.h"
#include "feed/mqtt_output.h"
#include "station/alert_webhook.h"
#include "station/output_health.h"

#include <QDateTime>
#include <QFileInfo>

namespace station {

// Called on the archive's writer thread: queues the event for the station's thread.
class ArchiveOutput::Listener final : public archive::ArchiveListener {
public:
    // The archive only gets a raw pointer to this listener; stop() in the destructor destroys the
    // archive before m_listener is destroyed.
    explicit Listener(ArchiveOutput& owner) : m_owner(owner) {}
    void messageArchived(const archive::StoredMessage& stored, std::string json) override {
        m_owner.queueEvent(Archived{stored.id, std::move(json)});
    }
    void alertHit(const archive::AlertHit& hit) override { m_owner.queueEvent(hit); }
    void writeFailed(const std::string& reason, std::uint64_t count) override {
        m_owner.queueEvent(Failed{reason, count});
    }
    void writeRecovered() override { m_owner.queueEvent(Recovered{}); }

private:
    ArchiveOutput& m_owner;
};

namespace {

std::optional<int> channelNumber(const QString& channel) {
    bool ok = false;
    const uint value = channel.toUInt(&ok, 10);
    // Only decimal channels of at most five characters within 0–65535 pass: "131" gives 131,
    // "70000" and "000001" give nullopt.
    if (!ok || value > 65535 || channel.size() > 5) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// "hhmm", as the feed writes a time of day.
std::string hhmm(const acars::TimeOfDay& time) {
    std::string text;
    // Two digits each, so 9:05 becomes "0905".
    acars::text::appendDecimal(text, static_cast<std::uint64_t>(time.hour), 2);
    acars::text::appendDecimal(text, static_cast<std::uint64_t>(time.minute), 2);
    return text;
}

std::string utf8(std::string_view latin1) {
    return acars::latin1ToUtf8(latin1);
}

} // namespace

ArchiveOutput::ArchiveOutput(OutputHealth& health, QObject* parent)
    : QObject(parent), m_health(health), m_listener(std::make_unique<Listener>(*this)) {}

ArchiveOutput::~ArchiveOutput() {
    stop();
}

bool ArchiveOutput::start(const archive::ArchiveSettings& settings, const ArchiveStation& station, QString* error,
                          archive::ArchiveOptions options) {
    // Stopping first means a second start closes the earlier archive, webhook and alert MQTT and
    // clears m_down; the station's id and frequency are taken even when the archive stays off.
    stop();
    m_stationId = station.stationId.toStdString();
    m_frequencyHz = station.frequencyHz;
    // A disabled archive leaves m_down false and `error` untouched, so archiveRecord then ignores
    // records instead of counting them as missed.
    if (!settings.enabled()) {
        return false;
    }
    m_fileName = QFileInfo(settings.fileName).absoluteFilePath();
    options.fileName = QFile::encodeName(m_fileName).toStdString();
    options.retention.archiveDays = settings.archiveDays;
    options.retention.alertKeepDays = settings.alertKeepDays;
    try {
        m_archive = std::make_unique<archive::Archive>(std::move(options), m_listener.get());
    } catch (const std::exception& failure) {
        const QString why = QString::fromLocal8Bit(failure.what());
        if (error != nullptr) {
            *error = why;
        }
        // From here on each accepted record counts as missed by the archive; rejected texts are
        // not counted.
        m_down = true;
        m_health.down(Output::Archive, m_fileName, why);
        return false;
    }
    if (!settings.webhook.isEmpty()) {
        // Parented to this, but stop() deletes it explicitly, so a restart never leaves two
        // webhooks.
        m_webhook = new AlertWebhook(settings.webhook, m_health, this);
    }
    return true;
}

void ArchiveOutput::startAlertMqtt(const feed::MqttSettings& settings) {
    feed::MqttSettings alerts = settings;
    // A feed topic "acars" publishes alerts on "acars/alerts".
    alerts.topic += QStringLiteral("/alerts");
    m_alertMqtt = std::make_unique<feed::MqttOutput>(alerts);
    connect(m_alertMqtt.get(), &feed::MqttOutput::spellStarted, this,
            [this](const QString& where, const QString& reason) {
                m_health.spellReported(Output::AlertMqtt, where, reason);
            });
    connect(m_alertMqtt.get(), &feed::MqttOutput::spellEnded, this,
            [this](const QString& /*where*/, quint64 missed, bool recovered) {
                m_health.spellEndReported(Output::AlertMqtt, missed, recovered);
            });
    QString why;
    if (!m_alertMqtt->start(&why)) {
        m_health.down(Output::AlertMqtt, m_alertMqtt->where(), why);
        // When the broker cannot start, alert hits still reach the webhook and the alertHit
        // signal.
        m_alertMqtt.reset();
    }
}

void ArchiveOutput::stop() {
    m_archive.reset(); // writes what is queued
    // Runs before the webhook and alert MQTT go away, so hits raised while the archive finished
    // writing still reach them.
    deliverEvents();
    if (m_alertMqtt) {
        m_alertMqtt->stop();
        m_alertMqtt.reset();
    }
    delete m_webhook;
    m_webhook = nullptr;
    m_down = false;
}

void ArchiveOutput::archiveRecord(const acars::MessageRecord& record, const QString& Channel, bool Error,
                                  std::optional<double> level) {
    if (!m_archive) {
        if (m_down && record.accepted()) {
            m_health.missed(Output::Archive);
        }
        return;
    }
    // A record whose time cannot be converted is stamped with the current wall-clock time.
    const std::int64_t timeMs =
        feed::epochMilliseconds(record.time).value_or(QDateTime::currentMSecsSinceEpoch());
    if (!record.accepted()) {
        m_archive->countRejected(timeMs);
        return;
    }
    const acars::AcarsMessage& m = record.message;
    archive::Message message;
    message.timeMs = timeMs;
    message.stationId = m_stationId;
    message.channel = channelNumber(Channel);
    message.frequencyHz = m_frequencyHz;
    message.level = level;
    message.error = Error;
    message.mode = utf8(m.Mode);
    // The uplink acknowledgement, as the feed writes it.
    message.label = m.Label == "_ " ? std::string("_d") : utf8(m.Label);
    message.blockId = utf8(m.Bloc);
    message.ack = utf8(m.Ack);
    message.tail = utf8(feed::tailOf(m));
    message.flight = utf8(m.Flight);
    message.msgno = utf8(m.Msn);
    // The card's text as it came; the archive's writer makes the UTF-8 of one that is not all ASCII.
    message.text = m.Data;
    message.textIsLatin1 = !acars::isAscii(m.Data);
    if (!record.decodedText.empty()) {
        message.summary = utf8(record.decodedText);
    }
    if (const auto& decoded = record.extended) {
        message.decodedJson = acars::FormatDecodedJson(*decoded);
        // The station's own decoded text wins; the extended decoder's summary is used only when
        // that text is empty.
        if (message.summary.empty()) {
            message.summary = utf8(acars::FormatDecodedSummary(*decoded));
        }
        message.sublabel = utf8(decoded->sublabel);
        if (decoded->origin) {
            message.origin = utf8(decoded->origin->code);
        }
        if (decoded->destination) {
            message.destination = utf8(decoded->destination->code);
        }
        // Pairs each message field with its decoded time, so a time the decoder did not find
        // leaves its field empty.
        const std::pair<std::string*, const std::optional<acars::TimeOfDay>*> times[] = {
            {&message.eta, &decoded->eta},
            {&message.gateOut, &decoded->outTime},
            {&message.gateIn, &decoded->inTime},
            {&message.wheelsOff, &decoded->offTime},
            {&message.wheelsOn, &decoded->onTime}};
        for (const auto& [field, time] : times) {
            if (*time) {
                *field = hhmm(**time);
            }
        }
        if (decoded->position) {
            message.positions.push_back({decoded->position->latitude, decoded->position->longitude,
                                         decoded->altitudeFeet});
        }
    }
    m_archive->append(std::move(message));
}

void ArchiveOutput::queueEvent(Event event) {
    bool first = false;
    {
        const std::lock_guard lock(m_eventMutex);
        first = m_events.empty();
        m_events.push_back(std::move(event));
    }
    // Later events ride on the call already queued, since deliverEvents takes everything waiting
    // at once.
    if (first) {
        QMetaObject::invokeMethod(this, &ArchiveOutput::deliverEvents, Qt::QueuedConnection);
    }
}

void ArchiveOutput::deliverEvents() {
    std::vector<Event> events;
    {
        const std::lock_guard lock(m_eventMutex);
        // Only the swap holds the lock, so the writer thread waits briefly, and signals are
        // emitted without the non-recursive mutex held in case a slot calls deliverEvents again.
        events.swap(m_events);
    }
    for (Event& event : events) {
        if (auto* archived = std::get_if<Archived>(&event)) {
            const QByteArray json = QByteArray::fromStdString(archived->json);
            std::string().swap(archived->json); // a big text's JSON is held once from here on
            emit messageArchived(archived->id, json);
        } else if (auto* hit = std::get_if<archive::AlertHit>(&event)) {
            if (m_alertMqtt) {
                m_alertMqtt->publish(QByteArray::fromStdString(hit->messageJson));
            }
            if (m_webhook != nullptr) {
                m_webhook->post(QByteArray::fromStdString(hit->messageJson));
            }
            emit alertHit(hit->id, hit->messageId, QByteArray::fromStdString(archive::formatHitJson(*hit)));
        } else if (auto* failed = std::get_if<Failed>(&event)) {
            const QString reason = QString::fromLocal8Bit(failed->reason.data(), qsizetype(failed->reason.size()));
            // One failed() call per message the writer reports lost: a count of 3 gives three
            // calls.
            for (std::uint64_t i = 0; i < failed->count; ++i) {
                m_health.failed(Output::Archive, m_fileName, reason);
            }
        } else {
            // Recovered is the only alternative left, and it is reported to OutputHealth as a
            // delivery.
            m_health.delivered(Output::Archive);
        }
    }
}

} // namespace station
