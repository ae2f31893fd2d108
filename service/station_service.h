#pragma once
// StationService: the ACARS station without a window, the heart of zarvexd. It hosts the parts the
// desktop program is built from (the card control with its session driver and configuration
// sequence, the message core, the store, the message log, D-Bus publishing) together with the JSON
// feed, and runs them unattended:
//
//   start    reads the settings, opens the store (DBOpen), the log "Zarvex.txt" in the working
//            folder (in the mode "ServiceLogMode" asks, log-all by default), publishes on the
//            session bus when there is one, starts the feed when it is configured, and connects.
//   session  connects to the configured card; once the card reports itself (its first
//            indicator) the driver runs the configuration sequence that puts it into ACARS mode.
//            Every decoded text goes through the message core (count, parse, aircraft list,
//            store, log, D-Bus items) and every accepted message to the feed.
//   retry    after a failed connect, a session the server ended or lost, or a card that does not
//            report itself within the confirmation time, the service connects again after a wait
//            that doubles from 1 s up to 60 s (ReconnectBackoff); a session that stayed up for
//            that longest wait starts the waits again from the shortest.
//   stop     disconnects the card (the disconnect request leaves before the socket closes),
//            closes the log, stops publishing and the feed, then raises stopped(); at most
//            kStopGraceMs after stop() is called, whatever the server does.
//
// Every change of state is one line of the service log on standard error (service_log.h).
//
// The card control is a QWidget, so the process needs a QApplication; the service never shows
// it (zarvexd runs Qt on the offscreen platform, which needs no display).

#include "acars/message_outputs.h"
#include "acars/null_outputs.h"
#include "acars/window_state.h"
#include "app/card_text_handler.h"
#include "app/dbus_publisher.h"
#include "app/message_log.h"
#include "app/settings.h"
#include "feed/feed_publisher.h"
#include "service/memory_aircraft_list.h"
#include "service/reconnect_backoff.h"
#include "service/service_options.h"
#include "store/database.h"
#include "store/open_context.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>
#include <string>

namespace cardctl {
class Quorin;
}

namespace app {
class SessionDriver;
}

namespace service {

class StationService final : public QObject,
                             public acars::MessageView,
                             public acars::LogWriter,
                             public store::MainCaption {
    Q_OBJECT

public:
    // The settings key, and the base name of the log and store files.
    static const QString AppKey;
    static constexpr int kStopGraceMs = 500;

    // Throws std::runtime_error when the card control cannot be created (a broken installation).
    StationService(const ServiceOptions& options, const QDBusConnection& bus, QObject* parent = nullptr);
    ~StationService() override;
    StationService(const StationService&) = delete;
    StationService& operator=(const StationService&) = delete;

    // Reads the settings and opens the outputs, then connects from the event loop. False, with the
    // reason in `error`, when the settings name no usable card (the service cannot run at all).
    bool start(QString* error);
    // Ends the service in order; stopped() follows. `reason` goes to the log ("SIGTERM").
    void stop(const QString& reason);
    [[nodiscard]] bool isStopping() const { return m_stopping; }

    // acars::MessageView: only the two published texts matter without a window.
    void setCaption(acars::MessageField, std::string_view) override {}
    void setVisible(acars::MessageField, bool) override {}
    void setText(acars::MessageText box, std::string_view text) override;
    // acars::LogWriter
    void writeRecord(std::string_view text) override;
    // store::MainCaption: the store's open tags the caption with the store kind.
    [[nodiscard]] std::string caption() const override { return m_caption; }
    void setCaption(const std::string& caption) override { m_caption = caption; }

signals:
    void stopped();

private:
    void openStore();
    void openLog();
    void startPublishing();
    void startFeed();

    void connectCard();
    void scheduleReconnect();
    void onCardConnected();
    void onSessionEnded(bool Remote, const QString& Cause);
    void onConfirmTimeout();
    void onCardDataText(const QString& Channel, bool Error, const QByteArray& Raw, const QString& Code,
                        QByteArray& Text);
    void finishStop();
    [[nodiscard]] QString serverText() const;

    ServiceOptions m_options;
    QDBusConnection m_bus;
    app::Settings m_settings;
    acars::WindowState m_state;
    // The status bar writes of the core (count, time of the last message, indicator) and of the
    // session driver, and the core's decode panes, have no window to go to; the driver's signals
    // say what the log needs.
    acars::NullStatusBarView m_coreStatus;
    acars::NullDecodeView m_panes;
    MemoryAircraftList m_planes;
    store::DatabaseMessageStore m_store;
    acars::SystemClock m_clock;
    app::MessageLog m_log;
    app::DbusPublisher m_publisher;
    feed::FeedPublisher m_feed;
    bool m_feedOn = false;
    std::string m_caption;
    app::CardTextHandler m_textHandler;

    ReconnectBackoff m_backoff;
    QTimer m_reconnectTimer;
    QTimer m_confirmTimer;
    QElapsedTimer m_sessionClock; // valid from the card's confirmation to the session's end
    QString m_connectError;
    bool m_stopping = false;
    bool m_stopFinished = false;
    QElapsedTimer m_stopClock;

    // Declared last: the driver goes before the control, and both before everything they use.
    std::unique_ptr<cardctl::Quorin> m_quorin;
    std::unique_ptr<app::SessionDriver> m_driver;
};

} // namespace service
