/*
 * Drives one card session: ConnectCard connects or disconnects through CardLink, and
 * OnCardConnected builds a list of configuration steps, each an action with a pause after it. A
 * single-shot timer runs the steps one at a time, and runNextStep arms it again with the pause of
 * the step just run. Any disconnect, local or reported, stops the timer and empties the list, so
 * no step left pending runs after that. The pauses from setSequenceTiming are captured when the
 * list is built, so they apply from the next connection on.
 */
#include "station/session_driver.h"

namespace station {

SessionDriver::SessionDriver(CardLink& card, const Settings& settings, acars::WindowState& state,
                             acars::StatusBarView& statusBar, QObject* parent)
    : QObject(parent), m_card(card), m_settings(settings), m_state(state), m_statusBar(statusBar) {
    // Single-shot, so that each step can arm the timer with its own pause.
    m_stepTimer.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, &SessionDriver::runNextStep);
}

void SessionDriver::setSequenceTiming(int pauseMs, int alsMs) {
    m_pauseMs = pauseMs;
    m_alsMs = alsMs;
}

bool SessionDriver::ConnectCard(bool Connect) {
    bool ok = false;
    if (Connect) {
        const qint16 code =
            m_card.CardConnectByNumber(m_settings.hostName, m_settings.hostPort, m_settings.cardNumber);
        // 0 is success; any other code is turned into text by CardConnectError and sent out
        // through connectFailed.
        if (code == 0) {
            ok = true;
        } else {
            emit connectFailed(QStringLiteral("Err:%1 - %2").arg(code).arg(m_card.CardConnectError(code)));
        }
        // The message count and panel 3 are reset whether or not the connect succeeded.
        m_state.MessageCount = 0;
        m_statusBar.setPanelText(3, std::string_view());
    } else {
        abortSequence();
        m_card.CardDisconnect();
    }
    // A disconnect also leaves m_sessionActive false.
    m_sessionActive = ok;
    return ok;
}

QString SessionDriver::endText(bool Remote) {
    return Remote ? QStringLiteral("QUIT: Server") : QStringLiteral("QUIT: Error");
}

void SessionDriver::OnCardConnected() {
    m_cardConnected = true;
    CardLink* q = &m_card;
    const Settings* s = &m_settings;
    auto status = [this](const char* text) {
        m_statusBar.setPanelText(2, std::string_view(text));
        emit stepStarted(QString::fromLatin1(text));
    };
    // HeaderLong -1 leaves the header setting out; TextFmt 1 is translated text.
    m_steps = {
        {[=] {
             status("Setting config.");
             q->CardSetConfiguration(-1, cardctl::TXT_TRANSLATED, cardctl::EncTyp(-1), 5);
         },
         m_pauseMs},
        {[=] {
             status("Setting Mode");
             q->CardSetMode(QString(), QStringLiteral("ACARS"), 2400, 1200, -1, QString(), false);
         },
         m_pauseMs},
        {[=] {
             status("Setting Input");
             q->CardSetInput(s->ifInput, 70, s->ifFreqs, cardctl::AGCTyp(-1));
         },
         m_pauseMs},
        {[=] { q->CardSetFrequency(1800); }, m_pauseMs},
        {[=] {
             // This step waits m_alsMs rather than the usual pause, so ALS runs that long before
             // the next step stops it.
             status("Starting ALS");
             q->CardSetALS(cardctl::ALS_START);
         },
         m_alsMs},
        {[=, this] {
             q->CardSetALS(cardctl::ALS_STOP);
             m_statusBar.setPanelText(2, std::string_view());
             emit connectionStateChanged();
             // No step follows this one, so its pause of 0 is never used.
             emit configured();
         },
         0},
    };
    m_step = 0;
    runNextStep();
}

void SessionDriver::runNextStep() {
    // Guards against a timer that fires after abortSequence emptied the list.
    if (m_step >= m_steps.size()) {
        return;
    }
    // A copy: a handler of the step's signals may end the session, which empties m_steps.
    const Step step = m_steps[m_step++];
    step.action();
    if (m_step < m_steps.size()) {
        m_stepTimer.start(step.pauseAfterMs);
    } else {
        // After the last step the list is emptied and the index reset, so a later call does
        // nothing.
        m_steps.clear();
        m_step = 0;
    }
}

void SessionDriver::abortSequence() {
    m_stepTimer.stop();
    m_steps.clear();
    m_step = 0;
}

void SessionDriver::OnCardDisconnected(bool Remote, const QString& Cause) {
    // The sequence is stopped before the signals go out, so their handlers never see steps still
    // pending.
    abortSequence();
    m_cardConnected = false;
    emit connectionStateChanged();
    m_statusBar.setPanelText(4, endText(Remote).toStdString());
    emit sessionEnded(Remote, Cause);
}

} // namespace station
