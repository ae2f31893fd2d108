// The widget: creation by class name, its children, the LED and its timers, and the control over
// a real TCP socket on loopback (a refused connection and a small scripted server).

#include "cardctl/card_client.h"
#include "cardctl/card_session.h"
#include "cardctl/control_factory.h"
#include "cardctl/led.h"
#include "cardctl/quorin.h"
#include "cardctl_test_support.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace cardctl;
using namespace cardctl::test;

class TestQuorin : public QObject {
    Q_OBJECT

private slots:
    void createdByClassName() {
        // The factory hands back an owning pointer, held in a unique_ptr so the widget is deleted
        // when the test ends.
        std::unique_ptr<QWidget> widget(createControl(QStringLiteral("Quorinlib.Quorin")));
        auto* control = qobject_cast<Quorin*>(widget.get());
        QVERIFY(control != nullptr);
        // Children are found by object name, so each accessor must return the very object that
        // carries that name.
        QCOMPARE(control->findChild<QTcpSocket*>("Socket"), control->Socket());
        QCOMPARE(control->findChild<QTimer*>("Timer"), control->Timer());
        QCOMPARE(control->findChild<Led*>("LED"), control->LED());
        // The client is expected to share the widget's socket, timer and session rather than hold
        // its own.
        QCOMPARE(control->client()->Socket(), control->Socket());
        QCOMPARE(control->client()->Timer(), control->Timer());
        QCOMPARE(control->client()->session(), control->session());
        // The timer is expected to be running right after construction, with a one-second
        // interval.
        QCOMPARE(control->Timer()->interval(), 1000);
        QVERIFY(control->Timer()->isActive());
        QCOMPARE(control->LED()->colour(), QColor(255, 0, 0));
        // Class names match exactly and case-sensitively: another class, or the same name in lower
        // case, gives null.
        QVERIFY(createControl(QStringLiteral("Quorinlib.Other")) == nullptr);
        QVERIFY(createControl(QStringLiteral("quorinlib.quorin")) == nullptr);
    }

    // The colour column holds the enum as an int so QFETCH can read it back; each row pairs one
    // LedColour with its expected RGB.
    void ledColours_data() {
        QTest::addColumn<int>("colour");
        QTest::addColumn<QColor>("rgb");
        QTest::newRow("red") << int(LedColour::Red) << QColor(255, 0, 0);
        QTest::newRow("orange") << int(LedColour::Orange) << QColor(255, 192, 128);
        QTest::newRow("green") << int(LedColour::Green) << QColor(0, 255, 0);
        QTest::newRow("light blue") << int(LedColour::LightBlue) << QColor(128, 128, 255);
    }
    void ledColours() {
        QFETCH(int, colour);
        QFETCH(QColor, rgb);
        Led led;
        led.setColour(LedColour(colour));
        QCOMPARE(led.colour(), rgb);
    }

    // The flash returns to green by a timer; the call itself returns at once.
    void flashIsOrangeThenGreen() {
        // Orange shows as soon as flash returns; QTRY_COMPARE keeps the event loop running until
        // the timer has turned it green.
        Led led;
        led.setColour(LedColour::Red);
        led.flash();
        QCOMPARE(led.colour(), Led::rgb(LedColour::Orange));
        QTRY_COMPARE(led.colour(), Led::rgb(LedColour::Green));
        // A close during the flash wins over its green half.
        led.flash();
        led.setColour(LedColour::Red);
        // Waiting twice the flash length lets the pending green step fire; red must still be
        // showing afterwards.
        QTest::qWait(2 * Led::FlashMs);
        QCOMPARE(led.colour(), Led::rgb(LedColour::Red));
    }

    // Setting light blue and then red before the flash makes the flash show light blue instead of
    // orange, then settle back on red.
    void quitShowsLightBlueBeforeRed() {
        Led led;
        led.setColour(LedColour::LightBlue);
        led.setColour(LedColour::Red);
        led.flash();
        QCOMPARE(led.colour(), Led::rgb(LedColour::LightBlue));
        QTRY_COMPARE(led.colour(), Led::rgb(LedColour::Red));
    }

    void refusedOnAClosedPort() {
        // Listening on port 0 takes a free port from the system; closing it at once leaves a
        // loopback port that refuses connections.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        Quorin control;
        const qint16 error = control.CardSearch(QStringLiteral("127.0.0.1"), port);
        // Socket failures come back as SocketErrorBase plus the QAbstractSocket error value, so a
        // refused connection gives its own code.
        QCOMPARE(error, qint16(SocketErrorBase + qint16(QAbstractSocket::ConnectionRefusedError)));
        // CardConnectError turns such a code back into the socket's own error text, which must not
        // be empty.
        QCOMPARE(control.CardConnectError(error), control.Socket()->errorString());
        QVERIFY(!control.CardConnectError(error).isEmpty());
        QCOMPARE(control.LED()->colour(), Led::rgb(LedColour::Red));
    }

    // Events come out of the widget as its own signals, over a real socket.
    void eventsOverLoopback() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        // QPointer becomes null if the server-side socket is deleted, so the later write to it
        // cannot reach a freed object.
        QPointer<QTcpSocket> peer;
        QByteArray received;
        // As soon as the control connects, the scripted server sends hello, server information and
        // a list holding card 2, all in one write.
        connect(&server, &QTcpServer::newConnection, this, [&] {
            peer = server.nextPendingConnection();
            // Everything the control sends is collected here, so the test can look for its request
            // for the chosen card.
            connect(peer, &QTcpSocket::readyRead, this, [&] { received += peer->readAll(); });
            peer->write(BuildFrame(1, BuildMessage(MSG_HELLO, {})) + BuildFrame(2, serverInfoMessage()) +
                        BuildFrame(3, xmlMessage(cardsXml(cardXml(2, "ready", "S2")))));
        });
        Quorin control;
        QSignalSpy info(&control, &Quorin::OnServerInformation);
        QSignalSpy status(&control, &Quorin::OnCardStatus);
        QSignalSpy connected(&control, &Quorin::OnCardConnected);
        QSignalSpy disconnected(&control, &Quorin::OnCardDisconnected);
        QList<QByteArray> texts;
        // The text is a non-const reference, so the lambda stores a copy taken at the moment of
        // the signal.
        connect(&control, &Quorin::OnCardDataText, this,
                [&](const QString&, bool, const QByteArray&, const QString&, QByteArray& text) {
                    texts << text;
                });

        // The spies are checked below without waiting, so the connect call must have handled the
        // server's first replies before it returns 0.
        QCOMPARE(control.CardConnectByNumber(QStringLiteral("127.0.0.1"), server.serverPort(), 2), qint16(0));
        QCOMPARE(info.size(), 1);
        QCOMPARE(status.size(), 1);
        QCOMPARE(status.first().at(0).value<qint16>(), qint16(2));
        QCOMPARE(status.first().at(1).value<cardctl::CardStatus>().Serial, QString("S2"));
        // The control names the chosen card in an XML request, which the peer's readyRead handler
        // collects.
        QTRY_VERIFY(received.contains("<Card number=\"2\"/>"));

        // The indicators confirm the connection, and the data text carries the ~cr; and ~lf;
        // escapes.
        peer->write(BuildFrame(4, xmlMessage(indicatorsXml())) +
                    BuildFrame(5, xmlMessage(dataTextXml("A~cr;~lf;B"))));
        QTRY_COMPARE(texts.size(), 1);
        QCOMPARE(connected.size(), 1);
        // The escapes are decoded to CR LF in the text handed to the signal.
        QCOMPARE(texts.first(), QByteArray("A\r\nB"));

        // A close from the server side must give exactly one disconnect, with a true flag and a
        // fixed reason, and put the LED back to red.
        peer->close();
        QTRY_COMPARE(disconnected.size(), 1);
        QCOMPARE(disconnected.first().at(0).toBool(), true);
        QCOMPARE(disconnected.first().at(1).toString(), QString("Server closed the connection"));
        QCOMPARE(control.LED()->colour(), Led::rgb(LedColour::Red));
    }
};

// A widget test needs a QApplication, which QTEST_MAIN creates before it runs every slot.
QTEST_MAIN(TestQuorin)
#include "test_quorin.moc"
