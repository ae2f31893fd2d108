#pragma once
// SystemdNotifier: tells systemd how the service is (sd_notify, for a unit of Type=notify): READY=1
// once the station's outputs are open, STATUS= with a line the operator sees in `systemctl status`,
// STOPPING=1 when it stops, and WATCHDOG=1 from the event loop at half the unit's WatchdogSec, so a
// loop that stops turning (a wait that never ends) gets the service restarted.
//
// Outside systemd (no NOTIFY_SOCKET) every call does nothing.

#include <QObject>
#include <QString>
#include <QTimer>

namespace service {

class SystemdNotifier final : public QObject {
    Q_OBJECT

public:
    explicit SystemdNotifier(QObject* parent = nullptr);

    void ready(const QString& status);
    void status(const QString& status);
    void stopping();
    // The watchdog's interval in ms, 0 when the unit sets none.
    [[nodiscard]] int watchdogIntervalMs() const { return m_watchdogMs; }

private:
    static void send(const QByteArray& state);

    QTimer m_watchdog;
    int m_watchdogMs = 0;
    QString m_lastStatus;
};

} // namespace service
