#pragma once
// StationService: the ACARS station without a window, the heart of zarvexd. It runs the station
// (station::Station: the start-up sequence, the message core, the store, the message log, D-Bus
// publishing, the JSON feed, the output health channel) with a card session of its own, and runs
// them unattended:
//
//   start    the station's start-up: publishing on the session bus when there is one, the
//            settings, the feed, the store (DBOpen), the log "Zarvex.txt" in the working folder
//            (in the mode "ServiceLogMode" asks, log-all by default); then it connects.
//   session  connects to the configured card; once the card reports itself (its first
//            indicator) the driver runs the configuration sequence that puts it into ACARS mode.
//            Every decoded text goes through the station, which parses it once and hands the
//            record to every output.
//   retry    after a failed connect, a session the server ended or lost, or a card that does not
//            report itself within the confirmation time, the service connects again after a wait
//            that doubles from 1 s up to 60 s (ReconnectBackoff); a session that stayed up for
//            that longest wait starts the waits again from the shortest.
//   stop     disconnects the card (the disconnect request leaves before the socket closes),
//            closes the log, stops publishing and the feed, then raises stopped(); at most
//            kStopGraceMs after stop() is called, whatever the server does.
//
// Every change of state is one line of the service log on standard error (service_log.h); so is
// each end of an output's failing spell, the second with the number of messages that output
// missed, each feed client's arrival and end, and each change of the log's file (SIGHUP, a file
// moved away, a rotation). What the card server says (errors, documents that do not parse) is
// limited to one line per kind every ten seconds. At each full UTC hour one line gives the hour's
// counts: texts received and accepted, messages each output took and missed.
//
// Under systemd (Type=notify) it says READY=1 once the outputs are open, keeps STATUS= on the
// connection's state and the UTC day's counts, and pings the watchdog from the event loop.
//
// The card client (cardctl::CardClient) is a QObject over a TCP socket: the service needs no window
// system at all. Its events arrive as values and are dispatched in one place (onCardEvent).

#include "acars/null_outputs.h"
#include "cardctl/card_client.h"
#include "service/reconnect_backoff.h"
#include "service/service_options.h"
#include "service/systemd_notifier.h"
#include "station/card_link.h"
#include "station/station.h"
#include "store/open_context.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <array>
#include <memory>
#include <string>

namespace station {
class SessionDriver;
}

namespace service {

class StationService final : public QObject, public station::StationHost, public store::MainCaption {
    Q_OBJECT

public:
    static constexpr int kStopGraceMs = 500;

    StationService(const ServiceOptions& options, const QDBusConnection& bus, QObject* parent = nullptr);
    ~StationService() override;
    StationService(const StationService&) = delete;
    StationService& operator=(const StationService&) = delete;

    // Runs the station's start-up, then connects from the event loop. False, with the reason in
    // `error`, when the settings name no usable card (the service cannot run at all).
    bool start(QString* error);
    // Ends the service in order; stopped() follows. `reason` goes to the log ("SIGTERM").
    void stop(const QString& reason);
    [[nodiscard]] bool isStopping() const { return m_stopping; }
    // Opens the message log anew at its name (logrotate's SIGHUP); `reason` goes to the log.
    void reopenLog(const QString& reason);

    // station::StationHost: without a window the fields, panes and status bar go nowhere; the
    // driver's signals and the station's report say what the log needs.
    acars::MessageView& messageFields() override { return m_fields; }
    acars::DecodeView& decodePanes() override { return m_panes; }
    acars::StatusBarView& statusPanels() override { return m_status; }
    store::OpenProgress& storeProgress() override { return m_progress; }
    store::MainCaption& caption() override { return *this; }
    // store::MainCaption: the store's open tags the caption with the store kind.
    [[nodiscard]] std::string caption() const override { return m_caption; }
    void setCaption(const std::string& caption) override { m_caption = caption; }

    station::Station& station() { return m_station; }

signals:
    void stopped();

private:
    // What the station has done since it started; the hour's and the day's are differences.
    struct Counts {
        quint64 received = 0;
        quint64 accepted = 0;
        std::array<quint64, station::kOutputCount> taken{};
        std::array<quint64, station::kOutputCount> missed{};
        Counts operator-(const Counts& earlier) const;
    };
    [[nodiscard]] Counts counts();
    void onHour();
    void scheduleHour();
    void updateStatus();
    void onLogFileEvent(const station::LogFileEvent& event);
    void setConnectionState(const QString& state);

    void logStartUp(const station::StartUpReport& report, const QString& logModeNote);
    void connectCard();
    void scheduleReconnect();
    void onCardConnected();
    void onSessionEnded(bool Remote, const QString& Cause);
    void onConfirmTimeout();
    void onCardEvent(cardctl::CardEvent& event);
    void onProtocolViolation(cardctl::ProtocolViolationKind kind, const QString& detail);
    void onSpellStarted(station::Output output, const QString& where, const QString& reason, bool atOpen);
    void onSpellEnded(station::Output output, const QString& where, quint64 missed, bool recovered);
    void finishStop();
    [[nodiscard]] QString serverText() const;

    ServiceOptions m_options;
    acars::NullMessageView m_fields;
    acars::NullDecodeView m_panes;
    acars::NullStatusBarView m_status;
    store::SilentProgress m_progress;
    std::string m_caption;
    station::Station m_station;

    ReconnectBackoff m_backoff;
    QTimer m_reconnectTimer;
    QTimer m_confirmTimer;
    QTimer m_flushTimer;
    QTimer m_fileCheckTimer; // the log's file, each second
    QTimer m_hourTimer;
    SystemdNotifier m_notifier;
    QString m_connectionState;
    quint64 m_received = 0;
    quint64 m_accepted = 0;
    Counts m_hourStart;
    Counts m_dayStart;
    qint64 m_day = 0;             // the UTC day m_dayStart belongs to, days since 1970
    QElapsedTimer m_sessionClock; // valid from the card's confirmation to the session's end
    QString m_connectError;
    bool m_stopping = false;
    bool m_stopFinished = false;
    QElapsedTimer m_stopClock;

    // The card client. Declared last: the driver goes before the client, and both before
    // everything they use.
    std::unique_ptr<cardctl::CardClient> m_card;
    std::unique_ptr<station::CardLinkTo<cardctl::CardClient>> m_cardLink;
    std::unique_ptr<station::SessionDriver> m_driver;
};

} // namespace service
