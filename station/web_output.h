#pragma once
// WebOutput: the station's web server (web/web_server.h) as one more part of the station. It
// starts the server from the settings ("WebListen", "WebPassword", "WebCertificate", "WebKey"),
// hands it every archived message and alert hit for the live stream, counts each handled text
// for /metrics, and tells the server what /api/status shows: whether the card's session runs,
// the messages of the day, and each output's spell with its reason (kept from the health
// channel's signals).
//
// A server that cannot start (its port taken by a second station on the same machine, a
// certificate that does not load) is one spell of the "web" output in the health channel, and
// every message the live stream could not carry while it is down is counted there; the station
// runs on.

#include "acars/message_processor.h"
#include "station/output_health.h"
#include "web/web_server.h"

#include <QObject>
#include <QString>
#include <array>

class QSettings;

namespace station {

class ArchiveOutput;

class WebOutput final : public QObject, public web::StationView {
    Q_OBJECT

public:
    WebOutput(OutputHealth& health, ArchiveOutput& archive, QObject* parent = nullptr);
    ~WebOutput() override;

    // Reads its settings from `key` (the station's, Registry::openKey) and starts the server.
    // Returns "" when it runs or is off by the settings' choice; otherwise why not (also reported
    // to the health channel). `url` gets the server's address while it runs; `notes` what is
    // worth saying once.
    QString start(QSettings& key, QString* url, QStringList* notes);
    void stop();

    // One handled text (accepted or not).
    void countRecord(const acars::MessageRecord& record);
    void setCardConnected(bool connected) { m_cardConnected = connected; }

    [[nodiscard]] web::WebServer& server() { return m_server; }
    // "http://127.0.0.1:8480/" while the server runs; "" otherwise.
    [[nodiscard]] QString url() const { return m_server.url(); }

    // web::StationView
    [[nodiscard]] web::StationStatus status() const override;

private:
    OutputHealth& m_health;
    ArchiveOutput& m_archive;
    web::WebServer m_server;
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
};

} // namespace station
