#pragma once
// AlertNotifier: each alert hit as a desktop notification (org.freedesktop.Notifications on the
// session bus), for the desktop program. The call is asynchronous: the station never waits for
// the notification server. Hits are shown at most one per kMinIntervalMs; the hits that come in
// between are counted into the next one ("and 3 more"), so a flood of hits is one popup a
// second, not a flood of popups. A bus without a notification server is reported once through
// OutputHealth, as every output is.

#include <QByteArray>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

namespace station {
class OutputHealth;
}

namespace app {

class AlertNotifier final : public QObject {
    Q_OBJECT

public:
    static constexpr int kMinIntervalMs = 1000;
    static constexpr int kMaxBodyCharacters = 200;
    static constexpr char kService[] = "org.freedesktop.Notifications";

    AlertNotifier(const QDBusConnection& bus, station::OutputHealth& health, QObject* parent = nullptr);

    // The summary and body of a hit (archive::formatHitJson).
    static QString summaryOf(const QByteArray& hitJson);
    static QString bodyOf(const QByteArray& hitJson);

public slots:
    void alertHit(qint64 hitId, qint64 messageId, const QByteArray& json);

private:
    QDBusConnection m_bus;
    station::OutputHealth& m_health;
    QElapsedTimer m_sinceLast;
    int m_skipped = 0;
    uint m_lastId = 0; // the popup a later one replaces while it is still shown
};

} // namespace app
