// The simulated card server over real TCP on 127.0.0.1 (port 0), driven by a raw socket client
// that cuts what it receives into frames and messages and sends requests by hand.

#include "cardctl/wire_codec.h"
#include "tools/acars_recording.h"
#include "tools/card_server.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

using cardsim::CardServer;
using cardsim::ReceivedRequest;
using cardsim::ServerOptions;

namespace {

constexpr int kWaitMs = 5000;

// Options for fast tests: a free port, no periodic traffic unless a test asks for it.
ServerOptions testOptions() {
    ServerOptions options;
    options.port = 0;
    options.cards = cardsim::defaultCards(); // 1 ready "QX100417", 2 busy "QX100522"
    options.indicatorIntervalMs = 0;
    options.keepAliveIntervalMs = 0;
    options.messagesPerSecond = 1000;
    return options;
}

// Runs the event loop until the predicate holds. Unlike QTest::qWaitFor it never sleeps between
// passes, so the server's byte-by-byte writer (one byte per pass) runs at full speed.
bool waitFor(const std::function<bool()>& predicate, int timeoutMs) {
    if (predicate())
        return true;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (predicate() || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start();
    loop.exec();
    return predicate();
}

qint32 codeOf(const QByteArray& message) {
    return cardctl::DecodeInt32(message, 0).value_or(0);
}

// The XML document of a message, or a null document when it does not parse.
QDomDocument documentOf(const QByteArray& message) {
    QDomDocument document;
    if (codeOf(message) != cardctl::MSG_XML || !document.setContent(QString::fromLatin1(message.mid(4))))
        return QDomDocument();
    return document;
}

QDomElement firstElement(const QByteArray& message, const QString& tag) {
    return documentOf(message).elementsByTagName(tag).item(0).toElement();
}

// A client that speaks the protocol by hand.
class RawClient : public QObject {
public:
    explicit RawClient(quint16 port) {
        m_clock.start();
        connect(&socket, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(&socket, &QTcpSocket::disconnected, this, [this] { disconnected = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }

    QTcpSocket socket;
    QByteArray bytes; // everything received
    int arrivals = 0;
    QList<cardctl::Frame> frames; // control frames included
    QList<QByteArray> messages;
    QList<qint64> messageTimes; // ms since the client was made, per message
    cardctl::ReceiveBuffer receive;
    qint32 lastSequence = 0;
    bool disconnected = false;

    void sendMessage(qint32 sequence, const QByteArray& message) {
        socket.write(cardctl::BuildFrame(sequence, message));
    }
    void sendXml(const QByteArray& body) {
        sendMessage(cardctl::NextSequence(lastSequence),
                    cardctl::BuildMessage(cardctl::MSG_XML, cardctl::WrapEnvelope(body)));
    }
    bool waitForMessages(qsizetype count) {
        return waitFor([&] { return messages.size() >= count; }, kWaitMs);
    }
    bool waitForDisconnect() {
        return waitFor([&] { return disconnected; }, kWaitMs);
    }
    // Answers the handshake and waits for the card list; true when it came.
    bool handshake(int cardListWaitMs = kWaitMs) {
        if (!waitForMessages(1) || codeOf(messages[0]) != cardctl::MSG_HELLO)
            return false;
        sendMessage(lastSequence, cardctl::BuildHelloReply());
        if (!waitForMessages(2) || codeOf(messages[1]) != cardctl::MSG_SERVER_INFO)
            return false;
        sendMessage(lastSequence, cardctl::BuildServerInfoAck());
        return waitFor([&] { return messages.size() >= 3; }, cardListWaitMs) &&
               !firstElement(messages[2], QStringLiteral("cards")).isNull();
    }
    bool connectCard(int number) {
        const qsizetype before = messages.size();
        sendXml("<Connect>\r\n<Card number=\"" + QByteArray::number(number) + "\"/>\r\n</Connect>\r\n");
        return waitForMessages(before + 1) &&
               !firstElement(messages[before], QStringLiteral("indicators")).isNull();
    }
    // Sends a request and returns the next message.
    QByteArray ask(const QByteArray& body) {
        const qsizetype before = messages.size();
        sendXml(body);
        return waitForMessages(before + 1) ? messages[before] : QByteArray();
    }
    // Messages holding a given element, in order.
    QList<QByteArray> messagesWith(const QString& tag) const {
        QList<QByteArray> found;
        for (const QByteArray& m : messages) {
            if (!firstElement(m, tag).isNull())
                found.append(m);
        }
        return found;
    }

private:
    void read() {
        const QByteArray chunk = socket.readAll();
        ++arrivals;
        bytes += chunk;
        receive.append(chunk);
        while (std::optional<cardctl::Frame> frame = receive.ExtractFrame()) {
            frames.append(*frame);
            if (frame->isControl())
                continue;
            lastSequence = frame->header.sequence;
            if (std::optional<QByteArray> message = m_reassembly.ReassembleMessage(*frame)) {
                messages.append(*message);
                messageTimes.append(m_clock.elapsed());
            }
        }
    }

    cardctl::ReassemblyBuffer m_reassembly;
    QElapsedTimer m_clock;
};

// Short link-test texts from aircraft .A, .B, ... in block order.
QList<QByteArray> shortTexts(int count) {
    QList<QByteArray> texts;
    for (int i = 0; i < count; ++i)
        texts.append("M=2 ADDR=." + QByteArray(1, char('A' + i)) +
                     " TA=A ML=Q0 B=" + QByteArray::number(i + 1));
    return texts;
}

// The texts of the data elements received, as they stood in the XML (still escaped).
QList<QByteArray> translatedTexts(const RawClient& client) {
    QList<QByteArray> texts;
    for (const QByteArray& m : client.messagesWith(QStringLiteral("data")))
        texts.append(firstElement(m, QStringLiteral("translated")).text().toLatin1());
    return texts;
}

} // namespace

class TestCardServer : public QObject {
    Q_OBJECT

private slots:
    void handshakeOpensTheSessionAndListsTheCards() {
        ServerOptions options = testOptions();
        options.firstSequence = 41;
        CardServer server(options);
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());

        QCOMPARE(codeOf(client.messages[0]), cardctl::MSG_HELLO);
        QCOMPARE(client.frames[0].header.sequence, 41);
        const QByteArray info = client.messages[1];
        QCOMPARE(cardctl::DecodeInt32(info, 4).value_or(-1), 1); // ConnectionInfo: the first connection
        QVERIFY(info.contains(cardctl::EncodeTextField("cardsim 2.1")));
        QCOMPARE(client.frames[1].header.sequence, 42);

        // One card element per slot, the empty ones as "no-card".
        const QDomElement cards = firstElement(client.messages[2], QStringLiteral("cards"));
        const QDomNodeList list = cards.elementsByTagName(QStringLiteral("card"));
        QCOMPARE(list.size(), 8);
        const QDomElement first = list.item(0).toElement();
        QCOMPARE(first.attribute("number"), QStringLiteral("1"));
        QCOMPARE(first.attribute("status"), QStringLiteral("ready"));
        QCOMPARE(first.attribute("serial-nr"), QStringLiteral("QX100417"));
        QCOMPARE(first.attribute("connections"), QStringLiteral("0"));
        QCOMPARE(first.attribute("remote-access"), QStringLiteral("yes"));
        QCOMPARE(list.item(1).toElement().attribute("status"), QStringLiteral("busy"));
        QCOMPARE(list.item(2).toElement().attribute("status"), QStringLiteral("no-card"));

        // The replies are recorded with the sequence numbers of the frames they answer.
        const QList<ReceivedRequest>& requests = server.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].code, cardctl::MSG_HELLO_REPLY);
        QCOMPARE(requests[0].sequence, 41);
        QCOMPARE(requests[0].body, cardctl::BuildHelloReply().mid(4));
        QCOMPARE(requests[1].code, cardctl::MSG_SERVER_INFO_ACK);
        QCOMPARE(requests[1].sequence, 42);
    }

    void serverInfoWaitsForTheHelloReply() {
        CardServer server(testOptions());
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.waitForMessages(1));
        QTest::qWait(50);
        QCOMPARE(client.messages.size(), 1);
    }

    void cardListCanBeWithheld() {
        ServerOptions options = testOptions();
        options.cardListDelayMs = -1;
        CardServer server(options);
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(!client.handshake(200));
        QCOMPARE(client.messages.size(), 2); // hello and server info, no card list
    }

    void configuredCardsAreListed() {
        ServerOptions options = testOptions();
        options.cards = {*cardsim::parseCardOption(QStringLiteral("3:ready:SN-3:Card \"three\" & co:dev3"))};
        CardServer server(options);
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());
        const QDomNodeList list =
            firstElement(client.messages[2], "cards").elementsByTagName(QStringLiteral("card"));
        QCOMPARE(list.item(0).toElement().attribute("status"), QStringLiteral("no-card"));
        const QDomElement third = list.item(2).toElement();
        QCOMPARE(third.attribute("name"), QStringLiteral("Card \"three\" & co"));
        QCOMPARE(third.attribute("device"), QStringLiteral("dev3"));
        QCOMPARE(third.attribute("serial-nr"), QStringLiteral("SN-3"));
    }

    void connectToCard_data() {
        QTest::addColumn<QByteArray>("card");
        QTest::addColumn<QString>("error"); // empty: connected

        QTest::newRow("by number") << QByteArray("<Card number=\"1\"/>") << QString();
        QTest::newRow("by serial") << QByteArray("<Card serial-nr=\"QX100417\"/>") << QString();
        QTest::newRow("empty slot") << QByteArray("<Card number=\"5\"/>")
                                    << QStringLiteral("No card number 5");
        QTest::newRow("number out of range")
            << QByteArray("<Card number=\"9\"/>") << QStringLiteral("No card number 9");
        QTest::newRow("busy card") << QByteArray("<Card number=\"2\"/>") << QStringLiteral("Card 2 is busy");
        QTest::newRow("unknown serial") << QByteArray("<Card serial-nr=\"--------\"/>")
                                        << QStringLiteral("No card with serial-nr \"--------\"");
        QTest::newRow("no Card element") << QByteArray() << QStringLiteral("Connect without a Card element");
        QTest::newRow("Card without number or serial")
            << QByteArray("<Card/>") << QStringLiteral("Card element without number or serial-nr");
    }

    void connectToCard() {
        QFETCH(QByteArray, card);
        QFETCH(QString, error);
        CardServer server(testOptions());
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());

        const QByteArray reply =
            client.ask("<Connect>\r\n" + card + (card.isEmpty() ? "" : "\r\n") + "</Connect>\r\n");
        if (error.isEmpty()) {
            const QDomElement indicators = firstElement(reply, QStringLiteral("indicators"));
            QVERIFY(!indicators.isNull());
            QVERIFY(indicators.hasAttribute("status"));
            QVERIFY(indicators.hasAttribute("bargraph"));
            bool ok = false;
            indicators.attribute("level").toShort(&ok);
            QVERIFY(ok);
            QCOMPARE(server.cards().connections(1), 1);
        } else {
            QCOMPARE(firstElement(reply, QStringLiteral("error")).text(), error);
            QCOMPARE(server.cards().connections(1), 0);
        }
    }

    void connectionsAreCountedAcrossClients() {
        CardServer server(testOptions());
        QVERIFY(server.listen());
        RawClient first(server.serverPort());
        RawClient second(server.serverPort());
        QVERIFY(first.handshake());
        QVERIFY(second.handshake());
        QVERIFY(first.connectCard(1));
        QVERIFY(second.connectCard(1));

        const QByteArray status = first.ask("<Get item=\"card status\"/>\r\n");
        QCOMPARE(firstElement(status, "card").attribute("connections"), QStringLiteral("2"));

        second.sendXml("<Disconnect/>\r\n");
        QVERIFY(waitFor([&] { return server.cards().connections(1) == 1; }, kWaitMs));
        first.socket.abort();
        QVERIFY(waitFor([&] { return server.cards().connections(1) == 0; }, kWaitMs));
        QVERIFY(waitFor([&] { return server.sessionCount() == 1; }, kWaitMs));
    }

    void parametersReadBackAsLastSet() {
        CardServer server(testOptions());
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());
        QVERIFY(client.connectCard(1));

        // The bodies the control builds for its input, mode, frequency and filter requests.
        client.sendXml("<Set>\r\n<ParameterList>\r\n"
                       "<Parameter name=\"input\" value=\"inp3\"/>\r\n"
                       "<Parameter name=\"translation\" value=\"10700000\"/>\r\n"
                       "<Parameter name=\"inputgain\" value=\"70\"/>\r\n"
                       "<Parameter name=\"agc\" value=\"low-noise\"/>\r\n\r\n"
                       "</ParameterList>\r\n\r\n</Set>\r\n");
        client.sendXml("<Set>\r\n<ParameterList>\r\n"
                       "<Parameter name=\"modulation\" value=\"msk\"/>\r\n"
                       "<Parameter name=\"code\" value=\"acars\"/>\r\n"
                       "<Parameter name=\"speed\" value=\"2400.5\"/>\r\n"
                       "<Parameter name=\"shift\" value=\"50\"/>\r\n"
                       "<Parameter name=\"polarity\" value=\"inverse\"/>\r\n"
                       "<Parameter name=\"alphabet\" value=\"ita2\"/>\r\n"
                       "<Parameter name=\"auto-mode\" value=\"on\"/>\r\n"
                       "<Parameter name=\"center\" value=\"1500\"/>\r\n"
                       "<Parameter name=\"afc\" value=\"on\"/>\r\n"
                       "<Parameter name=\"als\" value=\"start\"/>\r\n"
                       "<Parameter name=\"passband-center\" value=\"1700\"/>\r\n"
                       "<Parameter name=\"passband-bandwidth\" value=\"3000\"/>\r\n\r\n"
                       "</ParameterList>\r\n\r\n</Set>\r\n");
        const QByteArray reply = client.ask("<Get item=\"parameter-list\"/>\r\n");

        QMap<QString, QString> values;
        const QDomNodeList list =
            firstElement(reply, "parameterlist").elementsByTagName(QStringLiteral("parameter"));
        for (int i = 0; i < list.size(); ++i)
            values.insert(list.item(i).toElement().attribute("name"),
                          list.item(i).toElement().attribute("value"));
        const QMap<QString, QString> expected{{"input", "inp3"},
                                              {"translation", "10700000"},
                                              {"inputgain", "70"},
                                              {"agc", "low-noise"},
                                              {"als", "start"},
                                              {"modulation", "msk"},
                                              {"code", "acars"},
                                              {"speed", "2400.5"},
                                              {"shift", "50"},
                                              {"polarity", "inverse"},
                                              {"alphabet", "ita2"},
                                              {"auto-mode", "on"},
                                              {"center", "1500"},
                                              {"bandwidth", "2400"},
                                              {"afc", "on"},
                                              {"passband-center", "1700"},
                                              {"passband-bandwidth", "3000"}};
        QCOMPARE(values, expected);
        // Successful Set requests are not answered: the parameter list was the next message.
        QCOMPARE(client.messagesWith(QStringLiteral("error")).size(), 0);
    }

    void refusedRequests_data() {
        QTest::addColumn<bool>("connectFirst");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");

        const auto parameter = [](const char* name, const char* value) {
            return "<Set>\r\n<ParameterList>\r\n<Parameter name=\"" + QByteArray(name) + "\" value=\"" +
                   value + "\"/>\r\n\r\n</ParameterList>\r\n\r\n</Set>\r\n";
        };
        QTest::newRow("unknown request") << true << QByteArray("<Reset/>\r\n") << "Unknown request \"Reset\"";
        QTest::newRow("Get of an unknown item")
            << true << QByteArray("<Get item=\"volume\"/>\r\n") << "Unknown item \"volume\"";
        QTest::newRow("Get without item") << true << QByteArray("<Get/>\r\n") << "Unknown item \"\"";
        QTest::newRow("unknown metadata")
            << true << QByteArray("<Get item=\"metadata\" information=\"all\"/>\r\n")
            << "Unknown metadata \"all\"";
        QTest::newRow("unknown code") << true
                                      << QByteArray("<Get item=\"metadata\" information=\"code\" "
                                                    "additional-information=\"morse\"/>\r\n")
                                      << "Unknown code \"morse\"";
        QTest::newRow("Activate of another item")
            << true << QByteArray("<Activate item=\"Scope\"/>\r\n") << "Unknown item \"Scope\" to activate";
        QTest::newRow("unknown parameter")
            << true << parameter("volume", "11") << "Unknown parameter \"volume\"";
        QTest::newRow("als with an empty value")
            << true << parameter("als", "") << "Invalid value \"\" for parameter \"als\"";
        QTest::newRow("input beyond 6")
            << true << parameter("input", "inp7") << "Invalid value \"inp7\" for parameter \"input\"";
        QTest::newRow("gain not a number")
            << true << parameter("inputgain", "loud") << "Invalid value \"loud\" for parameter \"inputgain\"";
        QTest::newRow("unknown setting") << true << QByteArray("<Set>\r\n<Volume level=\"3\"/>\r\n</Set>\r\n")
                                         << "Unknown setting \"Volume\"";
        QTest::newRow("Set without setting")
            << true << QByteArray("<Set>\r\nloud\r\n</Set>\r\n") << "Set without a setting";
        QTest::newRow("empty command") << true << QByteArray() << "Empty command";
        QTest::newRow("Set before a card is connected")
            << false << parameter("agc", "on") << "No card connected";
        QTest::newRow("parameter list before a card is connected")
            << false << QByteArray("<Get item=\"parameter-list\"/>\r\n") << "No card connected";
    }

    void refusedRequests() {
        QFETCH(bool, connectFirst);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        CardServer server(testOptions());
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());
        if (connectFirst)
            QVERIFY(client.connectCard(1));
        const auto before = server.cards().parameters(1);

        const QByteArray reply = client.ask(body);
        const QDomNodeList errors = documentOf(reply).elementsByTagName(QStringLiteral("error"));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.item(0).toElement().text(), error);
        QCOMPARE(server.cards().parameters(1), before);
    }

    void malformedRequestGetsAnError() {
        CardServer server(testOptions());
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());
        const QByteArray reply = client.ask("<Get item=\"card status\">\r\n");
        QVERIFY(firstElement(reply, "error").text().startsWith(QLatin1String("Malformed request: ")));
        QVERIFY(server.requests().last().elements.isEmpty());
    }

    void metadataAndActivate() {
        CardServer server(testOptions());
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());

        const QDomElement list =
            firstElement(client.ask("<Get item=\"metadata\" information=\"code-list\"/>\r\n"), "metadata");
        QCOMPARE(list.attribute("info"), QStringLiteral("code-list"));
        QVERIFY(list.elementsByTagName(QStringLiteral("code")).size() >= 2);
        const QDomElement code = firstElement(
            client.ask("<Get item=\"metadata\" information=\"code\" additional-information=\"acars\"/>\r\n"),
            "metadata");
        QCOMPARE(code.attribute("info"), QStringLiteral("code"));
        QCOMPARE(code.firstChildElement().attribute("name"), QStringLiteral("acars"));

        // Activate is accepted without an answer: the next message answers the next request.
        client.sendXml(
            "<Activate item=\"GUI-Application\">\r\n<Server address=\"127.0.0.1\" port=\"33135\"/>\r\n"
            "</Activate>\r\n");
        QVERIFY(!firstElement(client.ask("<Get item=\"card status\"/>\r\n"), "cards").isNull());
    }

    void requestsAreRecordedByteForByte() {
        CardServer server(testOptions());
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());

        // The card status request as one frame of 107 bytes with sequence 42.
        const QByteArray text = "<Message version=\"1.0\">\r\n<Command>\r\n<Get item=\"card status\"/>\r\n"
                                "</Command>\r\n</Message>\r\n";
        QCOMPARE(text.size(), 87);
        const QByteArray frame = QByteArray::fromHex("34278327"
                                                     "2a000000"
                                                     "5b000000"
                                                     "01000000"
                                                     "00000003") +
                                 text;
        QCOMPARE(frame.size(), 107);
        client.socket.write(frame);
        client.socket.write(cardctl::BuildFrame(cardctl::SeqIdleKeepAlive, {}));
        client.sendXml("<Disconnect/>\r\n");
        QVERIFY(waitFor([&] { return server.requests().size() == 5; }, kWaitMs));

        const ReceivedRequest& get = server.requests()[2];
        QCOMPARE(get.kind, ReceivedRequest::Kind::Xml);
        QCOMPARE(get.session, 1);
        QCOMPARE(get.sequence, 42);
        QCOMPARE(get.code, cardctl::MSG_XML);
        QCOMPARE(get.body, text);
        QCOMPARE(get.frames, frame);
        QCOMPARE(get.elements, QList<QByteArray>{"Get"});
        const ReceivedRequest& keepAlive = server.requests()[3];
        QCOMPARE(keepAlive.kind, ReceivedRequest::Kind::Control);
        QCOMPARE(keepAlive.sequence, cardctl::SeqIdleKeepAlive);
        QCOMPARE(keepAlive.frames.size(), 16);
        QCOMPARE(server.requests()[4].elements, QList<QByteArray>{"Disconnect"});
        QCOMPARE(server.xmlRequests(), (QList<QByteArray>{text, cardctl::WrapEnvelope("<Disconnect/>\r\n")}));
    }

    void requestInPiecesIsJoined() {
        CardServer server(testOptions());
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());
        QByteArray body = "<Get item=\"card status\"/>\r\n<!--" + QByteArray(40000, ' ') + "-->\r\n";
        const QByteArray message = cardctl::BuildMessage(cardctl::MSG_XML, cardctl::WrapEnvelope(body));
        QByteArray first = cardctl::BuildFrame(7, message.first(32768));
        first.replace(12, 4, cardctl::EncodeInt32(0));
        client.socket.write(first);
        client.socket.write(cardctl::BuildFrame(8, message.sliced(32768)));
        QVERIFY(client.waitForMessages(4));
        QVERIFY(!firstElement(client.messages[3], "cards").isNull());
        QCOMPARE(server.requests().last().body, message.mid(4));
        QCOMPARE(server.requests().last().sequence, 8);
    }

    void protocolErrors_data() {
        QTest::addColumn<bool>("handshake");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<qint32>("error");
        QTest::addColumn<QByteArray>("text");

        QTest::newRow("XML before the session is open")
            << false
            << cardctl::BuildMessage(cardctl::MSG_XML,
                                     cardctl::WrapEnvelope("<Get item=\"card status\"/>\r\n"))
            << 3 << QByteArray("Request before the session is open");
        QTest::newRow("unknown message code") << true << cardctl::BuildMessage(0x00400000, "x") << 2
                                              << QByteArray("Unknown message code 0x00400000");
        QTest::newRow("message shorter than its code")
            << true << QByteArray("\x01\x02", 2) << 1 << QByteArray("Message shorter than its code");
    }

    void protocolErrors() {
        QFETCH(bool, handshake);
        QFETCH(QByteArray, message);
        QFETCH(qint32, error);
        QFETCH(QByteArray, text);
        CardServer server(testOptions());
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        if (handshake)
            QVERIFY(client.handshake());
        else
            QVERIFY(client.waitForMessages(1));
        const qsizetype before = client.messages.size();
        client.sendMessage(5, message);
        QVERIFY(client.waitForMessages(before + 1));
        const QByteArray reply = client.messages[before];
        QCOMPARE(codeOf(reply), cardctl::MSG_PROTOCOL_ERROR);
        QCOMPARE(cardctl::DecodeInt32(reply, 4).value_or(-1), error);
        QCOMPARE(reply.mid(8), text);
    }

    void indicatorsFollowEachOtherUntilDisconnect() {
        ServerOptions options = testOptions();
        options.indicatorIntervalMs = 10;
        CardServer server(options);
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());
        QVERIFY(!client.ask("<Get item=\"card status\"/>\r\n").isEmpty());
        QCOMPARE(client.messagesWith("indicators").size(), 0); // none before a card is connected
        QVERIFY(client.connectCard(1));
        QVERIFY(waitFor([&] { return client.messagesWith("indicators").size() >= 4; }, kWaitMs));

        const qsizetype before = client.messages.size();
        client.sendXml("<Disconnect/>\r\n");
        QVERIFY(waitFor([&] { return server.cards().connections(1) == 0; }, kWaitMs));
        const qsizetype atDisconnect = client.messages.size();
        QTest::qWait(60);
        QVERIFY(client.messages.size() <= atDisconnect + 1); // at most one already on its way
        QVERIFY(atDisconnect >= before);
    }

    void configurationSetsTheIndicatorPeriod() {
        ServerOptions options = testOptions();
        options.indicatorIntervalMs = 60000;
        CardServer server(options);
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());
        QVERIFY(client.connectCard(1));
        client.sendXml("<Set>\r\n<Configuration text-data-format=\"translated\" "
                       "information-indicators-interval-per-minute=\"6001\" />\r\n</Set>\r\n");
        // 6001 asks for more than 6000 a minute: one every 10 ms.
        QVERIFY(waitFor([&] { return client.messagesWith("indicators").size() >= 4; }, kWaitMs));
        QCOMPARE(server.cards().configuration(1).value("text-data-format"), QByteArray("translated"));
    }

    void keepAlivesWhenIdle() {
        ServerOptions options = testOptions();
        options.keepAliveIntervalMs = 10;
        CardServer server(options);
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());
        QVERIFY(waitFor(
            [&] {
                return std::count_if(client.frames.cbegin(), client.frames.cend(),
                                     [](const cardctl::Frame& f) {
                                         return f.header.sequence == cardctl::SeqKeepAlive;
                                     }) >= 2;
            },
            kWaitMs));
    }

    void replayWritesTheCardEscapes_data() {
        QTest::addColumn<bool>("escapeHighBytes");
        QTest::newRow("bytes above 127 as they are") << false;
        QTest::newRow("bytes above 127 escaped") << true;
    }

    void replayWritesTheCardEscapes() {
        QFETCH(bool, escapeHighBytes);
        const QByteArray text = "M=2 ADDR=.D-AZVQ TA=2 ML=_\x7f B=A\r\n"
                                "/WIND <25 & ~cr; Z\xdcRICH\ttab\r\nEND";
        ServerOptions options = testOptions();
        options.recording = {text};
        options.escapeHighBytes = escapeHighBytes;
        CardServer server(options);
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());
        QVERIFY(client.connectCard(1));
        QVERIFY(waitFor([&] { return !client.messagesWith("data").isEmpty(); }, kWaitMs));

        const QByteArray message = client.messagesWith("data").first();
        const QByteArray xml = message.mid(4);
        const QByteArray expected =
            "M=2 ADDR=.D-AZVQ TA=2 ML=_~#x7F; B=A~cr;~lf;/WIND ~#x3C;25 ~#x26; ~#x7E;cr; Z" +
            QByteArray(escapeHighBytes ? "~#xDC;" : "\xdc") + "RICH~#x09;tab~cr;~lf;END";
        QVERIFY(xml.contains("<translated alphabet=\"ascii\">" + expected + "</translated>"));
        QVERIFY(xml.contains("<raw>" + cardctl::EscapeText(text) + "</raw>"));

        const QDomElement textElement = firstElement(message, "text");
        QCOMPARE(textElement.attribute("channel"), QStringLiteral("1"));
        QCOMPARE(textElement.attribute("error-indication"), QStringLiteral("no"));
        const QByteArray translated = firstElement(message, "translated").text().toLatin1();
        QCOMPARE(cardctl::UnescapeText(translated, true), text);
    }

    void replayOnceOrInALoop_data() {
        QTest::addColumn<bool>("loop");
        QTest::newRow("once") << false;
        QTest::newRow("loop") << true;
    }

    void replayOnceOrInALoop() {
        QFETCH(bool, loop);
        ServerOptions options = testOptions();
        options.recording = shortTexts(3);
        options.loop = loop;
        CardServer server(options);
        QSignalSpy finished(&server, &CardServer::replayFinished);
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());
        QVERIFY(client.connectCard(1));

        if (loop) {
            QVERIFY(waitFor([&] { return translatedTexts(client).size() >= 7; }, kWaitMs));
            const QList<QByteArray> texts = translatedTexts(client);
            for (int i = 0; i < 7; ++i)
                QCOMPARE(texts[i], options.recording[i % 3]);
            QCOMPARE(finished.size(), 0);
        } else {
            QVERIFY(finished.wait(kWaitMs));
            QCOMPARE(finished.first().first().toInt(), 1);
            QVERIFY(waitFor([&] { return translatedTexts(client).size() == 3; }, kWaitMs));
            QCOMPARE(translatedTexts(client), options.recording);
        }
    }

    void sampleRecordingReplaysIntact() {
        const auto recording =
            cardsim::AcarsRecording::load(QStringLiteral(ZARVEX_TEST_DATA_DIR "/sample.acars"));
        QVERIFY(recording);
        ServerOptions options = testOptions();
        options.recording = *recording;
        options.messagesPerSecond = 5000;
        CardServer server(options);
        QSignalSpy finished(&server, &CardServer::replayFinished);
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());
        QVERIFY(client.connectCard(1));
        QVERIFY(finished.wait(kWaitMs));
        QVERIFY(waitFor([&] { return translatedTexts(client).size() == recording->size(); }, kWaitMs));

        const QList<QByteArray> texts = translatedTexts(client);
        for (qsizetype i = 0; i < texts.size(); ++i)
            QCOMPARE(cardctl::UnescapeText(texts[i], true), recording->at(i));
    }

    void splitBytesWritesEveryByteOnItsOwn() {
        ServerOptions options = testOptions();
        options.misbehaviour.splitBytes = true;
        CardServer server(options);
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());
        // Nearly every byte came in an arrival of its own; the frames were joined all the same.
        QVERIFY2(
            client.arrivals > client.bytes.size() / 4,
            qPrintable(
                QStringLiteral("%1 arrivals for %2 bytes").arg(client.arrivals).arg(client.bytes.size())));
        QCOMPARE(client.messages.size(), 3);
    }

    void bigMessagesTravelInPieces_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("longFinalPiece");
        QTest::addColumn<QList<qint32>>("lengths");
        QTest::addColumn<QList<qint32>>("finals");

        QTest::newRow("100000 bytes: three full pieces and a short one")
            << 100000 << false << QList<qint32>{32768, 32768, 32768, 1696} << QList<qint32>{0, 0, 0, 1};
        QTest::newRow("a multiple of 32768 ends with an empty piece")
            << 65536 << false << QList<qint32>{32768, 32768, 0} << QList<qint32>{0, 0, 1};
        QTest::newRow("a multiple of 32768 with its last full piece final")
            << 65536 << true << QList<qint32>{32768, 32768} << QList<qint32>{0, 1};
    }

    void bigMessagesTravelInPieces() {
        QFETCH(int, size);
        QFETCH(bool, longFinalPiece);
        QFETCH(QList<qint32>, lengths);
        QFETCH(QList<qint32>, finals);
        ServerOptions options = testOptions();
        options.misbehaviour.bigMessageBytes = size;
        options.misbehaviour.longFinalPiece = longFinalPiece;
        CardServer server(options);
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());

        // Frames 0 and 1 are the binary hello and server info; the card list follows in pieces.
        QCOMPARE(client.frames.size(), 2 + lengths.size());
        QList<qint32> gotLengths;
        QList<qint32> gotFinals;
        for (qsizetype i = 2; i < client.frames.size(); ++i) {
            gotLengths.append(client.frames[i].header.length);
            gotFinals.append(client.frames[i].header.final);
        }
        QCOMPARE(gotLengths, lengths);
        QCOMPARE(gotFinals, finals);
        QCOMPARE(client.messages[2].size(), size);
        QCOMPARE(client.frames[2].header.sequence + 1, client.frames[3].header.sequence);
    }

    void keepAlivesBetweenDataFrames() {
        ServerOptions options = testOptions();
        options.misbehaviour.interleaveKeepAlives = true;
        CardServer server(options);
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());
        QList<qint32> sequences;
        for (const cardctl::Frame& f : std::as_const(client.frames))
            sequences.append(f.header.sequence);
        QCOMPARE(sequences, (QList<qint32>{-1, 1, -3, 2, -1, 3}));
    }

    void malformedXmlEveryNthText() {
        ServerOptions options = testOptions();
        options.recording = shortTexts(4);
        options.misbehaviour.malformedEvery = 2;
        CardServer server(options);
        QSignalSpy finished(&server, &CardServer::replayFinished);
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());
        QVERIFY(client.connectCard(1));
        QVERIFY(finished.wait(kWaitMs));
        QVERIFY(waitFor(
            [&] {
                return std::count_if(client.messages.cbegin(), client.messages.cend(),
                                     [](const QByteArray& m) { return m.contains("<data>"); }) == 4;
            },
            kWaitMs));

        QList<bool> parses;
        for (const QByteArray& m : std::as_const(client.messages)) {
            if (m.contains("<data>"))
                parses.append(!documentOf(m).isNull());
        }
        QCOMPARE(parses, (QList<bool>{true, false, true, false}));
    }

    void malformedXmlOnDemand() {
        CardServer server(testOptions());
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());
        server.sendMalformedXml();
        QVERIFY(client.waitForMessages(4));
        QCOMPARE(codeOf(client.messages[3]), cardctl::MSG_XML);
        QVERIFY(documentOf(client.messages[3]).isNull());
    }

    void stallHoldsEverythingBack_data() {
        QTest::addColumn<bool>("bySwitch");
        QTest::newRow("after the first text") << true;
        QTest::newRow("on demand") << false;
    }

    void stallHoldsEverythingBack() {
        QFETCH(bool, bySwitch);
        constexpr int kStallMs = 300;
        ServerOptions options = testOptions();
        options.recording = shortTexts(2);
        options.messagesPerSecond = 200;
        if (bySwitch) {
            options.misbehaviour.stallAfter = 1;
            options.misbehaviour.stallMs = kStallMs;
        }
        CardServer server(options);
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());
        QVERIFY(client.connectCard(1));
        if (bySwitch) {
            QVERIFY(waitFor([&] { return translatedTexts(client).size() == 1; }, kWaitMs));
        } else {
            server.stall(kStallMs);
        }
        QElapsedTimer clock;
        clock.start();
        const qsizetype requestsBefore = server.requests().size();
        client.sendXml("<Get item=\"card status\"/>\r\n");
        // The request is read and recorded at once, but nothing comes back while stalled.
        QVERIFY(waitFor([&] { return server.requests().size() > requestsBefore; }, kWaitMs));
        QVERIFY(waitFor([&] { return client.messagesWith("cards").size() == 2; }, kWaitMs));
        QVERIFY2(clock.elapsed() >= kStallMs / 2, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(waitFor([&] { return translatedTexts(client).size() == 2; }, kWaitMs));
    }

    void closeAbruptlyCutsAFrame_data() {
        QTest::addColumn<bool>("bySwitch");
        QTest::newRow("after the second text") << true;
        QTest::newRow("on demand") << false;
    }

    void closeAbruptlyCutsAFrame() {
        QFETCH(bool, bySwitch);
        ServerOptions options = testOptions();
        if (bySwitch) {
            options.recording = shortTexts(3);
            options.misbehaviour.closeAfter = 2;
        }
        CardServer server(options);
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());
        QVERIFY(client.connectCard(1));
        if (!bySwitch)
            server.closeAbruptly();
        QVERIFY(client.waitForDisconnect());
        QCOMPARE(translatedTexts(client).size(), bySwitch ? 2 : 0);

        // What is left is the start of a data frame whose payload never came.
        const std::optional<cardctl::FrameHeader> header = client.receive.pendingHeader();
        QVERIFY(header);
        QVERIFY(header->length > 0);
        QVERIFY(client.receive.size() > cardctl::FrameHeaderSize);
        QVERIFY(client.receive.size() < cardctl::FrameHeaderSize + header->length);
        QVERIFY(std::none_of(client.frames.cbegin(), client.frames.cend(),
                             [](const cardctl::Frame& f) { return f.header.sequence == cardctl::SeqQuit; }));
    }

    void quitFrameThenClose_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("after the first text") << QStringLiteral("switch");
        QTest::newRow("on demand") << QStringLiteral("action");
        QTest::newRow("server stopped") << QStringLiteral("stop");
    }

    void quitFrameThenClose() {
        QFETCH(QString, how);
        ServerOptions options = testOptions();
        if (how == QLatin1String("switch")) {
            options.recording = shortTexts(2);
            options.misbehaviour.quitAfter = 1;
        }
        CardServer server(options);
        QSignalSpy stopped(&server, &CardServer::stopped);
        QVERIFY(server.listen());
        RawClient client(server.serverPort());
        QVERIFY(client.handshake());
        QVERIFY(client.connectCard(1));
        if (how == QLatin1String("action"))
            server.sendQuit();
        else if (how == QLatin1String("stop"))
            server.stop();
        QVERIFY(client.waitForDisconnect());

        QCOMPARE(client.frames.last().header.sequence, cardctl::SeqQuit);
        QCOMPARE(client.receive.size(), 0);
        QCOMPARE(translatedTexts(client).size(), how == QLatin1String("switch") ? 1 : 0);
        if (how == QLatin1String("stop")) {
            QVERIFY(stopped.size() == 1 || stopped.wait(kWaitMs));
            QVERIFY(!server.isListening());
        }
    }

    void stopWithoutClientsStopsAtOnce() {
        CardServer server(testOptions());
        QSignalSpy stopped(&server, &CardServer::stopped);
        QVERIFY(server.listen());
        server.stop();
        QVERIFY(stopped.wait(kWaitMs));
    }

    void connectionsBeyondTheLimitAreClosed() {
        ServerOptions options = testOptions();
        options.maxSessions = 1;
        CardServer server(options);
        QVERIFY(server.listen());
        RawClient first(server.serverPort());
        QVERIFY(first.waitForMessages(1));
        RawClient second(server.serverPort());
        QVERIFY(second.waitForDisconnect());
        QVERIFY(second.bytes.isEmpty());
        QCOMPARE(server.sessionCount(), 1);
    }

    void listensOnLoopbackByDefault() {
        QCOMPARE(ServerOptions().address, QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(ServerOptions().port, quint16(33234));
    }
};

QTEST_GUILESS_MAIN(TestCardServer)
#include "test_card_server.moc"
