#include "station/dbus_publisher.h"

#include "station/card_text.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QVariantMap>

#include <dbus/dbus.h>

namespace station {

const QString DbusPublisher::kService = QStringLiteral("Zarvex.ACARS");
const QString DbusPublisher::kPath = QStringLiteral("/Zarvex/ACARS");
const QString DbusPublisher::kInterface = QStringLiteral("Zarvex.ACARS");
const QString DbusPublisher::kUnknownItemError = QStringLiteral("Zarvex.ACARS.Error.UnknownItem");

namespace {
const QString kLiveItem = QStringLiteral("LiveItem");
const QString kLiveData = QStringLiteral("LiveData");

// What the connection may hold in received messages not yet freed before libdbus stops reading.
// libdbus's own allowance is 63 MB: a bigger call (the session bus passes messages of up to 1 GB)
// takes the connection past it, libdbus switches its read watch off, and switches it on again
// from the thread that frees the message - the program's thread, after the call was answered. Qt
// keeps the socket notifiers on its own D-Bus thread and cannot switch them from another thread
// ("Socket notifiers cannot be enabled or disabled from another thread"), so the connection would
// never read again: every later call unanswered. Above the largest message the bus delivers, the
// watch is never switched off, and a call of any size leaves the service answering.
constexpr long kReceivedAllowance = 4L * 1024 * 1024 * 1024;

void allowLargeCalls(const QDBusConnection& bus) {
    if (auto* connection = static_cast<DBusConnection*>(bus.internalPointer())) {
        dbus_connection_set_max_received_size(connection, kReceivedAllowance);
    }
}
} // namespace

DbusPublisher::DbusPublisher(QObject* parent) : QObject(parent), m_bus(QString()) {}

DbusPublisher::~DbusPublisher() {
    stop();
}

bool DbusPublisher::start(const QDBusConnection& bus, QString* error) {
    stop();
    auto fail = [error](const QString& why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    if (!bus.isConnected()) {
        const QString why = bus.lastError().message();
        return fail(why.isEmpty() ? QStringLiteral("no session bus") : why);
    }
    m_bus = bus;
    allowLargeCalls(m_bus);
    if (!m_bus.registerObject(kPath, this,
                              QDBusConnection::ExportScriptableSlots |
                                  QDBusConnection::ExportScriptableSignals |
                                  QDBusConnection::ExportScriptableProperties)) {
        return fail(QStringLiteral("object path %1 is in use").arg(kPath));
    }
    // Without queueing: a second program holding the name keeps it, and this one runs unpublished.
    const auto reply = m_bus.interface()->registerService(
        kService, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        m_bus.unregisterObject(kPath);
        const QString why =
            reply.isValid() ? QStringLiteral("the name %1 is taken").arg(kService) : reply.error().message();
        return fail(why);
    }
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(m_bus);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &DbusPublisher::onClientGone);
    m_publishing = true;
    return true;
}

void DbusPublisher::stop() {
    if (!m_publishing) {
        return;
    }
    m_publishing = false;
    delete m_watcher;
    m_watcher = nullptr;
    m_clients.clear();
    m_bus.unregisterService(kService);
    m_bus.unregisterObject(kPath);
}

namespace {
// D-Bus strings cannot hold U+0000, and a NUL from line noise would cut the item short there:
// it travels as U+2400 (the symbol for NUL), one character for one, so nothing after it is lost.
QString busString(QString text) {
    text.replace(QChar(u'\0'), QChar(0x2400));
    return text;
}
} // namespace

QString DbusPublisher::Item::value() const {
    if (!isLatin1) {
        return text;
    }
    QString value = fromCardText(latin1.head);
    value += fromCardText(latin1.content);
    return busString(std::move(value));
}

bool DbusPublisher::setItem(const QString& item, const QString& text) {
    Item* const target = item == kLiveItem ? &m_liveItem : item == kLiveData ? &m_liveData : nullptr;
    if (target == nullptr) {
        return false;
    }
    *target = Item{{}, busString(text), false};
    return announce(item, target->text);
}

bool DbusPublisher::setCardItem(const QString& item, const acars::HeadedText& latin1) {
    Item* const target = item == kLiveItem ? &m_liveItem : item == kLiveData ? &m_liveData : nullptr;
    if (target == nullptr) {
        return false;
    }
    *target = Item{latin1, {}, true};
    return !m_publishing || announce(item, target->value());
}

bool DbusPublisher::setCardItem(const QString& item, QByteArrayView latin1) {
    return setCardItem(item, acars::HeadedText{latin1.toByteArray().toStdString(), {}});
}

bool DbusPublisher::announce(const QString& item, const QString& value) {
    if (!m_publishing) {
        return true;
    }
    emit Changed(item, value);
    QDBusMessage changed = QDBusMessage::createSignal(
        kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    changed << kInterface << QVariantMap{{item, value}} << QStringList{};
    return m_bus.send(changed);
}

QString DbusPublisher::Request(const QString& item) {
    if (!checkItem(item)) {
        return {};
    }
    if (calledFromDBus()) {
        openLink(message().service());
    }
    return item == kLiveItem ? liveItem() : liveData();
}

void DbusPublisher::Advise(const QString& item) {
    if (!checkItem(item)) {
        return;
    }
    if (calledFromDBus()) {
        const QString client = message().service();
        openLink(client);
        m_clients[client].advised.insert(item);
    }
}

void DbusPublisher::Unadvise(const QString& item) {
    if (!checkItem(item) || !calledFromDBus()) {
        return;
    }
    const QString client = message().service();
    const auto it = m_clients.find(client);
    if (it == m_clients.end() || !it->advised.remove(item)) {
        return;
    }
    if (it->advised.isEmpty()) {
        closeLink(client);
    }
}

bool DbusPublisher::isItem(const QString& item) {
    return item == kLiveItem || item == kLiveData;
}

bool DbusPublisher::checkItem(const QString& item) {
    if (isItem(item)) {
        return true;
    }
    if (calledFromDBus()) {
        // The answer quotes a short name whole and a long one cut: a caller's argument of any size
        // must not make an answer of that size (Qt's D-Bus connection stops sending altogether
        // when one outgoing message is too big to leave at once; see service/README.md).
        constexpr qsizetype kQuoted = 32;
        const QString quoted = item.size() <= kQuoted
                                   ? item
                                   : item.left(kQuoted) + QStringLiteral("... (%1 characters)").arg(item.size());
        sendErrorReply(kUnknownItemError,
                       QStringLiteral("Unknown item \"%1\": the items are LiveItem and LiveData").arg(quoted));
    }
    return false;
}

void DbusPublisher::openLink(const QString& client) {
    if (m_clients.contains(client)) {
        return;
    }
    m_clients.insert(client, Client{});
    if (m_watcher != nullptr) {
        m_watcher->addWatchedService(client);
    }
    emit linkOpened();
}

void DbusPublisher::closeLink(const QString& client) {
    if (m_clients.remove(client) == 0) {
        return;
    }
    if (m_watcher != nullptr) {
        m_watcher->removeWatchedService(client);
    }
    emit linkClosed();
}

void DbusPublisher::onClientGone(const QString& client) {
    closeLink(client);
}

} // namespace station
