#pragma once
// Drives the card session through the card client (CardLink): connecting to the configured
// card and disconnecting (ConnectCard), the configuration sequence that puts the card into ACARS
// mode once the control reports it connected (OnCardConnected), and the end of the session
// (OnCardDisconnected).
//
// The configuration sequence sends, with a pause of 600 ms after each of the first four requests
// and about ten seconds with the card's ALS running:
//   output format (translated text, 5 indicator reports a minute), mode ACARS 2400 Bd shift 1200,
//   input (the configured IF input, gain 70, the configured IF translation), centre 1800 Hz,
//   ALS start ... ALS stop.
// The pauses are timers on the window's event loop, so the window stays live throughout. When the
// card disconnects in the middle, the remaining requests are not sent.
//
// Each change is written to the status bar first and then raised as a signal (stepStarted,
// configured, sessionEnded), so a host without a status bar follows the session from the signals.
// The host hands the card's two session events to OnCardConnected and OnCardDisconnected.

#include "acars/message_outputs.h"
#include "acars/window_state.h"
#include "station/card_link.h"
#include "station/settings.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

namespace station {

class SessionDriver final : public QObject {
    Q_OBJECT

public:
    SessionDriver(CardLink& card, const Settings& settings, acars::WindowState& state,
                  acars::StatusBarView& statusBar, QObject* parent = nullptr);

    // Connects (Connect true) or disconnects. Ok is true when the connect request was accepted.
    // A refused connect raises connectFailed("Err:" + code + " - " + text). Either way of
    // connecting resets the message count and empties status bar panel 3. The session is active
    // from an accepted connect until the next call; a disconnect always leaves it inactive.
    bool ConnectCard(bool Connect);

    // Panel 4's text at the end of a session: "QUIT: Server" when the server ended it, otherwise
    // "QUIT: Error".
    static QString endText(bool Remote);

    bool cardConnected() const { return m_cardConnected; }
    void setCardConnected(bool connected) { m_cardConnected = connected; }
    bool sessionActive() const { return m_sessionActive; }
    void setSessionActive(bool active) { m_sessionActive = active; }
    bool sequenceRunning() const { return m_step < m_steps.size(); }

    // Stops a running configuration sequence without sending its remaining requests.
    void abortSequence();

    // Pause after each of the first four requests and the time the ALS runs, in milliseconds.
    void setSequenceTiming(int pauseMs, int alsMs);

    // The card's two session events: the configuration sequence starts on the first, and the
    // second ends the session.
    void OnCardConnected();
    void OnCardDisconnected(bool Remote, const QString& Cause);

signals:
    // The flags changed: the main window brings its buttons in line (UpdateConnectButton).
    void connectionStateChanged();
    void connectFailed(const QString& text);
    // A named step of the configuration sequence was sent ("Setting config.", "Setting Mode",
    // "Setting Input", "Starting ALS"); the centre frequency request has no name of its own.
    void stepStarted(const QString& text);
    // The configuration sequence is finished: the card receives ACARS.
    void configured();
    // The card's session ended (Remote: the server ended it); the flags are already cleared.
    void sessionEnded(bool Remote, const QString& Cause);

private:
    void runNextStep();

    struct Step {
        std::function<void()> action;
        int pauseAfterMs;
    };

    CardLink& m_card;
    const Settings& m_settings;
    acars::WindowState& m_state;
    acars::StatusBarView& m_statusBar;
    bool m_sessionActive = false;
    bool m_cardConnected = false;
    int m_pauseMs = 600; // six times 100 ms
    int m_alsMs = 10100; // 101 times 100 ms
    std::vector<Step> m_steps;
    std::size_t m_step = 0;
    QTimer m_stepTimer;
};

} // namespace station
