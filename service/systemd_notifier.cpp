#include "service/systemd_notifier.h"

#include <cstdint>
#include <systemd/sd-daemon.h>

namespace service {

SystemdNotifier::SystemdNotifier(QObject* parent) : QObject(parent) {
    std::uint64_t usec = 0;
    // Also checks WATCHDOG_PID: the pings are for this process only.
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        // Half the allowance, so one late turn of the loop does not count as a hang.
        const std::uint64_t ms = usec / 2000;
        m_watchdogMs = ms < 1 ? 1 : (ms > 3600 * 1000 ? 3600 * 1000 : int(ms));
        m_watchdog.setInterval(m_watchdogMs);
        connect(&m_watchdog, &QTimer::timeout, this, [] { send("WATCHDOG=1"); });
        m_watchdog.start();
        send("WATCHDOG=1");
    }
}

void SystemdNotifier::ready(const QString& status) {
    m_lastStatus = status;
    send("READY=1\nSTATUS=" + status.toUtf8());
}

void SystemdNotifier::status(const QString& status) {
    if (status == m_lastStatus) {
        return;
    }
    m_lastStatus = status;
    send("STATUS=" + status.toUtf8());
}

void SystemdNotifier::stopping() {
    send("STOPPING=1");
}

void SystemdNotifier::send(const QByteArray& state) {
    // Nothing to do about a notification that does not arrive: systemd itself then acts on the
    // time-outs of the unit.
    static_cast<void>(sd_notify(0, state.constData()));
}

} // namespace service
