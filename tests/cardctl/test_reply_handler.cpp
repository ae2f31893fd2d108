// Reply parsing: handshake replies, binary messages, the XML walk and its element handlers, and
// the dropping of malformed messages and elements.

#include "cardctl/reply_handler.h"
#include "cardctl/wire_codec.h"
#include "cardctl_test_support.h"

#include <QTest>

using namespace cardctl;
using namespace cardctl::test;

namespace {

// Ties one ReplyHandler to a fresh ControlState and a recorder of events and protocol violations.
// Members are built in the order they are declared, so state and events exist before handler is
// constructed from them.
struct Harness {
    ControlState state;
    RecordingEvents events;
    ReplyHandler handler{state, events.sink(), events.violationSink()};

    // The sequence number is only passed through; any reply comes back framed under it, and an
    // empty result means no reply.
    QByteArray handle(const QByteArray& message, qint32 sequence = 5) {
        return handler.HandleMessage(message, sequence);
    }
    // Wraps the text as an XML message and throws away any reply, since XML messages are checked
    // through the recorded events.
    void xml(const QByteArray& text) { handle(xmlMessage(text)); }
};

// Builds a Message/Information/ParameterList document around the given Parameter elements.
QByteArray parameters(const QByteArray& inner) {
    return "<Message><Information><ParameterList>" + inner + "</ParameterList></Information></Message>";
}

// Name and value are pasted in without escaping, so they must not contain double quotes.
QByteArray param(const char* name, const char* value) {
    return QByteArray("<Parameter name=\"") + name + "\" value=\"" + value + "\"/>";
}

} // namespace

class TestReplyHandler : public QObject {
    Q_OBJECT

private slots:
    // --- Handshake and binary messages ------------------------------------------------------

    void helloIsAnsweredUnderItsSequence() {
        Harness h;
        // Setting the flag first shows that a hello clears it.
        h.state.SessionReady = true;
        // The body "ignored" shows that the hello payload is not read.
        const QByteArray reply = h.handle(BuildMessage(MSG_HELLO, "ignored"), 17);
        QCOMPARE(reply, BuildFrame(17, BuildHelloReply()));
        // The full size is pinned, so any change to the frame or to the hello reply layout shows
        // up here.
        QCOMPARE(reply.size(), 16 + 32);
        QVERIFY(!h.state.SessionReady);
        QVERIFY(h.events.log.isEmpty());
    }

    void serverInformationFillsStateAndIsAcknowledged() {
        Harness h;
        // The acknowledge is framed under the sequence of the server information and holds only
        // the acknowledge code.
        const QByteArray reply = h.handle(serverInfoMessage(), 3);
        QCOMPARE(reply, BuildFrame(3, EncodeInt32(MSG_SERVER_INFO_ACK)));
        QVERIFY(h.state.SessionReady);
        QVERIFY(h.state.ServerInfo.IsOk);
        QCOMPARE(
            h.events.log,
            QStringList{"OnServerInformation 1 7 2.1 1.0 1234 [2024-03-01] [12:00:00] [2.1] [PCI decoder]"});
    }

    void serverInformationWithEmptyTexts() {
        Harness h;
        ServerInfoFields f;
        // All four text fields are emptied; the numeric fields keep their defaults, and the texts
        // show as empty brackets.
        f.date = f.time = f.release = f.cardType = {};
        h.handle(serverInfoMessage(f));
        QCOMPARE(h.events.log, QStringList{"OnServerInformation 1 7 2.1 1.0 1234 [] [] [] []"});
    }

    // Every row must give no reply, leave the session and server info unset, and raise no event.
    void malformedBinaryMessageIsDropped_data() {
        QTest::addColumn<QByteArray>("message");
        const QByteArray good = serverInfoMessage();
        // Two bytes cannot hold the four-byte message code.
        QTest::newRow("shorter than its code") << QByteArray("\x01\x00", 2);
        // Cut after the code plus ten bytes, which falls inside the fixed fields.
        QTest::newRow("server info cut in its fixed fields") << good.left(4 + 10);
        QTest::newRow("server info cut in its last text") << good.left(good.size() - 1);
        // A text length of 1000 is followed by only five bytes, so the length must be checked
        // against what is left rather than read past the end.
        QByteArray longText =
            BuildMessage(MSG_SERVER_INFO, EncodeInt32(1) + QByteArray(8, '\0') + EncodeInt32(1000) + "short");
        QTest::newRow("text field longer than the message") << longText;
        // A length of -4, with 16 zero bytes after it, must be refused rather than used as a
        // count.
        QByteArray negative = BuildMessage(MSG_SERVER_INFO, EncodeInt32(1) + QByteArray(8, '\0') +
                                                                EncodeInt32(-4) + QByteArray(16, '\0'));
        QTest::newRow("negative text length") << negative;
    }
    void malformedBinaryMessageIsDropped() {
        QFETCH(QByteArray, message);
        Harness h;
        QVERIFY(h.handle(message).isEmpty());
        QVERIFY(!h.state.SessionReady);
        QVERIFY(!h.state.ServerInfo.IsOk);
        QVERIFY(h.events.log.isEmpty());
    }

    // Each row sends the same Error body under a different code and lists the events raised and
    // whether card enumeration counts as finished.
    void codeDispatch_data() {
        QTest::addColumn<qint32>("code");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("endsEnumeration");
        QTest::newRow("protocol error")
            << MSG_PROTOCOL_ERROR << QStringList{"OnCardError 1 [Protocol error ]"} << true;
        // A code just past the server-information one is unknown: it raises error 2 and also ends
        // enumeration.
        QTest::newRow("just above server info is unknown")
            << qint32(0x00100002) << QStringList{"OnCardError 2 [Unknown message]"} << true;
        QTest::newRow("hello reply from the server is ignored") << MSG_HELLO_REPLY << QStringList{} << false;
        QTest::newRow("server info ack from the server is ignored")
            << MSG_SERVER_INFO_ACK << QStringList{} << false;
        // A code that has the XML bits plus other bits is still read as XML, so its Error element
        // raises error 3 and enumeration is not ended.
        QTest::newRow("xml bits with other bits is xml")
            << qint32(0x03FF0001) << QStringList{"OnCardError 3 [busy]"} << false;
    }
    void codeDispatch() {
        QFETCH(qint32, code);
        QFETCH(QStringList, events);
        QFETCH(bool, endsEnumeration);
        Harness h;
        // None of these codes produces a reply.
        QVERIFY(h.handle(BuildMessage(code, "<Message><Error>busy</Error></Message>")).isEmpty());
        QCOMPARE(h.events.log, events);
        QCOMPARE(h.state.EnumerationDone, endsEnumeration);
    }

    // --- XML load errors ------------------------------------------------------------------

    void documentThatDoesNotParse_data() {
        // Each row gives a body that fails to parse, with the fixed start and end of the expected
        // xmlLoadFailed line; the parser's own reason lies between.
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("empty body") << QByteArray() << "xmlLoadFailed Error Loading: 4 "
                                    << " line 1";
        QTest::newRow("mismatched tags on line 2")
            << QByteArray("<Message>\r\n<Data></Date></Message>") << "xmlLoadFailed Error Loading: 3 "
            << " line 2";
        QTest::newRow("unclosed element")
            << QByteArray("<Message><Data>") << "xmlLoadFailed Error Loading: 4 "
            << " line 1";
    }
    void documentThatDoesNotParse() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        Harness h;
        h.xml(xml);
        QCOMPARE(h.events.log.size(), 1);
        const QString line = h.events.log.first();
        QVERIFY2(line.startsWith(prefix) && line.endsWith(suffix), qPrintable(line));
        QVERIFY(line.size() > prefix.size() + suffix.size()); // the parser's reason is in between
        // The next message is handled normally.
        h.xml("<Message><Error>next</Error></Message>");
        // An Error element raises error 3, showing the failed document left no state behind.
        QCOMPARE(h.events.log.last(), QString("OnCardError 3 [next]"));
    }

    void deepNestingIsRefusedBeforeBuilding() {
        // 100000 opening tags with no closing ones must be refused for depth, with code 2, before
        // any tree is built.
        Harness h;
        QByteArray deep;
        for (int i = 0; i < 100000; ++i) {
            deep += "<a>";
        }
        h.xml(deep);
        QCOMPARE(h.events.log,
                 QStringList{"xmlLoadFailed Error Loading: 2 document nested too deeply line 1"});
        // Entities of a DTD are measured after expansion.
        QByteArray viaEntity = "<!DOCTYPE m [<!ENTITY e \"";
        // The entity value holds 300 nested elements, balanced, so the depth only appears once it
        // is expanded inside m; only the start of the failure line is checked.
        for (int i = 0; i < 300; ++i) {
            viaEntity += "<a>";
        }
        for (int i = 0; i < 300; ++i) {
            viaEntity += "</a>";
        }
        viaEntity += "\">]><m>&e;</m>";
        Harness h2;
        h2.xml(viaEntity);
        QCOMPARE(h2.events.log.size(), 1);
        QVERIFY(h2.events.log.first().startsWith("xmlLoadFailed Error Loading: 2"));
        // Markup-looking text inside CDATA and attribute values does not hide depth.
        Harness h3;
        // The attribute value holds "/>" and the CDATA holds closing tags; neither may change the
        // depth count, and the Error after them is still read.
        h3.xml("<m x=\"/>/>\"><![CDATA[</a></a>]]><Error>ok</Error></m>");
        QCOMPARE(h3.events.log, QStringList{"OnCardError 3 [ok]"});
    }

    // Readers compare an element's attributes with each other: an element with very many would
    // cost seconds to hours. It is refused before any reader sees it; up to the bound it is read.
    void manyAttributesAreRefusedBeforeReading_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("refused");
        // Builds count attributes named a0, a1, and so on, each with the value 1, so no two names
        // repeat.
        const auto attributes = [](int count) {
            QByteArray out;
            for (int i = 0; i < count; ++i) {
                out += " a" + QByteArray::number(i) + "=\"1\"";
            }
            return out;
        };
        // 256 attributes are read and 257 refused, so the bound is 256 inclusive.
        QTest::newRow("at the bound") << "<Message><Error" + attributes(256) + ">ok</Error></Message>" << false;
        QTest::newRow("one past the bound") << "<Message><Error" + attributes(257) + ">ok</Error></Message>" << true;
        QTest::newRow("a hundred thousand") << "<M><x" + attributes(100000) + "/></M>" << true;
        // Single-quoted values in a document cut off before the tag closes must still be counted
        // and refused.
        QTest::newRow("single quotes, cut short")
            << "<M><x" + attributes(300).replace('"', '\'') << true;
        // 5000 equals signs inside one attribute value, or in text, are not attributes, so the
        // count follows quoting and markup rather than raw bytes.
        QTest::newRow("equals signs in values do not count")
            << "<Message><Error a=\"" + QByteArray(5000, '=') + "\">ok</Error></Message>" << false;
        QTest::newRow("equals signs in text do not count")
            << "<Message><Error>" + QByteArray(5000, '=') + "</Error></Message>" << false;
        // The attributes exist only once the entity is expanded, and must still be refused.
        QTest::newRow("through an entity of a DTD")
            << "<!DOCTYPE m [<!ENTITY e \"<x" + attributes(300).replace('"', '\'') + "/>\">]><m>&e;</m>" << true;
    }
    void manyAttributesAreRefusedBeforeReading() {
        QFETCH(QByteArray, xml);
        QFETCH(bool, refused);
        Harness h;
        h.xml(xml);
        // A refused document gives one load failure with code 2 and one XmlTooManyAttributes
        // violation; an accepted one reaches its Error element.
        if (refused) {
            QCOMPARE(h.events.log,
                     QStringList{"xmlLoadFailed Error Loading: 2 element with too many attributes line 1"});
            QCOMPARE(h.events.violations, QList<ProtocolViolationKind>{ProtocolViolationKind::XmlTooManyAttributes});
        } else {
            QCOMPARE(h.events.log.size(), 1);
            QVERIFY2(h.events.log.first().startsWith("OnCardError"), qPrintable(h.events.log.first()));
        }
    }

    // --- Card list ------------------------------------------------------------------------

    void cardListFillsListedSlots() {
        Harness h;
        h.state.CardSlots[1].IsOk = true; // from an earlier list
        h.state.CardSlots[0].IsConnected = true;
        // Card numbers outside 1 to 8 (here 9 and 0) and the no-card status raise nothing, so only
        // cards 1 and 3 are reported; a card goes to the slot at index number minus one.
        h.xml(cardsXml(cardXml(1, "ready", "S1") + cardXml(3, "busy", "S3") + cardXml(9, "ready") +
                       cardXml(4, "no-card") + cardXml(0, "ready")));
        // Card 1 shows conn=1 because slot 0 was already marked connected before the list arrived.
        QCOMPARE(
            h.events.log,
            (QStringList{"OnCardStatus 1 ok=1 conn=1 n=1 [Card 1] [pci1] [S1] access=1 ready=1 [ready] c=0",
                         "OnCardStatus 3 ok=1 conn=0 n=3 [Card 3] [pci3] [S3] access=1 ready=0 [busy] c=0"}));
        QVERIFY(h.state.CardListValid);
        QVERIFY(h.state.EnumerationDone);
        // Card 2 was not in this list, so the ok flag it kept from the earlier list is cleared;
        // card 4's slot and the slot at index 8 stay unset too, even though card 9 was listed.
        QVERIFY(!h.state.CardSlots[1].IsOk);
        QVERIFY(!h.state.CardSlots[3].IsOk);
        QVERIFY(!h.state.CardSlots[8].IsOk);
        QVERIFY(h.state.CardSlots[0].IsConnected); // never touched by a card list
    }

    void cardEightFillsTheLastListedSlot() {
        Harness h;
        // Card 8 lands at index 7, the last slot a card list fills.
        h.xml(cardsXml(cardXml(8, "ready", "S8")));
        QVERIFY(h.state.CardSlots[7].IsOk);
        QCOMPARE(h.state.CardSlots[7].Serial, QString("S8"));
    }

    void elementNamesMatchInAnyCaseAttributesDoNot() {
        Harness h;
        // The element names are in upper, lower and mixed case and still match. The second card
        // spells its attribute Status, so it has no status and is dropped; remote-access no gives
        // access=0.
        h.xml("<MESSAGE><cArDs><CARD number=\"2\" name=\"n\" device=\"d\" serial-nr=\"s\" status=\"ready\" "
              "connections=\"1\" remote-access=\"no\"/><Card number=\"1\" name=\"n\" device=\"d\" "
              "serial-nr=\"s\" "
              "Status=\"ready\" connections=\"1\" remote-access=\"no\"/></cArDs></MESSAGE>");
        QCOMPARE(h.events.log,
                 QStringList{"OnCardStatus 2 ok=1 conn=0 n=2 [n] [d] [s] access=0 ready=1 [ready] c=1"});
    }

    void brokenCardIsDroppedAlone_data() {
        QTest::addColumn<QByteArray>("card");
        // Each row is one bad card placed between two good ones; only the bad card may be lost.
        QTest::newRow("no number") << QByteArray("<Card name=\"x\" status=\"ready\"/>");
        QTest::newRow("number not a number")
            << QByteArray("<Card number=\"two\" name=\"n\" device=\"d\" serial-nr=\"s\" status=\"ready\" "
                          "connections=\"0\" remote-access=\"yes\"/>");
        // 65538 does not fit in 16 bits and must be refused rather than wrap round to card 2.
        QTest::newRow("number beyond 16 bits")
            << QByteArray("<Card number=\"65538\" name=\"n\" device=\"d\" serial-nr=\"s\" status=\"ready\" "
                          "connections=\"0\" remote-access=\"yes\"/>");
        QTest::newRow("no serial") << QByteArray(
            "<Card number=\"2\" name=\"n\" device=\"d\" status=\"ready\" "
            "connections=\"0\" remote-access=\"yes\"/>");
        QTest::newRow("connections not a number")
            << QByteArray("<Card number=\"2\" name=\"n\" device=\"d\" serial-nr=\"s\" status=\"ready\" "
                          "connections=\"many\" remote-access=\"yes\"/>");
    }
    void brokenCardIsDroppedAlone() {
        QFETCH(QByteArray, card);
        Harness h;
        // The CR LF between cards checks that whitespace text between elements is passed over.
        h.xml(cardsXml(cardXml(1, "ready") + card + "\r\n" + cardXml(3, "ready")));
        QCOMPARE(h.events.log.size(), 2);
        QVERIFY(h.events.log[0].startsWith("OnCardStatus 1 "));
        QVERIFY(h.events.log[1].startsWith("OnCardStatus 3 "));
        QVERIFY(h.state.EnumerationDone);
    }

    void laterSiblingsOfAHandledElementAreNotDescended() {
        Harness h;
        // Once Cards is handled, the Information sibling after it is not walked into, so its Error
        // stays hidden, while an Error that is a direct child of Message is still read.
        h.xml(
            "<Message><Cards/><Information><Error>hidden</Error></Information><Error>seen</Error></Message>");
        QCOMPARE(h.events.log, QStringList{"OnCardError 3 [seen]"});
        QVERIFY(h.state.CardListValid);
    }

    // --- Indicators ---------------------------------------------------------------------

    void indicatorsRaiseOnChangeOnly() {
        Harness h;
        h.xml(indicatorsXml("", 0, "")); // equal to the initial indicator: nothing
        // The same indicator sent twice is raised once; a change in any field, here the level,
        // raises it again.
        h.xml(indicatorsXml("sync", 40, "###"));
        h.xml(indicatorsXml("sync", 40, "###"));
        h.xml(indicatorsXml("sync", 41, "###"));
        QCOMPARE(h.events.log,
                 (QStringList{"OnCardIndicator [sync] 40 [###]", "OnCardIndicator [sync] 41 [###]"}));
    }

    void firstIndicatorAfterConnectRequestConfirmsTheCard() {
        Harness h;
        // A selected card stands for a pending connect request. The first indicator also raises
        // OnCardConnected and marks the slot at index 1; later indicators raise only themselves.
        h.state.SelectedCard = 2;
        h.xml(indicatorsXml());
        h.xml(indicatorsXml("other"));
        QCOMPARE(h.events.log, (QStringList{"OnCardIndicator [sync] 40 [####]", "OnCardConnected",
                                            "OnCardIndicator [other] 40 [####]"}));
        QVERIFY(h.state.CardSlots[1].IsConnected);
    }

    void indicatorWithoutLevelIsDropped() {
        Harness h;
        h.state.SelectedCard = 1;
        // A missing level and a non-numeric level each drop the element, with no indicator and no
        // connection confirmation.
        h.xml("<Message><Indicators status=\"s\" bargraph=\"b\"/></Message>");
        h.xml("<Message><Indicators status=\"s\" level=\"x\" bargraph=\"b\"/></Message>");
        QVERIFY(h.events.log.isEmpty());
        QVERIFY(!h.state.CardSlots[0].IsConnected);
    }

    // --- Parameter lists ----------------------------------------------------------------

    void parameterList_data() {
        // Each row lists Parameter elements and the events they raise: one per group touched,
        // always in the order mode, frequency, input, filter.
        QTest::addColumn<QByteArray>("inner");
        QTest::addColumn<QStringList>("events");
        // Bandwidth alone still touches the frequency group, whose values stay at 0.
        QTest::newRow("bandwidth alone reports the frequency group")
            << param("bandwidth", "2400") << QStringList{"OnCardGetFrequency 0 0"};
        // Center is given first, yet the mode event comes before the frequency event.
        QTest::newRow("mode before frequency whatever the order")
            << param("center", "1800") + param("speed", "2400")
            << QStringList{"OnCardGetMode [] [] 2400 0 0 []", "OnCardGetFrequency 1800 0"};
        // Speed is read only up to its unit; words such as low-noise, start, on and inverse become
        // small numbers; passband values go to the filter group.
        QTest::newRow("all four groups in fixed order")
            << param("passband-bandwidth", "3000") + param("passband-center", "1700") +
                   param("input", "inp3") + param("inputgain", "60") + param("translation", "10700000") +
                   param("agc", "low-noise") + param("als", "start") + param("afc", "on") +
                   param("center", "2000") + param("modulation", "msk") + param("code", "acars") +
                   param("speed", "2400.5bd") + param("shift", "x") + param("polarity", "inverse") +
                   param("alphabet", "ascii")
            << QStringList{"OnCardGetMode [msk] [acars] 2400.5 0 1 [ascii]", "OnCardGetFrequency 2000 1",
                           "OnCardGetInput 3 60 10700000 2 2", "OnCardGetFilter 1700 3000"};
        // Unknown words leave their value at 0 but still count, so their groups are raised.
        QTest::newRow("unknown words keep the preset but count")
            << param("agc", "maybe") + param("polarity", "sideways")
            << QStringList{"OnCardGetMode [] [] 0 0 0 []", "OnCardGetInput 0 0 0 0 0"};
        QTest::newRow("later parameter overwrites earlier")
            << param("inputgain", "10") + param("inputgain", "20")
            << QStringList{"OnCardGetInput 0 20 0 0 0"};
        // A Parameter with no value, a non-numeric center and an input with no digits are each
        // dropped; only the passband center survives, raising the filter group.
        QTest::newRow("parameter without value or bad number is dropped")
            << "<Parameter name=\"inputgain\"/>" + param("center", "high") + param("input", "in") +
                   param("passband-center", "900")
            << QStringList{"OnCardGetFilter 900 0"};
        // A name that belongs to no group raises nothing at all.
        QTest::newRow("unknown names raise nothing") << param("volume", "11") << QStringList{};
    }
    void parameterList() {
        QFETCH(QByteArray, inner);
        QFETCH(QStringList, events);
        Harness h;
        h.xml(parameters(inner));
        QCOMPARE(h.events.log, events);
    }

    // Reads the number at the start after any leading blanks and stops at the first character that
    // cannot continue it; with no number the result is 0.
    void leadingNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << "2400" << 2400.0;
        QTest::newRow("with unit") << "45.45 Bd" << 45.45;
        // "-1.5e2x" reads the sign and exponent and stops at x, giving -150.
        QTest::newRow("leading blanks and sign") << "  -1.5e2x" << -150.0;
        // A comma is not a decimal separator, so "1,5" reads as 1.
        QTest::newRow("comma ends the number") << "1,5" << 1.0;
        QTest::newRow("no number") << "fast" << 0.0;
        QTest::newRow("lone point") << "." << 0.0;
    }
    void leadingNumber() {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(cardctl::leadingNumber(text), value);
    }

    // --- Metadata, error, data ----------------------------------------------------------

    void metadataRaisesPerSiblingWithTheTextAsReceived() {
        Harness h;
        // Two Metadata elements give four events in the order logged, and the Other element adds
        // none.
        const QByteArray xml =
            "<Message>\r\n <Information>\r\n  <Metadata info=\"code-list\"/>\r\n"
            "  <Metadata info=\"code\"/>\r\n  <Other/>\r\n </Information>\r\n</Message>\r\n";
        h.xml(xml);
        QCOMPARE(h.events.log,
                 (QStringList{"OnCardCodeList", "OnCardCodeInfo", "OnCardCodeList", "OnCardCodeInfo"}));
        // The XML handed along with the event is the message text exactly as received, CR LF
        // included.
        QCOMPARE(h.events.xmlData.first(), QString::fromLatin1(xml));
    }

    void errorTextLosesLineFeeds() {
        Harness h;
        // Only real line feeds are removed; the ~lf; escape stays as written in error text, and
        // the empty second Error raises nothing.
        h.xml("<Message><Error>bad~lf;\ncommand\r\n</Error><Error/></Message>");
        // The parser already turns CR LF into LF (XML line-end handling).
        QCOMPARE(h.events.log, QStringList{"OnCardError 3 [bad~lf;command]"});
    }

    void decodedTextIsUnescaped() {
        Harness h;
        // In translated text ~cr;, ~lf; and ~#xHH; become bytes; channel 1 with error-indication
        // no shows as 0.
        h.xml(dataTextXml("2.N123AB~cr;~lf;H1~#x7F;~#x41;", "raw~cr;~#x41;"));
        QCOMPARE(h.events.log, QStringList{"OnCardDataText [1] 0 [acars]"});
        QCOMPARE(h.events.texts.first(), QByteArray("2.N123AB\r\nH1\x7F"
                                                    "A"));
        QCOMPARE(h.events.raws.first(), QByteArray("raw\r~#x41;")); // no hex escapes in raw text
    }

    // The document is read as bytes: every byte above 127 is its own Latin-1 character, in texts
    // and in attribute values alike, on the plain path and the full reader's.
    void eightBitBytesPassUnchanged_data() {
        // The flag turns the handler's fast path for plain documents on or off, so the same input
        // goes through both readers.
        QTest::addColumn<bool>("plainShortcut");
        QTest::newRow("plain document read as bytes") << true;
        QTest::newRow("full reader") << false;
    }
    void eightBitBytesPassUnchanged() {
        QFETCH(bool, plainShortcut);
        QByteArray high;
        // Collects every byte from 0x80 to 0xFF once.
        for (int c = 0x80; c <= 0xFF; ++c) {
            high += char(c);
        }
        Harness h;
        h.handler.setPlainDocumentShortcut(plainShortcut);
        // High bytes appear in an attribute, in translated text and in raw text; the logged
        // channel and alphabet show them decoded as Latin-1.
        h.xml("<Message><Data><Text channel=\"\xE9\" error-indication=\"no\"><Translated alphabet=\"" + high +
              "\">caf\xE9 " + high + "</Translated><Raw>" + high + "\x80\xA0</Raw></Text></Data></Message>");
        QCOMPARE(h.events.log, QStringList{QStringLiteral("OnCardDataText [\u00E9] 0 [") +
                                           QString::fromLatin1(high) + QLatin1Char(']')});
        QCOMPARE(h.events.texts.first(), "caf\xE9 " + high);
        QCOMPARE(h.events.raws.first(), high + "\x80\xA0");
    }

    // A message given up to the handler lends its own buffer to its largest text; every text of
    // it comes out as from a message the caller keeps, and a buffer the caller still shares is
    // left as it was.
    void givenUpMessageGivesTheSameTexts_data() {
        QTest::addColumn<QByteArray>("xml");
        const QByteArray head = "<Text channel=\"1\" error-indication=\"no\">";
        QTest::newRow("translated the larger")
            << dataTextXml("2.N123AB~cr;~lf;" + QByteArray(5000, 'T') + "\xE9~#x41;", "raw");
        QTest::newRow("raw the larger") << dataTextXml("t", "r~cr;" + QByteArray(5000, 'R'));
        QTest::newRow("several texts, the largest in the middle")
            << "<Message><Data>" + head + "<Translated alphabet=\"a\">one</Translated><Raw>1</Raw></Text>" +
                   head + "<Translated alphabet=\"b\">" + QByteArray(3000, 'x') + "</Translated><Raw>" +
                   QByteArray(2000, 'y') + "</Raw></Text>" + head +
                   "<Translated alphabet=\"c\">three</Translated><Raw>3</Raw></Text></Data></Message>";
        // An empty Translated, and a Raw holding only a child element, must match the kept run as
        // well.
        QTest::newRow("empty translated and raw")
            << "<Message><Data>" + head +
                   "<Translated alphabet=\"a\"/><Raw><b/></Raw></Text></Data></Message>";
        // CDATA and an entity send the document through the full reader.
        QTest::newRow("read by the full reader")
            << dataTextXml("<![CDATA[" + QByteArray(4000, 'c') + "]]>", "a&amp;b");
    }
    void givenUpMessageGivesTheSameTexts() {
        QFETCH(QByteArray, xml);
        const QByteArray message = xmlMessage(xml);
        // The baseline comes from a message the caller keeps.
        Harness kept;
        kept.handle(message);
        QVERIFY(!kept.events.texts.isEmpty());

        Harness givenUp;
        // A deep copy, so its buffer is shared with nothing and the handler may take it over.
        QByteArray own(message.constData(), message.size()); // held nowhere else
        givenUp.handler.HandleMessage(std::move(own), 5);
        QCOMPARE(givenUp.events.log, kept.events.log);
        QCOMPARE(givenUp.events.texts, kept.events.texts);
        QCOMPARE(givenUp.events.raws, kept.events.raws);

        Harness shared;
        // This copy shares its buffer with message; after it is moved in, message must still equal
        // a freshly built one.
        QByteArray copy = message;
        shared.handler.HandleMessage(std::move(copy), 5);
        QCOMPARE(shared.events.texts, kept.events.texts);
        QCOMPARE(shared.events.raws, kept.events.raws);
        QCOMPARE(message, xmlMessage(xml));
    }

    void textElementVariants_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QByteArray>("translated");
        QTest::addColumn<QByteArray>("raw");
        // An empty Translated element comes out as a single blank.
        QTest::newRow("empty translated is one blank")
            << QByteArray("<Text channel=\"2\" error-indication=\"no\"><Translated "
                          "alphabet=\"a\"/><Raw>r</Raw></Text>")
            << "OnCardDataText [2] 0 [a]" << QByteArray(" ") << QByteArray("r");
        // Text made only of whitespace is dropped, leaving a single blank for both translated and
        // raw.
        QTest::newRow("white space only is dropped, so one blank")
            << QByteArray(
                   "<Text channel=\"2\" error-indication=\"no\"><Translated alphabet=\"a\">   </Translated>"
                   "<Raw>  </Raw></Text>")
            << "OnCardDataText [2] 0 [a]" << QByteArray(" ") << QByteArray(" ");
        // With no Translated child the alphabet is empty and the text is a null array;
        // error-indication yes gives 1.
        QTest::newRow("no translated child gives empty code and text")
            << QByteArray("<Text channel=\"3\" error-indication=\"yes\"><Raw>r</Raw></Text>")
            << "OnCardDataText [3] 1 []" << QByteArray() << QByteArray("r");
        // Any error-indication other than no reads as 1, and a missing Raw gives a null array.
        QTest::newRow("no raw child gives empty raw")
            << QByteArray(
                   "<Text channel=\"3\" error-indication=\"maybe\"><Translated alphabet=\"b\">t</Translated>"
                   "</Text>")
            << "OnCardDataText [3] 1 [b]" << QByteArray("t") << QByteArray();
    }
    void textElementVariants() {
        QFETCH(QByteArray, text);
        QFETCH(QString, event);
        QFETCH(QByteArray, translated);
        QFETCH(QByteArray, raw);
        Harness h;
        h.xml("<Message><Data>" + text + "</Data></Message>");
        QCOMPARE(h.events.log, QStringList{event});
        QCOMPARE(h.events.texts.first(), translated);
        QCOMPARE(h.events.raws.first(), raw);
    }

    // A Text with no channel and a Translated with no alphabet are each dropped on their own; the
    // third Text is still read.
    void brokenTextElementIsDroppedAlone() {
        Harness h;
        h.xml(
            "<Message><Data>"
            "<Text error-indication=\"no\"><Translated alphabet=\"a\">lost</Translated></Text>"
            "<Text channel=\"1\" error-indication=\"no\"><Translated>no alphabet</Translated></Text>"
            "<Text channel=\"2\" error-indication=\"no\"><Translated alphabet=\"a\">kept</Translated></Text>"
            "</Data></Message>");
        QCOMPARE(h.events.log, QStringList{"OnCardDataText [2] 0 [a]"});
        QCOMPARE(h.events.texts.first(), QByteArray("kept"));
    }

    void binaryData_data() {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QStringList>("events");
        // Encoding names match in any case: base16 gives 1, base64 gives 2 and base64-mime gives
        // 3, while unknown names give 0. The content is passed on as received, not decoded.
        QTest::newRow("base16") << QByteArray("<Binary encoding=\"BASE16\" bit-count=\"16\">BEEF</Binary>")
                                << QStringList{"OnCardDataBinary 1 16 [BEEF]"};
        QTest::newRow("base64") << QByteArray("<Binary encoding=\"base64\" bit-count=\"8\">QQ==</Binary>")
                                << QStringList{"OnCardDataBinary 2 8 [QQ==]"};
        QTest::newRow("base64-mime, empty")
            << QByteArray("<Binary encoding=\"base64-mime\" bit-count=\"0\"/>")
            << QStringList{"OnCardDataBinary 3 0 []"};
        QTest::newRow("unknown encoding is base2")
            << QByteArray("<Binary encoding=\"base7\" bit-count=\"3\">101</Binary>")
            << QStringList{"OnCardDataBinary 0 3 [101]"};
        // A Binary element without a bit count is dropped.
        QTest::newRow("no bit count is dropped")
            << QByteArray("<Binary encoding=\"base2\">1</Binary>") << QStringList{};
    }
    void binaryData() {
        QFETCH(QByteArray, element);
        QFETCH(QStringList, events);
        Harness h;
        // The trailing Graphic element must raise no event.
        h.xml("<Message><Data>" + element + "<Graphic/></Data></Message>");
        QCOMPARE(h.events.log, events);
    }

    void violationDetailsAreShort_data() {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short detail unchanged") << QStringLiteral("abc") << QStringLiteral("abc");
        QTest::newRow("at the bound unchanged")
            << QString(200, QLatin1Char('x')) << QString(200, QLatin1Char('x'));
        // A detail longer than 200 characters is cut to 197 characters plus three dots, so it is
        // exactly 200 long.
        QTest::newRow("long detail cut with a mark")
            << QString(100000, QLatin1Char('x')) << QString(197, QLatin1Char('x')) + QStringLiteral("...");
    }
    void violationDetailsAreShort() {
        QFETCH(QString, detail);
        QFETCH(QString, shown);
        QCOMPARE(shortDetail(detail), shown);
    }
};

// No widgets are involved, so QTEST_GUILESS_MAIN runs the slots under a QCoreApplication.
QTEST_GUILESS_MAIN(TestReplyHandler)
#include "test_reply_handler.moc"
