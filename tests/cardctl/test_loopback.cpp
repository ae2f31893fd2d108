// The control end to end over TCP on 127.0.0.1 against the card-server simulator, in process:
// search, time-out, connect by number and serial, request bodies as the server receives them,
// parameter-list events, decoded texts, keep-alives, loss, quit, and the mends of faults.
// Ticks that stand for seconds are played by hand (the control's Timer stopped) or fast.

#include "cardctl/card_requests.h"
#include "cardctl/card_session.h"
#include "cardctl/quorin.h"
#include "cardctl_test_support.h"
#include "tools/card_server.h"

#include <QTest>
#include <QTimer>
#include <memory>

using namespace cardctl;
using namespace cardctl::test;
using cardsim::CardServer;
using cardsim::ReceivedRequest;
using cardsim::ServerOptions;

namespace {

ServerOptions baseOptions() {
    ServerOptions options;
    options.port = 0;
    options.cards = {cardsim::SimCard{1, "ready", "S1"}, cardsim::SimCard{3, "ready", "S3"}};
    options.keepAliveIntervalMs = 0;
    options.indicatorIntervalMs = 3600 * 1000; // one indicator right after the connect request
    return options;
}

struct Loop {
    std::unique_ptr<CardServer> server;
    Quorin control;
    SignalLog<Quorin> events{control};

    explicit Loop(const ServerOptions& options = baseOptions())
        : server(std::make_unique<CardServer>(options)) {
        QString error;
        if (!server->listen(&error)) {
            qFatal("simulator does not listen: %s", qPrintable(error));
        }
        control.Timer()->stop(); // seconds are played by the test
    }
    quint16 port() const { return server->serverPort(); }
    qint16 connectByNumber(qint16 number = 1) {
        return control.CardConnectByNumber(QStringLiteral("127.0.0.1"), port(), number);
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            control.session()->tick();
        }
    }
    QList<ReceivedRequest> requestsOf(ReceivedRequest::Kind kind) const {
        QList<ReceivedRequest> out;
        for (const ReceivedRequest& r : server->requests()) {
            if (r.kind == kind) {
                out.append(r);
            }
        }
        return out;
    }
    int keepAlivesReceived() const {
        int n = 0;
        for (const ReceivedRequest& r : requestsOf(ReceivedRequest::Kind::Control)) {
            n += r.sequence == SeqIdleKeepAlive ? 1 : 0;
        }
        return n;
    }
};

} // namespace

class TestLoopback : public QObject {
    Q_OBJECT

private slots:
    void searchFindsTheCards() {
        Loop loop;
        QCOMPARE(loop.control.CardSearch(QStringLiteral("127.0.0.1"), loop.port()), qint16(0));
        const QStringList statuses = loop.events.matching("OnCardStatus");
        QCOMPARE(statuses.size(), 2);
        QVERIFY(statuses[0].startsWith("OnCardStatus 1 ok=1"));
        QVERIFY(statuses[1].startsWith("OnCardStatus 3 ok=1"));
        QCOMPARE(loop.events.count("OnServerInformation 1"), 1);
        cardctl::CardStatus status;
        QVERIFY(loop.control.CardStatus(3, status));
        QCOMPARE(status.Serial, QString("S3"));
        QVERIFY(status.Ready);
        QVERIFY(loop.control.CardStatus(2, status));
        QVERIFY(!status.IsOk);
        // The handshake was answered, nothing else was asked, and the connection is closed.
        const auto binary = loop.requestsOf(ReceivedRequest::Kind::Binary);
        QCOMPARE(binary.size(), 2);
        QCOMPARE(binary[0].code, MSG_HELLO_REPLY);
        QCOMPARE(binary[1].code, MSG_SERVER_INFO_ACK);
        QVERIFY(loop.server->xmlRequests().isEmpty());
        QTRY_COMPARE(loop.server->sessionCount(), 0);
    }

    void enumerationTimeOut() {
        ServerOptions options = baseOptions();
        options.cardListDelayMs = -1; // the list never comes
        Loop loop(options);
        loop.control.Timer()->start(1); // thirty "seconds" quickly
        QCOMPARE(loop.control.CardSearch(QStringLiteral("127.0.0.1"), loop.port()), ErrEnumerationTimeout);
        QCOMPARE(loop.control.CardConnectError(ErrEnumerationTimeout), QString("Card enumeration time-out"));
        QCOMPARE(loop.connectByNumber(), ErrConnect);
        QCOMPARE(loop.control.CardConnectError(ErrConnect), QString("Connect Error"));
        QVERIFY(loop.server->xmlRequests().isEmpty());
    }

    void serverClosingDuringTheWaitEndsIt() {
        ServerOptions options = baseOptions();
        options.cardListDelayMs = -1;
        Loop loop(options);
        QObject::connect(loop.server.get(), &CardServer::sessionStarted, loop.server.get(), [&] {
            QTimer::singleShot(50, loop.server.get(), [&] { loop.server->closeAbruptly(); });
        });
        QCOMPARE(loop.control.CardSearch(QStringLiteral("127.0.0.1"), loop.port()), ErrConnect);
        QCOMPARE(loop.connectByNumber(), ErrConnect);
    }

    void connect_data() {
        QTest::addColumn<bool>("bySerial");
        QTest::addColumn<qint16>("card");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("by number") << false << qint16(3) << connectByNumberBody(3);
        QTest::newRow("by serial") << true << qint16(3) << connectBySerialBody("S3");
    }
    void connect() {
        QFETCH(bool, bySerial);
        QFETCH(qint16, card);
        QFETCH(QByteArray, body);
        Loop loop;
        const qint16 result = bySerial ? loop.control.CardConnectBySerial(QStringLiteral("127.0.0.1"),
                                                                          loop.port(), QStringLiteral("S3"))
                                       : loop.connectByNumber(card);
        QCOMPARE(result, qint16(0));
        QTRY_COMPARE(loop.events.count("OnCardConnected"), 1);
        QCOMPARE(loop.server->xmlRequests(), QList<QByteArray>{WrapEnvelope(body)});
        QCOMPARE(loop.control.session()->state().SelectedCard, card);
        QVERIFY(loop.server->cards().connections(card) == 1);

        loop.control.CardDisconnect();
        QTRY_COMPARE(loop.server->xmlRequests().size(), 2);
        QCOMPARE(loop.server->xmlRequests().last(), WrapEnvelope("<Disconnect/>\r\n"));
        QTRY_COMPARE(loop.server->cards().connections(card), 0);
    }

    void unknownSerialIsRefused() {
        Loop loop;
        QCOMPARE(
            loop.control.CardConnectBySerial(QStringLiteral("127.0.0.1"), loop.port(), QStringLiteral("S9")),
            ErrConnect);
        QCOMPARE(loop.control.CardConnectBySerial(QStringLiteral("127.0.0.1"), loop.port()), ErrConnect);
        QVERIFY(loop.server->xmlRequests().isEmpty());
    }

    // The two examples as the server receives them: the status request frame and the input text.
    void requestBodiesByteForByte() {
        Loop loop;
        QCOMPARE(loop.connectByNumber(), qint16(0));
        QTRY_COMPARE(loop.events.count("OnCardConnected"), 1);
        loop.server->clearRequests();
        const qint32 sequence = NextSequence(loop.control.session()->state().LastSequence);
        loop.control.CardGetStatus();
        loop.control.CardSetInput(1, 50, 0, AGC_OFF);
        QTRY_COMPARE(loop.requestsOf(ReceivedRequest::Kind::Xml).size(), 2);
        const auto xml = loop.requestsOf(ReceivedRequest::Kind::Xml);
        QCOMPARE(xml[0].frames.size(), 107);
        QCOMPARE(xml[0].frames,
                 BuildXmlFrame(sequence,
                               "<Message version=\"1.0\">\r\n<Command>\r\n<Get item=\"card status\"/>\r\n"
                               "</Command>\r\n</Message>\r\n"));
        QCOMPARE(xml[1].body,
                 QByteArray("<Message version=\"1.0\">\r\n<Command>\r\n<Set>\r\n<ParameterList>\r\n"
                            "<Parameter name=\"input\" value=\"inp1\"/>\r\n"
                            "<Parameter name=\"translation\" value=\"0\"/>\r\n"
                            "<Parameter name=\"inputgain\" value=\"50\"/>\r\n"
                            "<Parameter name=\"agc\" value=\"off\"/>\r\n\r\n</ParameterList>\r\n\r\n"
                            "</Set>\r\n</Command>\r\n</Message>\r\n"));
    }

    void parameterListEventsInFixedOrder() {
        Loop loop;
        QCOMPARE(loop.connectByNumber(), qint16(0));
        QTRY_COMPARE(loop.events.count("OnCardConnected"), 1);
        loop.control.CardSetInput(2, 60, 10700000, AGC_ON);
        loop.control.CardSetALS(ALS_START);
        loop.control.CardSetFrequency(1500, AFC_ON);
        loop.control.CardSetFilter(1700, 3000);
        loop.control.CardSetMode(QStringLiteral("MSK"), QStringLiteral("ACARS"), 2400, 170.5, 1,
                                 QStringLiteral("ascii"));
        loop.control.CardGetMode();
        QTRY_COMPARE(loop.events.count("OnCardGetFilter"), 1);
        QStringList order;
        for (const QString& line : loop.events.log) {
            if (line.startsWith("OnCardGet")) {
                order << line;
            }
        }
        QCOMPARE(order,
                 (QStringList{"OnCardGetMode [msk] [acars] 2400 170.5 1 [ascii]", "OnCardGetFrequency 1500 1",
                              "OnCardGetInput 2 60 10700000 1 2", "OnCardGetFilter 1700 3000"}));
        QCOMPARE(loop.events.count("OnCardError"), 0);
    }

    void unknownRequestIsAnsweredWithAnError() {
        Loop loop;
        QCOMPARE(loop.connectByNumber(), qint16(0));
        QTRY_COMPARE(loop.events.count("OnCardConnected"), 1);
        loop.control.CardRawReq(QStringLiteral("<Frobnicate/>\r\n"));
        QTRY_COMPARE(loop.events.count("OnCardError 3 "), 1);
        QVERIFY(loop.control.session()->isConnected());
    }

    void decodedTextsWithEscapes_data() {
        QTest::addColumn<bool>("escapeHighBytes");
        QTest::newRow("high bytes as they are") << false;
        QTest::newRow("high bytes as escapes") << true;
    }
    void decodedTextsWithEscapes() {
        QFETCH(bool, escapeHighBytes);
        ServerOptions options = baseOptions();
        options.recording = {QByteArray("\r\n2.D-ABCD\x7F"
                                        "5UHELLO\r\nLINE 2\r\n\x03"),
                             QByteArray("A~cr;<b>&amp;\tcaf\xE9 \xFF"), QByteArray("\x01\x02~#x41; ok")};
        options.recording.last() = QByteArray("\x01\x02 ~ ok"); // a literal hex escape cannot travel
        options.messagesPerSecond = 500;
        options.escapeHighBytes = escapeHighBytes;
        Loop loop(options);
        QCOMPARE(loop.connectByNumber(), qint16(0));
        QTRY_COMPARE(loop.events.texts.size(), 3);
        QCOMPARE(loop.events.texts, options.recording);
    }

    void keepAliveEveryFifthIdleTick() {
        Loop loop;
        QCOMPARE(loop.connectByNumber(), qint16(0));
        QTRY_COMPARE(loop.events.count("OnCardConnected"), 1);
        loop.tick(); // the connect request went out in this second
        loop.tick(4);
        QTest::qWait(50);
        QCOMPARE(loop.keepAlivesReceived(), 0);
        loop.tick();
        QTRY_COMPARE(loop.keepAlivesReceived(), 1);
        loop.tick(5);
        QTRY_COMPARE(loop.keepAlivesReceived(), 2);
        const auto control = loop.requestsOf(ReceivedRequest::Kind::Control);
        QCOMPARE(control.last().frames, BuildFrame(SeqIdleKeepAlive, {}));
        QVERIFY(loop.control.session()->isConnected());
    }

    void lossAfterNinetySilentTicks() {
        Loop loop; // indicators hourly, no keep-alives, no recording: the server falls silent
        QCOMPARE(loop.connectByNumber(), qint16(0));
        QTRY_COMPARE(loop.events.count("OnCardConnected"), 1);
        loop.tick(LossSilentTicks);
        QCOMPARE(loop.events.count("OnCardDisconnected"), 0);
        loop.tick();
        QCOMPARE(loop.events.matching("OnCardDisconnected"),
                 QStringList{"OnCardDisconnected 0 [Network connexion lost]"});
        QTRY_COMPARE(loop.server->sessionCount(), 0);
    }

    void quitFrame() {
        Loop loop;
        QCOMPARE(loop.connectByNumber(), qint16(0));
        QTRY_COMPARE(loop.events.count("OnCardConnected"), 1);
        loop.server->sendQuit();
        QTRY_COMPARE(loop.events.matching("OnCardDisconnected"),
                     QStringList{"OnCardDisconnected 1 [Server quit]"});
        QVERIFY(!loop.control.session()->isConnected());
        QTest::qWait(200);
        QCOMPARE(loop.events.count("OnCardDisconnected"), 1); // the close after the quit says nothing more
    }

    // --- Mends of faults, over TCP ---------------------------------------------------------

    void textsSurviveAwkwardFraming_data() {
        QTest::addColumn<int>("fault");
        QTest::newRow("every byte its own arrival") << 0;
        QTest::newRow("messages in 32768-byte pieces") << 1;
        QTest::newRow("last full piece flagged final") << 2;
        QTest::newRow("keep-alives between frames") << 3;
    }
    void textsSurviveAwkwardFraming() {
        QFETCH(int, fault);
        ServerOptions options = baseOptions();
        options.recording = {"FIRST\r\n", "SECOND~", "THIRD\x7F"};
        options.messagesPerSecond = 200;
        switch (fault) {
        case 0:
            options.misbehaviour.splitBytes = true;
            break;
        case 1:
            options.misbehaviour.bigMessageBytes = 70000;
            break;
        case 2:
            options.misbehaviour.bigMessageBytes = 2 * PieceThreshold;
            options.misbehaviour.longFinalPiece = true;
            break;
        default:
            options.misbehaviour.interleaveKeepAlives = true;
            break;
        }
        Loop loop(options);
        QCOMPARE(loop.connectByNumber(), qint16(0));
        QTRY_COMPARE_WITH_TIMEOUT(loop.events.texts.size(), 3, 20000);
        QCOMPARE(loop.events.texts, options.recording);
        QCOMPARE(loop.events.count("OnCardConnected"), 1);
    }

    void malformedXmlReachesTheHostAndTheSessionGoesOn() {
        ServerOptions options = baseOptions();
        options.recording = {"ONE", "TWO", "THREE"};
        options.messagesPerSecond = 200;
        options.misbehaviour.malformedEvery = 2;
        Loop loop(options);
        QCOMPARE(loop.connectByNumber(), qint16(0));
        QTRY_COMPARE(loop.events.texts.size(), 2);
        QCOMPARE(loop.events.texts, (QList<QByteArray>{"ONE", "THREE"}));
        QCOMPARE(loop.events.count("xmlLoadFailed Error Loading: "), 1);
        QVERIFY(loop.control.session()->isConnected());
    }

    void corruptAndTruncatedMessagesAreDroppedAlone() {
        Loop loop;
        QCOMPARE(loop.connectByNumber(), qint16(0));
        QTRY_COMPARE(loop.events.count("OnCardConnected"), 1);
        loop.server->sendRawBytes(EncodeInt32(FrameMarker) + EncodeInt32(50) + EncodeInt32(-1) +
                                  EncodeInt32(1));
        loop.server->sendMessage(serverInfoMessage().left(21));
        loop.server->sendMessage(QByteArray("\x01", 1));
        loop.server->sendMessage(
            xmlMessage("<Message><Data><Text channel=\"1\"><Raw>x</Raw></Text></Data></Message>"));
        loop.server->sendDataText("STILL HERE");
        QTRY_COMPARE(loop.events.texts, QList<QByteArray>{"STILL HERE"});
        QVERIFY(loop.control.session()->isConnected());
        QCOMPARE(loop.events.count("OnCardDisconnected"), 0);
    }

    // The server cutting a card session is reported; connecting again starts clean and confirms
    // the card again.
    void serverCutThenReconnect() {
        Loop loop;
        QCOMPARE(loop.connectByNumber(), qint16(0));
        QTRY_COMPARE(loop.events.count("OnCardConnected"), 1);
        loop.server->closeAbruptly(); // half a frame, then the connection is gone
        QTRY_COMPARE(loop.events.matching("OnCardDisconnected"),
                     QStringList{"OnCardDisconnected 1 [Server closed the connection]"});
        QVERIFY(!loop.control.session()->isConnected());

        QCOMPARE(loop.connectByNumber(), qint16(0));
        QTRY_COMPARE(loop.events.count("OnCardConnected"), 2);
        loop.server->sendDataText("FRESH");
        QTRY_COMPARE(loop.events.texts, QList<QByteArray>{"FRESH"});
    }
};

QTEST_MAIN(TestLoopback)
#include "test_loopback.moc"
