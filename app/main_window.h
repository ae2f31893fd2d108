#pragma once
// The main window `main` of Zarvex: hosts the card control and the status bar, shows the fields
// of the last decoded ACARS message, lists the aircraft heard, and runs start-up (Form_Load) and
// shut-down (Form_Unload). The station below it (station::Station) runs the start-up sequence,
// handles every decoded text and owns every output that needs no window; the window lends it the
// header fields and the two text boxes (here), the decode panes (MainForm), the status bar
// (StatusBar), the store's progress window and its caption, shows the aircraft list the station
// keeps (PlanesList), and shows a box when an output starts failing.
//
// The window's state is public through accessors so the program's tests can look at it.

#include "acars/message_outputs.h"
#include "acars/window_state.h"
#include "station/card_link.h"
#include "station/output_health.h"
#include "station/settings.h"
#include "station/station.h"
#include "store/open_context.h"

#include <QDBusConnection>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <memory>

namespace cardctl {
class CardClient;
class Quorin;
struct IndicatorInfo;
} // namespace cardctl

namespace station {
class DbusPublisher;
class MessageLog;
class SessionDriver;
} // namespace station

namespace app {

class Config;
class MainForm;
class PlanesList;
class StatusBar;

class main final : public QMainWindow,
                   public acars::MessageView,
                   public store::MainCaption,
                   public station::StationHost {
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
    // store::MainCaption
    std::string caption() const override;
    void setCaption(const std::string& caption) override;

    // station::StationHost
    acars::MessageView& messageFields() override { return *this; }
    acars::DecodeView& decodePanes() override;
    acars::StatusBarView& statusPanels() override;
    void settingsRead(const station::Settings& settings) override;
    store::OpenProgress& storeProgress() override;
    store::MainCaption& caption() override { return *this; }

    const QString AppKey = QStringLiteral("Zarvex");
    const station::Settings& settings() const { return m_station->settings(); }
    const acars::WindowState& state() const { return m_station->state(); }
    bool CardConfigured() const { return m_cardConfigured; }
    bool SessionActive() const;
    bool CardConnected() const;
    bool CompactOnTop() const { return m_compactOnTop; }
    std::int16_t X() const { return m_x; }
    std::int16_t Y() const { return m_y; }

    MainForm& form() const { return *m_form; }
    StatusBar& statusBar() const { return *m_statusBar; }
    cardctl::Quorin& quorin() const { return *m_quorin; }
    station::SessionDriver& session() const { return *m_session; }
    PlanesList& aircraftList() const { return *m_planes; }
    station::Station& station() const { return *m_station; }
    station::DbusPublisher& publisher() const { return m_station->publisher(); }
    station::MessageLog& log() const { return m_station->log(); }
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
    void onSpellStarted(station::Output output, const QString& where, const QString& reason, bool atOpen);
    void narrowWindow();
    void showLogMode();
    void toggleFilter(std::string& filter, QWidget* field, const std::string& value);
    void setFixedClientHeight(int height);

    QDBusConnection m_bus;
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
    std::unique_ptr<station::CardLinkTo<cardctl::CardClient>> m_card;
    std::unique_ptr<store::OpenProgress> m_progress;
    std::unique_ptr<station::Station> m_station;
    station::SessionDriver* m_session;
    PlanesList* m_planes;
    QPointer<Config> m_config;
    QTimer m_timer;
    // The two hidden text boxes behind the published items are brought up to date once per pass
    // of the event loop: laying out their text costs more than the rest of a message, and a burst
    // of messages needs only the last one shown. Publishing itself stays per message.
    QString m_pendingLive[2];
    bool m_liveUpdateQueued = false;
    void showPendingLive();
};

} // namespace app
