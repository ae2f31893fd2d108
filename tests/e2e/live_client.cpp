#include "tests/e2e/live_client.h"

#include "station/dbus_publisher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace e2e {

LiveClient::LiveClient(QObject* parent)
    : QObject(parent), m_name(QStringLiteral("zarvex-e2e-client-%1").arg(quintptr(this), 0, 16)),
      m_bus(QString()) {}

LiveClient::~LiveClient() {
    if (m_bus.isConnected()) {
        QDBusConnection::disconnectFromBus(m_name);
    }
}

bool LiveClient::attach(QString* why) {
    m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name);
    if (!m_bus.isConnected()) {
        if (why != nullptr) {
            *why = QStringLiteral("no session bus (%1); run inside dbus-run-session")
                       .arg(m_bus.lastError().message());
        }
        return false;
    }
    if (!m_bus.connect(station::DbusPublisher::kService, station::DbusPublisher::kPath,
                       station::DbusPublisher::kInterface, QStringLiteral("Changed"), this,
                       SLOT(Changed(QString, QString)))) {
        if (why != nullptr) {
            *why = QStringLiteral("cannot listen to Changed: %1").arg(m_bus.lastError().message());
        }
        return false;
    }
    advise(QStringLiteral("LiveItem"));
    advise(QStringLiteral("LiveData"));
    return true;
}

void LiveClient::advise(const QString& item) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(station::DbusPublisher::kService, station::DbusPublisher::kPath,
                                       station::DbusPublisher::kInterface, QStringLiteral("Advise"));
    call << item;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        ++m_answers;
        w->deleteLater();
    });
}

void LiveClient::Changed(const QString& item, const QString& value) {
    if (onChanged) {
        onChanged(item, value);
    }
}

} // namespace e2e
