#pragma once
// WebOutput: the station's web server (web/web_server.h) as one more part of the station. It
// starts the server from the settings ("WebListen", "WebPassword", "WebCertificate", "WebKey",
// "WebMapTiles") on a thread of its own (web/web_server_thread.h), hands it every archived message
// and alert hit for the live stream, counts each handled text for /metrics, and keeps what
// /api/status shows of the station: whether the card's session runs, the messages of the day, and
// each output's counts and spell with its reason (kept from the health channel's signals). That
// is a snapshot under a lock, brought up to date on the station's thread as things change and
// read on the server's: the station never waits for the server.
//
// A server that cannot start (its port taken by a second station on the same machine, a
// certificate that does not load) is one spell of the "web" output in the health channel, and
// every message the live stream could not carry while it is down is counted there; the station
// runs on. So is a live stream whose server thread fell too far behind to take the station's
// messages (WebServerThread's bound): a spell that ends with the next message it takes.

#include "acars/message_processor.h"
#include "station/output_health.h"
#include "web/web_server.h"
#include "web/web_server_thread.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <mutex>

class QSettings;

namespace station {

class ArchiveOutput;

class WebOutput final : public QObject, public web::StationView {
    Q_OBJECT

public:
    WebOutput(OutputHealth& health, ArchiveOutput& archive, QObject* parent = nullptr);
    ~WebOutput() override;

    // Reads its settings from `key` (the station's, Registry::openKey) and starts the server, with
    // the archive as it is now (start it after the archive). Returns "" when it runs or is off by
    // the settings' choice; otherwise why not (also reported to the health channel). `url` gets the
    // server's address while it runs; `notes` what is worth saying once; `problems` the settings
    // values not taken that leave it running.
    QString start(QSettings& key, QString* url, QStringList* notes, QStringList* problems);
    // Stops the server and joins its thread; before the archive stops.
    void stop();

    // One handled text (accepted or not).
    void countRecord(const acars::MessageRecord& record);
    void setCardConnected(bool connected);

    [[nodiscard]] web::WebServerThread& server() { return m_server; }
    // "http://127.0.0.1:8480/" while the server runs; "" otherwise.
    [[nodiscard]] QString url() const { return m_server.url(); }

    // web::StationView: on the server's thread.
    [[nodiscard]] web::StationStatus status() const override;

private:
    void publish(const QByteArray& json, bool hit);
    // Brings the snapshot up to date with the station (on the station's thread).
    void updateStatus();

    OutputHealth& m_health;
    ArchiveOutput& m_archive;
    web::WebServerThread m_server;
    bool m_down = false;
    bool m_cardConnected = false;
    qint64 m_day = -1; // days since 1970 of the messages counted in m_today
    qint64 m_today = 0;
    qint64 m_lastMessageMs = 0;
    struct Spell {
        QString where;
        QString reason;
    };
    std::array<Spell, kOutputCount> m_spells;
    // Output counts the health channel keeps without a signal (delivered, missed) reach the
    // snapshot with the next handled text, and at least this often.
    QTimer m_refresh;

    mutable std::mutex m_statusMutex;
    web::StationStatus m_status; // m_status.messagesToday counts the day m_statusDay
    qint64 m_statusDay = -1;
};

} // namespace station
