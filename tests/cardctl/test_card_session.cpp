// The session through a fake card server device: handshake, card list wait, connect operations,
// requests and their sequence numbers, the tick rules, the quit frame and the failure paths.

#include "cardctl/card_requests.h"
#include "cardctl/card_session.h"
#include "cardctl_test_support.h"

#include <QTest>
#include <QTimer>

using namespace cardctl;
using namespace cardctl::test;

namespace {

using SessionLog = SignalLog<CardSession>;

const QByteArray kCards = cardsXml(cardXml(1, "ready", "S1") + cardXml(3, "ready", "S3"));

// The server's usual opening: MSG_HELLO, MSG_SERVER_INFO and the card list, in the event loop
// right after the connection comes up (as a real server's first bytes would).
void greetOnOpen(FakeServerDevice& device, bool withCards = true) {
    device.onOpen = [withCards](FakeServerDevice& d) {
        QTimer::singleShot(0, &d, [&d, withCards] {
            d.pushFrame(1, BuildMessage(MSG_HELLO, {}));
            d.pushFrame(2, serverInfoMessage());
            if (withCards) {
                d.pushFrame(3, xmlMessage(kCards));
            }
        });
    };
}

// Plays the seconds quickly while an operation waits.
struct FastTicks {
    QTimer timer;
    explicit FastTicks(CardSession& s) {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, &s, &CardSession::tick);
        timer.start();
    }
};

struct Fixture {
    FakeServerDevice device;
    CardSession session{&device};
    SessionLog events{session};

    // Connected to card 1 with the session ready; the written bytes cleared.
    void connectCard(qint16 number = 1) {
        greetOnOpen(device);
        QCOMPARE(session.CardConnectByNumber("127.0.0.1", 33234, number), qint16(0));
        device.written.clear();
        events.log.clear();
    }
    int keepAlives() const {
        const auto frames = device.writtenFrames();
        return int(std::count_if(frames.begin(), frames.end(),
                                 [](const Frame& f) { return f.header.sequence == SeqIdleKeepAlive; }));
    }
};

} // namespace

class TestCardSession : public QObject {
    Q_OBJECT

private slots:
    void searchCollectsTheCardList() {
        Fixture f;
        cardctl::CardStatus status;
        QVERIFY(!f.session.CardStatus(3, status)); // no list yet
        greetOnOpen(f.device);
        QCOMPARE(f.session.CardSearch(), qint16(0));
        QCOMPARE(f.events.log,
                 (QStringList{
                     "OnServerInformation 1 7 2.1 1.0 1234 [2024-03-01] [12:00:00] [2.1] [PCI decoder]",
                     "OnCardStatus 1 ok=1 conn=0 n=1 [Card 1] [pci1] [S1] access=1 ready=1 [ready] c=0",
                     "OnCardStatus 3 ok=1 conn=0 n=3 [Card 3] [pci3] [S3] access=1 ready=1 [ready] c=0"}));
        // Handshake answered under the sequence numbers of the frames answered; nothing else sent.
        QCOMPARE(f.device.written, BuildFrame(1, BuildHelloReply()) + BuildFrame(2, BuildServerInfoAck()));
        QVERIFY(!f.device.isOpen());
        QVERIFY(!f.session.isConnected());
        QCOMPARE(f.events.led,
                 (QList<int>{int(LedColour::Orange), int(LedColour::Green), int(LedColour::Red)}));

        QVERIFY(f.session.CardStatus(3, status));
        QVERIFY(status.IsOk);
        QCOMPARE(status.Serial, QString("S3"));
        QVERIFY(f.session.CardStatus(2, status));
        QVERIFY(!status.IsOk);
        QVERIFY(!f.session.CardStatus(8, status));
        QVERIFY(!f.session.CardStatus(0, status));
    }

    void eventsReachTheHostBeforeTheReply() {
        Fixture f;
        QByteArray writtenAtEvent = "unset";
        QObject::connect(&f.session, &CardSession::cardEvent, &f.events, [&](CardEvent& event) {
            if (std::holds_alternative<events::ServerInformation>(event)) {
                writtenAtEvent = f.device.written;
            }
        });
        greetOnOpen(f.device);
        QCOMPARE(f.session.CardSearch(), qint16(0));
        QCOMPARE(writtenAtEvent, BuildFrame(1, BuildHelloReply())); // the ack had not left yet
    }

    // Merged in one arrival, or cut at every byte: the same messages, the same replies.
    void arrivalsMergedOrSplit_data() {
        QTest::addColumn<int>("chunk");
        QTest::newRow("one arrival") << 100000;
        QTest::newRow("every byte its own arrival") << 1;
        QTest::newRow("seven-byte arrivals") << 7;
    }
    void arrivalsMergedOrSplit() {
        QFETCH(int, chunk);
        Fixture f;
        const QByteArray stream = BuildFrame(1, BuildMessage(MSG_HELLO, {})) + BuildFrame(SeqKeepAlive, {}) +
                                  BuildFrame(2, serverInfoMessage()) + BuildFrame(3, xmlMessage(kCards));
        f.device.onOpen = [&stream, chunk](FakeServerDevice& d) {
            QTimer::singleShot(0, &d, [&d, &stream, chunk] {
                for (qsizetype at = 0; at < stream.size(); at += chunk) {
                    d.push(stream.mid(at, chunk));
                }
            });
        };
        QCOMPARE(f.session.CardSearch(), qint16(0));
        QCOMPARE(f.events.count("OnCardStatus"), 2);
        QCOMPARE(f.device.written, BuildFrame(1, BuildHelloReply()) + BuildFrame(2, BuildServerInfoAck()));
    }

    void enumerationTimeOut() {
        Fixture f;
        greetOnOpen(f.device, false);
        {
            FastTicks ticks(f.session);
            QCOMPARE(f.session.CardSearch(), ErrEnumerationTimeout);
        }
        QCOMPARE(f.session.enumerationTicks(), EnumerationTimeoutTicks);
        QCOMPARE(f.session.CardConnectError(10999), QString("Card enumeration time-out"));
        QCOMPARE(f.keepAlives(), 0); // no keep-alive while the card list is awaited
        QVERIFY(!f.device.isOpen());

        FastTicks ticks(f.session);
        QCOMPARE(f.session.CardConnectByNumber(), ErrConnect);
        QCOMPARE(f.session.CardConnectError(-1), QString("Connect Error"));
        QVERIFY(!f.device.isOpen());
    }

    void connectionRefused() {
        Fixture f;
        f.device.failOpen = true;
        const qint16 error = f.session.CardSearch();
        QCOMPARE(error, qint16(SocketErrorBase - 1));
        QCOMPARE(f.session.CardConnectError(error), QString("Connection refused"));
        QCOMPARE(f.session.CardConnectByNumber(), error);
        QCOMPARE(f.session.CardConnectError(0), QString());
    }

    // The server closing the connection ends a wait for the card list at once.
    void serverClosesDuringTheWait() {
        Fixture f;
        f.device.onOpen = [](FakeServerDevice& d) {
            QTimer::singleShot(0, &d, [&d] {
                d.pushFrame(1, BuildMessage(MSG_HELLO, {}));
                d.serverClose();
            });
        };
        QCOMPARE(f.session.CardSearch(), ErrConnect);
        QCOMPARE(f.session.CardConnectError(ErrConnect), QString("Connect Error"));
        QCOMPARE(f.session.CardConnectByNumber(), ErrConnect);
        QCOMPARE(f.session.CardConnectBySerial({}, -1, "S1"), ErrConnect);
        QCOMPARE(f.events.count("OnCardDisconnected"), 0); // no card was requested
    }

    void connectByNumber_data() {
        QTest::addColumn<qint16>("number");
        QTest::addColumn<qint16>("result");
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("card 3") << qint16(3) << qint16(0) << connectByNumberBody(3);
        QTest::newRow("0 asks for card 1") << qint16(0) << qint16(0) << connectByNumberBody(1);
        QTest::newRow("card 2 is not checked against the list")
            << qint16(2) << qint16(0) << connectByNumberBody(2);
        QTest::newRow("8 is refused") << qint16(8) << ErrConnect << QByteArray();
    }
    void connectByNumber() {
        QFETCH(qint16, number);
        QFETCH(qint16, result);
        QFETCH(QByteArray, request);
        Fixture f;
        greetOnOpen(f.device);
        QCOMPARE(f.session.CardConnectByNumber({}, -1, number), result);
        const auto requests = f.device.writtenRequests();
        if (request.isEmpty()) {
            QVERIFY(requests.isEmpty());
            QVERIFY(!f.device.isOpen());
            QCOMPARE(f.session.state().SelectedCard, qint16(-1));
            return;
        }
        QCOMPARE(requests, QList<QByteArray>{WrapEnvelope(request)});
        QCOMPARE(f.device.writtenFrames().last().header.sequence, 4); // after the card list's frame 3
        QVERIFY(f.device.isOpen());
        // The card's first indicator confirms it, once.
        f.device.pushFrame(4, xmlMessage(indicatorsXml()));
        f.device.pushFrame(5, xmlMessage(indicatorsXml("other")));
        QCOMPARE(f.events.count("OnCardConnected"), 1);
    }

    void connectBySerial_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<qint16>("result");
        QTest::addColumn<qint16>("selected");
        QTest::newRow("serial of card 3") << "S3" << qint16(0) << qint16(3);
        QTest::newRow("empty serial") << "" << ErrConnect << qint16(-1);
        QTest::newRow("serial in no slot") << "S9" << ErrConnect << qint16(-1);
    }
    void connectBySerial() {
        QFETCH(QString, serial);
        QFETCH(qint16, result);
        QFETCH(qint16, selected);
        Fixture f;
        greetOnOpen(f.device);
        QCOMPARE(f.session.CardConnectBySerial("127.0.0.1", 33234, serial), result);
        QCOMPARE(f.session.state().SelectedCard, selected);
        if (result == 0) {
            QCOMPARE(f.device.writtenRequests(),
                     QList<QByteArray>{WrapEnvelope(connectBySerialBody(serial))});
        } else {
            QVERIFY(f.device.writtenRequests().isEmpty());
            QVERIFY(!f.device.isOpen());
        }
    }

    // A host may destroy the control from inside an event, even in the middle of a wait and of
    // a card list: the rest of the message is given up and the wait returns.
    void destroyedFromInsideAnEvent() {
        FakeServerDevice device;
        auto* session = new CardSession(&device);
        greetOnOpen(device);
        int statuses = 0;
        QObject::connect(session, &CardSession::cardEvent, &device, [&](CardEvent& event) {
            if (std::holds_alternative<events::CardStatus>(event)) {
                ++statuses;
                delete session;
            }
        });
        QCOMPARE(session->CardSearch(), ErrConnect);
        QCOMPARE(statuses, 1);
    }

    // --- Requests ---------------------------------------------------------------------------

    void requestFollowsTheLastDataFrame() {
        Fixture f;
        f.connectCard();
        f.device.pushFrame(41, xmlMessage(indicatorsXml()));
        f.device.written.clear();
        f.session.CardGetStatus();
        QCOMPARE(f.device.written.size(), 107);
        QCOMPARE(f.device.written.left(16), QByteArray::fromHex("342783272a0000005b00000001000000"));
        QCOMPARE(f.device.written.mid(16, 4), QByteArray::fromHex("00000003"));
        QCOMPARE(f.device.written.mid(20),
                 QByteArray("<Message version=\"1.0\">\r\n<Command>\r\n<Get item=\"card status\"/>\r\n"
                            "</Command>\r\n</Message>\r\n"));
        // With no frame received in between, the next request carries the same number.
        f.session.CardGetMode();
        QCOMPARE(f.device.writtenFrames().last().header.sequence, 42);
        // After the highest sequence number the next request carries 0.
        f.device.pushFrame(std::numeric_limits<qint32>::max(), xmlMessage(indicatorsXml("x")));
        f.session.CardGetMode();
        QCOMPARE(f.device.writtenFrames().last().header.sequence, 0);
    }

    void setInputExampleGoesOutAsOneFrame() {
        Fixture f;
        f.connectCard();
        f.session.CardSetInput(1, 50, 0, AGC_OFF);
        QCOMPARE(f.device.writtenRequests(),
                 QList<QByteArray>{WrapEnvelope(setInputBody(1, 50, 0, AGC_OFF))});
        f.device.written.clear();
        f.session.CardSetInput();  // every setting left out
        f.session.CardSetFilter(); // likewise
        QVERIFY(f.device.written.isEmpty());
    }

    void requestsWaitForTheServerDescription() {
        Fixture f;
        f.device.open(QIODevice::ReadWrite); // not through the session: not connected
        f.session.CardGetStatus();
        QVERIFY(f.device.written.isEmpty());

        Fixture g;
        g.connectCard();
        g.device.pushFrame(10, BuildMessage(MSG_HELLO, {})); // a new handshake begins
        g.device.written.clear();
        g.session.CardGetStatus();
        g.session.CardRawReq("<X/>");
        QVERIFY(g.device.written.isEmpty());
        g.device.pushFrame(11, serverInfoMessage());
        g.device.written.clear();
        g.session.CardRawReq("<X/>");
        QCOMPARE(g.device.writtenRequests(), QList<QByteArray>{WrapEnvelope("<X/>")});
    }

    void requestsFromInsideAnEvent() {
        Fixture f;
        greetOnOpen(f.device);
        QObject::connect(&f.session, &CardSession::cardEvent, &f.events, [&](CardEvent& event) {
            if (std::holds_alternative<events::CardConnected>(event)) {
                f.session.CardSetALS(ALS_START);
            }
        });
        QCOMPARE(f.session.CardConnectByNumber(), qint16(0));
        f.device.written.clear();
        f.device.pushFrame(9, xmlMessage(indicatorsXml()));
        QCOMPARE(f.device.writtenRequests(), QList<QByteArray>{WrapEnvelope(setAlsBody(ALS_START))});
    }

    void hostMayReplaceTheText() {
        Fixture f;
        f.connectCard();
        QObject::connect(&f.session, &CardSession::cardEvent, &f.events, [](CardEvent& event) {
            if (auto* text = std::get_if<events::DataText>(&event)) {
                text->Text = "replaced:" + text->Text;
            }
        });
        QByteArray seenLater;
        QObject::connect(&f.session, &CardSession::cardEvent, &f.events, [&](CardEvent& event) {
            if (auto* text = std::get_if<events::DataText>(&event)) {
                seenLater = text->Text;
            }
        });
        f.device.pushFrame(9, xmlMessage(dataTextXml("abc")));
        QCOMPARE(f.events.texts, QList<QByteArray>{"abc"});
        QCOMPARE(seenLater, QByteArray("replaced:abc"));
    }

    // --- Disconnection ----------------------------------------------------------------------

    void disconnectReleasesTheCard() {
        Fixture f;
        f.connectCard(3);
        f.device.pushFrame(9, xmlMessage(indicatorsXml()));
        QVERIFY(f.session.state().CardSlots[2].IsConnected);
        f.device.written.clear();
        f.session.CardDisconnect();
        QCOMPARE(f.device.writtenRequests(), QList<QByteArray>{WrapEnvelope("<Disconnect/>\r\n")});
        QVERIFY(!f.session.state().CardSlots[2].IsConnected);
        QVERIFY(!f.session.state().CardSlots[2].IsOk);
        QCOMPARE(f.session.state().SelectedCard, qint16(-1));
        QVERIFY(!f.device.isOpen());
        QCOMPARE(f.events.led.last(), int(LedColour::Red));
        QCOMPARE(f.events.count("OnCardDisconnected"), 0);

        f.device.written.clear();
        f.session.CardDisconnect(); // no card selected: nothing sent
        QVERIFY(f.device.written.isEmpty());
    }

    void quitFrame() {
        Fixture f;
        f.connectCard();
        f.events.led.clear();
        f.device.push(BuildFrame(SeqQuit, {}) + BuildFrame(9, xmlMessage(dataTextXml("after quit"))));
        QCOMPARE(f.events.log, QStringList{"OnCardDisconnected 1 [Server quit]"});
        QCOMPARE(f.events.led, (QList<int>{int(LedColour::LightBlue), int(LedColour::Red)}));
        QVERIFY(!f.session.isConnected());
        QVERIFY(!f.device.isOpen());
    }

    // --- Ticks ------------------------------------------------------------------------------

    void keepAliveAfterEveryFifthIdleTick() {
        Fixture f;
        f.connectCard();
        f.session.tick(); // the connect request went out in this second
        for (int i = 1; i <= 4; ++i) {
            f.session.tick();
        }
        QCOMPARE(f.keepAlives(), 0);
        f.session.tick();
        QCOMPARE(f.keepAlives(), 1);
        QCOMPARE(f.device.writtenFrames().last().payload.size(), 0);
        QCOMPARE(f.device.written.right(16), BuildFrame(-3, {}));
        for (int i = 0; i < 5; ++i) {
            f.session.tick();
        }
        QCOMPARE(f.keepAlives(), 2);
        // Ticks with a request sent do not count; idle ticks count even when not consecutive.
        f.session.tick();
        f.session.tick();
        f.session.CardGetStatus();
        f.session.tick();
        f.session.tick();
        f.session.tick();
        QCOMPARE(f.keepAlives(), 2);
        f.session.tick();
        QCOMPARE(f.keepAlives(), 3);
    }

    void lossAfterNinetySilentTicks() {
        Fixture f;
        f.connectCard();
        for (int i = 0; i < 89; ++i) {
            f.session.tick();
        }
        f.device.pushFrame(SeqKeepAlive, {}); // any arrival resets the count
        for (int i = 0; i < 89; ++i) {
            f.session.tick();
        }
        QVERIFY(f.session.isConnected());
        QCOMPARE(f.events.count("OnCardDisconnected"), 0);
        f.session.tick(); // received-flag tick
        f.session.tick();
        QCOMPARE(f.events.log, QStringList{"OnCardDisconnected 0 [Network connexion lost]"});
        QVERIFY(!f.session.isConnected());
        QVERIFY(!f.device.isOpen());
        QCOMPARE(f.events.led.last(), int(LedColour::Red));
    }

    // --- Mends of faults --------------------------------------------------------------------

    void frameSplitOverArrivalsIsKept() {
        Fixture f;
        f.connectCard();
        const QByteArray frame = BuildFrame(12, xmlMessage(dataTextXml("split")));
        f.device.push("junk" + frame.left(10));
        f.device.push(frame.mid(10, 30));
        f.device.push(frame.mid(40));
        QCOMPARE(f.events.texts, QList<QByteArray>{"split"});
    }

    void corruptHeaderResynchronises() {
        Fixture f;
        f.connectCard();
        const QByteArray bad = EncodeInt32(FrameMarker) + EncodeInt32(5) + EncodeInt32(-100) + EncodeInt32(1);
        f.device.push(bad + BuildFrame(6, xmlMessage(dataTextXml("after"))));
        QCOMPARE(f.events.texts, QList<QByteArray>{"after"});
        QVERIFY(f.session.isConnected());
    }

    // Each violation reaches the host once, by kind, and the session goes on with the next frame.
    void protocolViolationsAreReportedByKind_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kind");
        const QByteArray marker = EncodeInt32(FrameMarker);
        QTest::newRow("bytes outside any frame")
            << QByteArray("junk!") << int(ProtocolViolationKind::StrayBytes);
        QTest::newRow("negative length") << marker + EncodeInt32(5) + EncodeInt32(-100) + EncodeInt32(1)
                                         << int(ProtocolViolationKind::BadHeader);
        QTest::newRow("length beyond the bound")
            << marker + EncodeInt32(5) + EncodeInt32(MaxFrameLength + 1) + EncodeInt32(1)
            << int(ProtocolViolationKind::OversizeLength);
        QTest::newRow("message shorter than its code")
            << BuildFrame(5, "\x01\x02") << int(ProtocolViolationKind::TruncatedMessage);
        QTest::newRow("server description cut short")
            << BuildFrame(5, serverInfoMessage().left(20)) << int(ProtocolViolationKind::TruncatedMessage);
        QTest::newRow("unknown message code")
            << BuildFrame(5, BuildMessage(0x00400000, "x")) << int(ProtocolViolationKind::UnknownMessage);
        QTest::newRow("document that does not parse")
            << BuildFrame(5, xmlMessage("<Message><Data>")) << int(ProtocolViolationKind::MalformedXml);
        QTest::newRow("document nested too deeply")
            << BuildFrame(5, xmlMessage(QByteArray(300 * 3, 'x').replace("xxx", "<a>")))
            << int(ProtocolViolationKind::XmlTooDeep);
        QTest::newRow("indicator without its level")
            << BuildFrame(5, xmlMessage("<Message><Indicators status=\"s\" bargraph=\"#\"/></Message>"))
            << int(ProtocolViolationKind::IncompleteElement);
    }
    void protocolViolationsAreReportedByKind() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kind);
        Fixture f;
        f.connectCard();
        f.device.push(bytes + BuildFrame(6, xmlMessage(dataTextXml("after"))));
        QCOMPARE(f.events.violations, QList<ProtocolViolationKind>{ProtocolViolationKind(kind)});
        QCOMPARE(f.events.texts, QList<QByteArray>{"after"});
        QVERIFY(f.session.isConnected());
    }

    void longFinalPieceIsHandled() {
        Fixture f;
        f.connectCard();
        QByteArray message = xmlMessage(dataTextXml(QByteArray(40000, 'L')));
        QVERIFY(message.size() >= PieceThreshold);
        f.device.pushFrame(7, message); // one frame, Final 1
        QCOMPARE(f.events.texts.size(), 1);
        QCOMPARE(f.events.texts.first().size(), 40000);
    }

    void piecesOfACutMessageDoNotGlueOntoTheNextConnection() {
        Fixture f;
        f.connectCard();
        const QByteArray big = xmlMessage(dataTextXml(QByteArray(70000, 'B')));
        QByteArray firstPiece = EncodeInt32(FrameMarker) + EncodeInt32(7) + EncodeInt32(PieceThreshold) +
                                EncodeInt32(0) + big.left(PieceThreshold);
        f.device.push(firstPiece);
        QVERIFY(f.session.reassemblyBuffer().size() > 0);
        f.session.CardDisconnect();
        f.connectCard();
        QCOMPARE(f.session.reassemblyBuffer().size(), 0);
        f.device.pushFrame(8, xmlMessage(dataTextXml("fresh")));
        QCOMPARE(f.events.texts, QList<QByteArray>{"fresh"});
    }

    void reconnectingConfirmsTheCardAgain() {
        Fixture f;
        f.connectCard();
        f.device.pushFrame(9, xmlMessage(indicatorsXml()));
        QCOMPARE(f.events.count("OnCardConnected"), 1);
        for (int i = 0; i <= LossSilentTicks; ++i) {
            f.session.tick();
        }
        QCOMPARE(f.events.count("OnCardDisconnected 0"), 1);
        f.connectCard();
        f.device.pushFrame(9, xmlMessage(indicatorsXml("again")));
        QCOMPARE(f.events.count("OnCardConnected"), 1);
    }

    void serverClosingACardSessionIsReported() {
        Fixture f;
        f.connectCard();
        f.device.pushFrame(9, xmlMessage(indicatorsXml()));
        f.events.log.clear();
        f.device.serverClose();
        QCOMPARE(f.events.log, QStringList{"OnCardDisconnected 1 [Server closed the connection]"});
        QVERIFY(!f.session.isConnected());
        QCOMPARE(f.events.led.last(), int(LedColour::Red));
        // The silence watchdog stays quiet afterwards.
        for (int i = 0; i < 100; ++i) {
            f.session.tick();
        }
        QCOMPARE(f.events.count("OnCardDisconnected"), 1);
    }

    void malformedMessagesLeaveTheSessionUp() {
        Fixture f;
        f.connectCard();
        f.device.push(BuildFrame(9, serverInfoMessage().left(20)) + BuildFrame(10, "\x01") +
                      BuildFrame(11, xmlMessage("<Message><Data>")) +
                      BuildFrame(12, xmlMessage(dataTextXml("still here"))));
        QCOMPARE(f.events.count("xmlLoadFailed Error Loading: 4 "), 1);
        QCOMPARE(f.events.texts, QList<QByteArray>{"still here"});
        QVERIFY(f.session.isConnected());
        QVERIFY(f.session.state().SessionReady);
    }
};

QTEST_GUILESS_MAIN(TestCardSession)
#include "test_card_session.moc"
