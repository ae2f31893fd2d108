#pragma once
// Publishes the decoded traffic on the D-Bus session bus, so that other programs of the desktop
// can follow it: well-known name "Zarvex.ACARS", object "/Zarvex/ACARS", interface "Zarvex.ACARS".
//
//   properties  LiveItem (s, read-only)  the decoded text exactly as the card delivered it
//               LiveData (s, read-only)  the formatted text of the last accepted message
//   signal      Changed(s item, s value) on every update of either item; the standard
//               org.freedesktop.DBus.Properties.PropertiesChanged is sent as well
//   methods     Request(s item) -> s     the current text of the item
//               Advise(s item), Unadvise(s item)
//
// A client's link is open from its first Advise or Request until its Unadvise of the last item
// it advised, or until it leaves the bus; linkOpened()/linkClosed() report each change. An item
// name other than the two above is answered with the D-Bus error "Zarvex.ACARS.Error.UnknownItem".
// Without a session bus (or when the name is taken) nothing is published and start() says why.

#include "acars/shared_text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class QDBusServiceWatcher;

namespace station {

class DbusPublisher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Zarvex.ACARS")
    Q_PROPERTY(QString LiveItem READ liveItem)
    Q_PROPERTY(QString LiveData READ liveData)

public:
    static const QString kService;
    static const QString kPath;
    static const QString kInterface;
    static const QString kUnknownItemError;

    explicit DbusPublisher(QObject* parent = nullptr);
    ~DbusPublisher() override;

    // Registers the object and the well-known name on `bus`. False, with the reason in `error`,
    // when there is no bus or the name cannot be had; the program then runs on unpublished.
    bool start(const QDBusConnection& bus, QString* error);
    // Stops serving (the end of the program). Idempotent.
    void stop();
    bool isPublishing() const { return m_publishing; }

    // Sets an item's text and announces the change. `item` is "LiveItem" or "LiveData". False
    // when the announcement could not be handed to the bus (the connection is gone).
    bool setItem(const QString& item, const QString& value);
    // The same for the card's 8-bit text (one byte, one Latin-1 character), which the item keeps as
    // it is, its content shared with the message: a text of megabytes is turned into a D-Bus
    // string only while it is announced or read.
    bool setCardItem(const QString& item, const acars::HeadedText& latin1);
    bool setCardItem(const QString& item, QByteArrayView latin1);

    QString liveItem() const { return m_liveItem.value(); }
    QString liveData() const { return m_liveData.value(); }

public slots:
    Q_SCRIPTABLE QString Request(const QString& item);
    Q_SCRIPTABLE void Advise(const QString& item);
    Q_SCRIPTABLE void Unadvise(const QString& item);

signals:
    Q_SCRIPTABLE void Changed(const QString& item, const QString& value);
    // Not on the bus: the window's Form_LinkOpen and Form_LinkClose.
    void linkOpened();
    void linkClosed();

private:
    struct Client {
        QSet<QString> advised;
    };
    // An item's text: the card's bytes as they came, or a text set as such.
    struct Item {
        acars::HeadedText latin1;
        QString text;
        bool isLatin1 = false;
        [[nodiscard]] QString value() const;
    };

    static bool isItem(const QString& item);
    // Answers an unknown item with a D-Bus error; true when the item is known.
    bool checkItem(const QString& item);
    void openLink(const QString& client);
    void closeLink(const QString& client);
    void onClientGone(const QString& client);
    // Tells the bus of an item's new value; true when there is no bus to tell.
    bool announce(const QString& item, const QString& value);

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    QHash<QString, Client> m_clients; // by unique bus name; present while the link is open
    Item m_liveItem;
    Item m_liveData;
    bool m_publishing = false;
};

} // namespace station
