#include "app/alert_notifier.h"

#include "station/output_health.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

namespace app {

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kExpireMs = 10000;

} // namespace

AlertNotifier::AlertNotifier(const QDBusConnection& bus, station::OutputHealth& health, QObject* parent)
    : QObject(parent), m_bus(bus), m_health(health) {}

QString AlertNotifier::summaryOf(const QByteArray& hitJson) {
    const QJsonObject hit = QJsonDocument::fromJson(hitJson).object();
    const QJsonObject term = hit.value(QLatin1String("term")).toObject();
    const QJsonObject message = hit.value(QLatin1String("message")).toObject();
    QString who = message.value(QLatin1String("tail")).toString();
    if (const QString flight = message.value(QLatin1String("flight")).toString(); !flight.isEmpty()) {
        who += (who.isEmpty() ? QString() : QStringLiteral(" ")) + flight;
    }
    return QStringLiteral("ACARS alert \"%1\"%2")
        .arg(term.value(QLatin1String("value")).toString(), who.isEmpty() ? QString() : QStringLiteral(": ") + who);
}

QString AlertNotifier::bodyOf(const QByteArray& hitJson) {
    const QJsonObject message = QJsonDocument::fromJson(hitJson).object().value(QLatin1String("message")).toObject();
    QString body = QStringLiteral("%1 %2").arg(message.value(QLatin1String("label")).toString(),
                                               message.value(QLatin1String("text")).toString());
    if (body.size() > kMaxBodyCharacters) {
        body = body.left(kMaxBodyCharacters) + QStringLiteral("...");
    }
    // The server reads a small markup: the message's own "<" and "&" stay text.
    return body.toHtmlEscaped();
}

void AlertNotifier::alertHit(qint64 /*hitId*/, qint64 /*messageId*/, const QByteArray& json) {
    if (!m_bus.isConnected()) {
        return;
    }
    if (m_sinceLast.isValid() && m_sinceLast.elapsed() < kMinIntervalMs) {
        ++m_skipped;
        return;
    }
    m_sinceLast.start();
    QString body = bodyOf(json);
    if (m_skipped > 0) {
        body += QStringLiteral("\n(and %1 more)").arg(m_skipped);
        m_skipped = 0;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), kPath, kInterface, QStringLiteral("Notify"));
    call << QStringLiteral("Zarvex") << m_lastId << QString() << summaryOf(json) << body << QStringList()
         << QVariantMap() << kExpireMs;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) {
            m_health.failed(station::Output::Notification, QLatin1String(kService), reply.error().message());
            return;
        }
        m_lastId = reply.value();
        m_health.delivered(station::Output::Notification);
    });
}

} // namespace app
