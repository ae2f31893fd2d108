#pragma once
// Another program of the desktop on the session bus: its own connection, subscribed to the
// publisher's Changed and PropertiesChanged signals, calling its methods. The publisher lives on
// the test's thread, so calls wait with the event loop running.

#include "station/dbus_publisher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QVariantMap>

namespace testenv {

class DbusClient : public QObject {
    Q_OBJECT
public:
    explicit DbusClient(const QString& name)
        : m_name(name), m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)) {
        using station::DbusPublisher;
        m_bus.connect(DbusPublisher::kService, DbusPublisher::kPath, DbusPublisher::kInterface,
                      QStringLiteral("Changed"), this, SLOT(onChanged(QString, QString)));
        m_bus.connect(DbusPublisher::kService, DbusPublisher::kPath,
                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                      this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    }
    ~DbusClient() override { leave(); }

    QDBusMessage call(const QString& method, const QString& item) {
        QDBusMessage m = QDBusMessage::createMethodCall(
            station::DbusPublisher::kService, station::DbusPublisher::kPath, station::DbusPublisher::kInterface, method);
        m << item;
        return m_bus.call(m, QDBus::BlockWithGui, 5000);
    }
    QVariant property(const QString& name) {
        QDBusMessage m = QDBusMessage::createMethodCall(
            station::DbusPublisher::kService, station::DbusPublisher::kPath,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        m << station::DbusPublisher::kInterface << name;
        const QDBusMessage reply = m_bus.call(m, QDBus::BlockWithGui, 5000);
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    // Leaves the bus, as a program that ends does.
    void leave() {
        if (!m_left) {
            m_left = true;
            // The connection closes only once no QDBusConnection refers to it any more.
            m_bus = QDBusConnection(QString());
            QDBusConnection::disconnectFromBus(m_name);
        }
    }
    // The values announced for one item, in order.
    QStringList values(const QString& item) const {
        QStringList out;
        for (const auto& [name, value] : changed) {
            if (name == item) {
                out.append(value);
            }
        }
        return out;
    }

    QList<QPair<QString, QString>> changed;
    QList<QVariantMap> propertiesChanged;

private slots:
    void onChanged(const QString& item, const QString& value) { changed.append({item, value}); }
    void onPropertiesChanged(const QString& iface, const QVariantMap& values, const QStringList&) {
        if (iface == station::DbusPublisher::kInterface) {
            propertiesChanged.append(values);
        }
    }

private:
    QString m_name;
    QDBusConnection m_bus;
    bool m_left = false;
};

} // namespace testenv
