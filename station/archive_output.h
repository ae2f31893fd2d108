#pragma once
// ArchiveOutput: the archive as one more output of the station. It opens the archive from its
// settings, hands it every accepted record (and counts every rejected text), turns the writer
// thread's events into signals on the station's thread, and sends each alert hit on to the alert
// outputs: MQTT (<FeedMqttTopic>/alerts, while the feed publishes by MQTT) and the webhook
// (AlertWebhookUrl). Failures of the archive, the alert topic and the webhook go through
// OutputHealth.
//
// The web server reads the archive through archive() (its queries may run on any thread) and
// follows the live stream through the two signals.

#include "acars/message_processor.h"
#include "archive/archive.h"
#include "archive/archive_settings.h"
#include "feed/feed_settings.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace feed {
class MqttOutput;
}

namespace station {

class AlertWebhook;
class OutputHealth;

// What the station knows of itself that goes with every message.
struct ArchiveStation {
    QString stationId;         // FeedStationId
    quint64 frequencyHz = 0;   // FeedFrequency
};

class ArchiveOutput final : public QObject {
    Q_OBJECT

public:
    explicit ArchiveOutput(OutputHealth& health, QObject* parent = nullptr);
    ~ArchiveOutput() override;

    // Opens the archive; false, with the reason, when it cannot (the station runs on, and every
    // message is counted as missed by the archive). `options` beyond the settings (clock,
    // maintenance) are for tests and benchmarks.
    bool start(const archive::ArchiveSettings& settings, const ArchiveStation& station, QString* error,
               archive::ArchiveOptions options = {});
    // Publishes alert hits on <topic>/alerts of this broker from now on.
    void startAlertMqtt(const feed::MqttSettings& settings);
    // Writes what is queued, tells what is left to tell, and closes.
    void stop();

    // One handled text: an accepted record is archived, a rejected one counted.
    void archiveRecord(const acars::MessageRecord& record, const QString& Channel, bool Error,
                       std::optional<double> level);

    // The open archive, or nullptr while it is off.
    [[nodiscard]] archive::Archive* archive() { return m_archive.get(); }
    [[nodiscard]] QString fileName() const { return m_fileName; }
    [[nodiscard]] AlertWebhook* webhook() { return m_webhook; }

    // Delivers what the writer thread has told so far (the signals, the health counts) now
    // rather than at the next turn of the event loop.
    void deliverEvents();

signals:
    // One archived message: json is archive::formatMessageJson (the feed's object plus "id").
    void messageArchived(qint64 id, const QByteArray& json);
    // One alert hit: json is archive::formatHitJson (the hit with its term and message).
    void alertHit(qint64 hitId, qint64 messageId, const QByteArray& json);

private:
    class Listener;
    struct Archived {
        std::int64_t id;
        std::string json;
    };
    struct Failed {
        std::string reason;
        std::uint64_t count;
    };
    struct Recovered {};
    using Event = std::variant<Archived, archive::AlertHit, Failed, Recovered>;
    void queueEvent(Event event);

    OutputHealth& m_health;
    std::unique_ptr<Listener> m_listener;
    std::unique_ptr<archive::Archive> m_archive;
    QString m_fileName;
    bool m_down = false;
    std::string m_stationId; // UTF-8
    quint64 m_frequencyHz = 0;
    AlertWebhook* m_webhook = nullptr;
    std::unique_ptr<feed::MqttOutput> m_alertMqtt;

    std::mutex m_eventMutex;
    std::vector<Event> m_events;
};

} // namespace station
