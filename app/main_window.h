#pragma once
// The main window `main` of Zarvex: hosts the card control and the status bar, shows the fields
// of the last decoded ACARS message, lists the aircraft heard, and runs start-up (Form_Load) and
// shut-down (Form_Unload). It implements the message logic's outputs: header fields and the two
// published texts (here), decode panes (MainForm), status bar (StatusBar), aircraft list
// (AircraftList), log (MessageLog), store (the store front end) and clock; and the store's
// caption interface for the store kind's tag.
//
// The window's state is public through accessors so the program's tests can look at it.

#include "acars/message_outputs.h"
#include "acars/window_state.h"
#include "app/settings.h"
#include "store/database.h"
#include "store/open_context.h"

#include <QDBusConnection>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <memory>

namespace cardctl {
class Quorin;
struct IndicatorInfo;
} // namespace cardctl

namespace feed {
class FeedPublisher;
}

namespace app {

class AircraftList;
class CardTextHandler;
class Config;
class DbusPublisher;
class MainForm;
class MessageLog;
class SessionDriver;
class StatusBar;

class main final : public QMainWindow,
                   public acars::MessageView,
                   public acars::LogWriter,
                   public store::MainCaption {
    Q_OBJECT

public:
    // `bus` is the session bus to publish on (tests pass their own or an unreachable one).
    explicit main(const QDBusConnection& bus = QDBusConnection::sessionBus(), QWidget* parent = nullptr);
    ~main() override;

    void Form_Load();
    void Form_Unload();

    void Connect_Click();
    void Config_Click();
    void Cancel_Click();
    void LogData_Click();
    void vLbl_DblClick();
    void vREG_DblClick();
    void Form_LinkOpen();
    void Form_LinkClose();
    void UpdateConnectButton();
    void Timer_Timer();
    // Shrink, expand or lock, by the button of the last mouse-down on the status bar.
    void toggleCompactOnTop();
    // Keeps the window above the others (Top) or returns it to the normal order; position and
    // size stay as they are.
    static void MakeWindowAlwaysTop(QWidget* window, bool Top);

    // acars::MessageView
    void setCaption(acars::MessageField field, std::string_view caption) override;
    void setVisible(acars::MessageField field, bool visible) override;
    void setText(acars::MessageText box, std::string_view text) override;
    using QMainWindow::setVisible;
    // acars::LogWriter
    void writeRecord(std::string_view text) override;
    // store::MainCaption
    std::string caption() const override;
    void setCaption(const std::string& caption) override;

    const QString AppKey = QStringLiteral("Zarvex");
    const Settings& settings() const { return m_settings; }
    const acars::WindowState& state() const { return m_state; }
    bool CardConfigured() const { return m_cardConfigured; }
    bool SessionActive() const;
    bool CardConnected() const;
    bool CompactOnTop() const { return m_compactOnTop; }
    std::int16_t X() const { return m_x; }
    std::int16_t Y() const { return m_y; }

    MainForm& form() const { return *m_form; }
    StatusBar& statusBar() const { return *m_statusBar; }
    cardctl::Quorin& quorin() const { return *m_quorin; }
    SessionDriver& session() const { return *m_session; }
    AircraftList& aircraftList() const { return *m_planes; }
    DbusPublisher& publisher() const { return *m_publisher; }
    MessageLog& log() const { return *m_log; }
    // The settings window, created on first use.
    Config& configWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnCardDataText(const QString& Channel, bool Error, const QByteArray& Raw, const QString& Code,
                        QByteArray& Text);
    void OnCardIndicator(const cardctl::IndicatorInfo& Data);
    void OnCardGetMode(const QString& Modulation, const QString& Code, double Speed, double Shift,
                       bool Polarity, const QString& Alphabet);
    void onConfigFinished();
    void openStore();
    void narrowWindow();
    void showLogMode();
    void toggleFilter(std::string& filter, QWidget* field, const std::string& value);
    void setFixedClientHeight(int height);

    QDBusConnection m_bus;
    Settings m_settings;
    acars::WindowState m_state;
    bool m_cardConfigured = false;
    bool m_compactOnTop = false;
    bool m_unloaded = false;
    bool m_narrowed = false;
    std::int16_t m_x = 0;
    std::int16_t m_y = 0;
    int m_lastMouseButton = 0;
    // Layout remembered by the last shrink: fBAS top and height, window height (twips).
    std::int16_t m_savedBaseTop = 0;
    std::int16_t m_savedBaseHeight = 0;
    std::int16_t m_savedWindowHeight = 0;

    std::unique_ptr<MainForm> m_form;
    StatusBar* m_statusBar;
    cardctl::Quorin* m_quorin;
    SessionDriver* m_session;
    AircraftList* m_planes;
    DbusPublisher* m_publisher;
    feed::FeedPublisher* m_feed;
    std::unique_ptr<MessageLog> m_log;
    QPointer<Config> m_config;
    QTimer m_timer;
    // The two hidden text boxes behind the published items are brought up to date once per pass
    // of the event loop: laying out their text costs more than the rest of a message, and a burst
    // of messages needs only the last one shown. Publishing itself stays per message.
    QString m_pendingLive[2];
    bool m_liveUpdateQueued = false;
    void showPendingLive();
    acars::SystemClock m_clock;
    store::DatabaseMessageStore m_store;
    std::unique_ptr<CardTextHandler> m_textHandler;
};

} // namespace app
