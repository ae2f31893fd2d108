#pragma once
// ArchiveOutput: the archive as one more output of the station. It opens the archive from its
// settings, hands it every accepted record (and counts every rejected text), turns the writer
// thread's events into signals on the station's thread, and sends each alert hit on to the alert
// outputs: MQTT (<FeedMqttTopic>/alerts, while the feed's MQTT output runs) and the webhook
// (AlertWebhookUrl). Failures of the archive and of the webhook go through OutputHealth.
//
// The web server reads the archive through archive() (its queries are thread-safe) and follows
// the live stream through the two signals.

#include "acars/message_processor.h"
#include "archive/archive.h"
#include "archive/archive_settings.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace station {

class OutputHealth;

class ArchiveOutput final : public QObject {
    Q_OBJECT

public:
    explicit ArchiveOutput(OutputHealth& health, QObject* parent = nullptr);
    ~ArchiveOutput() override;

    // Opens the archive; false, with the reason, when it cannot (the station runs on, and every
    // message is counted as missed by the archive).
    bool start(const archive::ArchiveSettings& settings, QString* error);
    // Writes what is queued and closes.
    void stop();

    // One handled text: an accepted record is archived, a rejected one counted.
    void archiveRecord(const acars::MessageRecord& record, std::string_view stationId,
                       std::string_view channel, bool error, std::uint64_t frequencyHz,
                       std::optional<double> level);

    // The open archive, or nullptr while it is off.
    [[nodiscard]] archive::Archive* archive() { return m_archive.get(); }
    [[nodiscard]] QString fileName() const { return m_fileName; }

signals:
    // One archived message: json is archive::formatMessageJson (the feed's object plus "id").
    void messageArchived(qint64 id, const QByteArray& json);
    // One alert hit: json is archive::formatHitJson.
    void alertHit(qint64 hitId, qint64 messageId, const QByteArray& json);

private:
    OutputHealth& m_health;
    std::unique_ptr<archive::Archive> m_archive;
    QString m_fileName;
};

} // namespace station
