// The D-Bus publisher seen from a client on the same session bus: the items, their change
// signals, Request/Advise/Unadvise with the link open and close they cause, unknown items, and the
// program running on without a bus.
#include "station/dbus_publisher.h"
#include "dbus_client.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using station::DbusPublisher;

namespace {

using Client = testenv::DbusClient;

} // namespace

class TestDbusPublisher : public QObject {
    Q_OBJECT
    std::unique_ptr<DbusPublisher> m_pub;

private slots:
    void init() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            QSKIP("no session bus (the test script runs the tests inside dbus-run-session)");
        }
        m_pub = std::make_unique<DbusPublisher>();
        QString error;
        QVERIFY2(m_pub->start(QDBusConnection::sessionBus(), &error), qPrintable(error));
    }
    void cleanup() { m_pub.reset(); }

    void itemsChangeAndClientsSeeIt() {
        Client client(QStringLiteral("watcher"));
        QCOMPARE(client.call(QStringLiteral("Advise"), QStringLiteral("LiveData")).type(),
                 QDBusMessage::ReplyMessage);
        m_pub->setItem(QStringLiteral("LiveItem"), QStringLiteral("M=2 ADDR=.F-ABCD"));
        m_pub->setItem(QStringLiteral("LiveData"),
                       QStringLiteral("0ACARS mode: 2  Aircraft reg: .F-ABCD\r\n"));
        QTRY_COMPARE(client.changed.size(), 2);
        QCOMPARE(client.changed.at(0),
                 qMakePair(QStringLiteral("LiveItem"), QStringLiteral("M=2 ADDR=.F-ABCD")));
        QCOMPARE(client.changed.at(1).first, QStringLiteral("LiveData"));
        QTRY_COMPARE(client.propertiesChanged.size(), 2);
        QCOMPARE(client.propertiesChanged.at(1).value(QStringLiteral("LiveData")).toString(),
                 QStringLiteral("0ACARS mode: 2  Aircraft reg: .F-ABCD\r\n"));
        QCOMPARE(client.property(QStringLiteral("LiveItem")).toString(), QStringLiteral("M=2 ADDR=.F-ABCD"));
        const QDBusMessage reply = client.call(QStringLiteral("Request"), QStringLiteral("LiveData"));
        QCOMPARE(reply.arguments().value(0).toString(), m_pub->liveData());
    }

    void nonAsciiTextTravelsIntact() {
        Client client(QStringLiteral("latin"));
        m_pub->setItem(QStringLiteral("LiveItem"), QString::fromLatin1("caf\xE9 \xFF"));
        QCOMPARE(client.call(QStringLiteral("Request"), QStringLiteral("LiveItem"))
                     .arguments()
                     .value(0)
                     .toString(),
                 QString::fromLatin1("caf\xE9 \xFF"));
    }

    // The card's bytes are kept as they came and turned into a D-Bus string when sent or read: a
    // client sees exactly what the same text set as a string gives (NUL as U+2400 included).
    void cardTextReachesClientsAsTheSameString() {
        Client client(QStringLiteral("card"));
        QCOMPARE(client.call(QStringLiteral("Advise"), QStringLiteral("LiveItem")).type(),
                 QDBusMessage::ReplyMessage);
        const QByteArray card("M=2 caf\xE9 \xFF\0end", 14);
        const QString expected = QString::fromLatin1(card).replace(QChar(u'\0'), QChar(0x2400));
        QVERIFY(m_pub->setCardItem(QStringLiteral("LiveItem"), card));
        QCOMPARE(m_pub->liveItem(), expected);
        QTRY_COMPARE(client.changed.size(), 1);
        QCOMPARE(client.changed.at(0), qMakePair(QStringLiteral("LiveItem"), expected));
        QTRY_COMPARE(client.propertiesChanged.size(), 1);
        QCOMPARE(client.propertiesChanged.at(0).value(QStringLiteral("LiveItem")).toString(), expected);
        QCOMPARE(client.property(QStringLiteral("LiveItem")).toString(), expected);
        QCOMPARE(client.call(QStringLiteral("Request"), QStringLiteral("LiveItem"))
                     .arguments()
                     .value(0)
                     .toString(),
                 expected);
        QVERIFY(!m_pub->setCardItem(QStringLiteral("Other"), card));
    }

    void linkOpensOnFirstAdviseOrRequestAndClosesOnLastUnadvise() {
        QSignalSpy opened(m_pub.get(), &DbusPublisher::linkOpened);
        QSignalSpy closed(m_pub.get(), &DbusPublisher::linkClosed);
        Client client(QStringLiteral("linker"));
        client.call(QStringLiteral("Request"), QStringLiteral("LiveItem"));
        QCOMPARE(opened.size(), 1);
        client.call(QStringLiteral("Advise"), QStringLiteral("LiveItem"));
        client.call(QStringLiteral("Advise"), QStringLiteral("LiveData"));
        QCOMPARE(opened.size(), 1);
        client.call(QStringLiteral("Unadvise"), QStringLiteral("LiveItem"));
        QCOMPARE(closed.size(), 0);
        client.call(QStringLiteral("Unadvise"), QStringLiteral("LiveData"));
        QCOMPARE(closed.size(), 1);
        client.call(QStringLiteral("Advise"), QStringLiteral("LiveData"));
        QCOMPARE(opened.size(), 2);
    }

    void clientLeavingTheBusClosesItsLink() {
        QSignalSpy opened(m_pub.get(), &DbusPublisher::linkOpened);
        QSignalSpy closed(m_pub.get(), &DbusPublisher::linkClosed);
        Client a(QStringLiteral("a"));
        Client b(QStringLiteral("b"));
        a.call(QStringLiteral("Advise"), QStringLiteral("LiveData"));
        b.call(QStringLiteral("Request"), QStringLiteral("LiveData"));
        QCOMPARE(opened.size(), 2);
        a.leave();
        QTRY_COMPARE(closed.size(), 1);
        b.leave();
        QTRY_COMPARE(closed.size(), 2);
    }

    void unknownItemIsADbusError_data() {
        QTest::addColumn<QString>("method");
        QTest::newRow("Request") << QStringLiteral("Request");
        QTest::newRow("Advise") << QStringLiteral("Advise");
        QTest::newRow("Unadvise") << QStringLiteral("Unadvise");
    }
    void unknownItemIsADbusError() {
        QFETCH(QString, method);
        QSignalSpy opened(m_pub.get(), &DbusPublisher::linkOpened);
        Client client(QStringLiteral("wrong"));
        const QDBusMessage reply = client.call(method, QStringLiteral("liveData"));
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), DbusPublisher::kUnknownItemError);
        QCOMPARE(opened.size(), 0);
    }

    void secondPublisherFindsTheNameTaken() {
        DbusPublisher second;
        QString error;
        QVERIFY(!second.start(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other")), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!second.isPublishing());
        second.setItem(QStringLiteral("LiveData"), QStringLiteral("kept locally"));
        QCOMPARE(second.liveData(), QStringLiteral("kept locally"));
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));
    }

    void stopReleasesTheName() {
        m_pub->stop();
        DbusPublisher second;
        QString error;
        QVERIFY2(second.start(QDBusConnection::sessionBus(), &error), qPrintable(error));
    }
};

// Runs without a session bus too: an unreachable bus is reported, nothing else happens.
class TestNoBus : public QObject {
    Q_OBJECT
private slots:
    void unreachableBusIsReported() {
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/zarvex-bus"), QStringLiteral("none"));
        DbusPublisher pub;
        QString error;
        QVERIFY(!pub.start(none, &error));
        QVERIFY(!error.isEmpty());
        pub.setItem(QStringLiteral("LiveItem"), QStringLiteral("x"));
        QCOMPARE(pub.liveItem(), QStringLiteral("x"));
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        TestNoBus t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestDbusPublisher t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "tst_dbus_publisher.moc"
