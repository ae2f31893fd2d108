// The streaming reply parser against the DOM parser it replaced, over a corpus of documents:
// well-formed and malformed, deep and wide, odd letter case, prefixes and namespaces, nodes of
// every kind where the walk looks at names and first children, and mutations of all of these.
// For every document both must give the same events with the same values, in the same order, the
// same state, and the same failure text. The streaming parser runs twice: with its plain-document
// tokenizer and with QXmlStreamReader alone; the seeds include documents at every edge of what the
// tokenizer takes.

#include "cardctl/plain_xml.h"
#include "cardctl/reply_handler.h"
#include "cardctl_test_support.h"
#include "dom_reply_reference.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <type_traits>

using namespace cardctl;
using namespace cardctl::test;

namespace {

// Everything one parse leaves visible: the event log, decoded texts, raw texts, XML data, protocol
// violations, and the final control state written as strings. Two parsers agree only if every
// field matches.
struct Outcome {
    QStringList log;
    QList<QByteArray> texts;
    QList<QByteArray> raws;
    QStringList xmlData;
    QList<ProtocolViolationKind> violations;
    QStringList state;
};

// The state is written as one string per card slot, indexed by its position, then the last
// indicator, then the two enumeration flags. QCOMPARE of these lists then shows which part
// differs.
QStringList describeState(const ControlState& s) {
    QStringList out;
    // The slot index is passed to describeCardStatus as a qint16.
    for (size_t i = 0; i < s.CardSlots.size(); ++i) {
        out << describeCardStatus(qint16(i), s.CardSlots[i]);
    }
    out << QStringLiteral("indicator [%1] %2 [%3]")
               .arg(s.LastIndicator.Status)
               .arg(s.LastIndicator.Level)
               .arg(s.LastIndicator.Bargraph);
    out << QStringLiteral("done=%1 valid=%2").arg(s.EnumerationDone).arg(s.CardListValid);
    return out;
}

// Plain lets the ReplyHandler try its plain-document tokenizer. FullReaderOnly turns that shortcut
// off, so only QXmlStreamReader reads.
enum class Reading { Plain, FullReaderOnly };

// Each call builds a fresh state, with card 1 selected, and a fresh recorder, so nothing carries
// over between the parses of one document. The shortcut switch is set only when Parser is
// ReplyHandler, because if constexpr discards the call for the DOM reference. The reference is
// unaffected by reading.
template <typename Parser> Outcome run(const QByteArray& xml, Reading reading = Reading::Plain) {
    ControlState state;
    state.SelectedCard = 1;
    RecordingEvents events;
    Parser parser(state, events.sink(), events.violationSink());
    if constexpr (std::is_same_v<Parser, ReplyHandler>) {
        parser.setPlainDocumentShortcut(reading == Reading::Plain);
    }
    parser.LoadXmlMessage(xml);
    return {events.log, events.texts, events.raws, events.xmlData, events.violations, describeState(state)};
}

// The plain tokenizer reads the document to its end.
bool readsPlain(const QByteArray& xml) {
    // Tokens are pulled until EndDocument (true) or Unsupported (false). All other tokens are
    // skipped.
    PlainXmlReader reader(xml);
    for (;;) {
        switch (reader.next()) {
        case PlainXmlReader::Token::EndDocument:
            return true;
        case PlainXmlReader::Token::Unsupported:
            return false;
        default:
            break;
        }
    }
}

// Wraps the given markup in Message and Data elements.
QByteArray data(const QByteArray& inner) {
    return "<Message><Data>" + inner + "</Data></Message>";
}

// Documents that show one rule each; the random mutations below start from these.
QList<QPair<const char*, QByteArray>> seeds() {
    const QByteArray rawText = "<Text channel=\"1\" error-indication=\"no\"><Raw>a</Raw></Text>";
    const QByteArray card1 = cardXml(1, "ready", "SN1");
    const QByteArray card3 = cardXml(3, "busy", "SN3");
    // "deep but allowed" builds 200 nested <a> elements and "too deep" builds 300. Each 'xxx'
    // becomes '<a>' and each 'xxxx' becomes '</a>'. The name seeds sit at 4096 and 4097 characters
    // on either side of the full reader's name limit.
    return {
        {"card list", cardsXml(card1 + card3 + cardXml(9, "ready") + cardXml(2, "no-card"))},
        {"card list with an incomplete card", cardsXml("<Card number=\"2\" status=\"ready\"/>" + card1)},
        {"indicators", indicatorsXml()},
        {"indicators without level", "<Message><Indicators status=\"s\" bargraph=\"#\"/></Message>"},
        {"parameter list",
         "<Message><ParameterList><Parameter name=\"center\" value=\"1800\"/>"
         "<Parameter name=\"speed\" value=\"2400.5x\"/><Parameter name=\"agc\" value=\"low-noise\"/>"
         "<Parameter name=\"als\" value=\"bogus\"/><Parameter name=\"input\" value=\"inp3\"/>"
         "<Parameter name=\"passband-bandwidth\" value=\"abc\"/><Parameter value=\"1\"/>"
         "</ParameterList></Message>"},
        {"metadata scans earlier and later siblings",
         "<Message><Information><A info=\"code\"/><Metadata info=\"code-list\"/><B info=\"code\"/>"
         "<Metadata/></Information></Message>"},
        {"decoded text", dataTextXml("2.N123AB~cr;~lf;H1~#x7F;", "raw~#x41;")},
        {"text without translated", data("<Text channel=\"1\" error-indication=\"yes\"><Raw>r</Raw></Text>")},
        {"translated without alphabet drops the text",
         data("<Text channel=\"1\" error-indication=\"no\"><Translated alphabet=\"a\">x</Translated>"
              "<Translated>y</Translated></Text>")},
        {"empty translated gives one blank",
         data("<Text channel=\"2\" error-indication=\"no\"><Translated alphabet=\"a\"/></Text>")},
        {"comment as first child", data("<Text channel=\"1\" error-indication=\"no\"><Translated "
                                        "alphabet=\"a\"><!--c-->t</Translated></Text>")},
        {"element as first child", data("<Text channel=\"1\" error-indication=\"no\"><Translated "
                                        "alphabet=\"a\"><b>t</b></Translated></Text>")},
        {"processing instruction as first child",
         data("<Text channel=\"1\" error-indication=\"no\"><Raw><?pi data here?>t</Raw></Text>")},
        {"white space only is no node", data("<Text channel=\"1\" error-indication=\"no\"><Translated "
                                             "alphabet=\"a\">  \r\n\t</Translated></Text>")},
        {"no-break spaces only", data("<Text channel=\"1\" error-indication=\"no\"><Translated "
                                      "alphabet=\"a\">\xA0\xA0</Translated></Text>")},
        {"CDATA and entities", data("<Text channel=\"1\" error-indication=\"no\"><Translated "
                                    "alphabet=\"a\"><![CDATA[<x>]]>&amp;&lt;</Translated></Text>")},
        {"empty CDATA is a node", data("<Text channel=\"1\" error-indication=\"no\"><Translated "
                                       "alphabet=\"a\"><![CDATA[]]>t</Translated></Text>")},
        {"white space CDATA", data("<Text channel=\"1\" error-indication=\"no\"><Translated "
                                   "alphabet=\"a\"><![CDATA[  ]]>t</Translated></Text>")},
        {"entity splits the text", data("<Text channel=\"1\" error-indication=\"no\"><Translated "
                                        "alphabet=\"a\">a&amp;b&#65;c</Translated></Text>")},
        {"binary", data("<Binary encoding=\"BASE64\" bit-count=\"12\">QUJD</Binary><Binary encoding=\"x\" "
                        "bit-count=\"1\"/>"
                        "<Binary bit-count=\"1\"/>")},
        {"error text", "<Message><Error>bad\ncommand\n</Error></Message>"},
        {"error without child", "<Message><Error/></Message>"},
        {"error with element child", "<Message><Error><x/>t</Error></Message>"},
        {"handled sibling stops descent",
         "<Message><Cards/><Information><Indicators status=\"a\" level=\"1\" bargraph=\"b\"/></Information>"
         "<Data><Text/></Data></Message>"},
        {"odd letter case",
         "<MESSAGE><cArDs><CARD number=\"1\" name=\"n\" device=\"d\" serial-nr=\"s\" status=\"ready\" "
         "connections=\"0\" remote-access=\"yes\"/></cArDs></MESSAGE>"},
        {"attribute names keep their case",
         "<Message><Indicators Status=\"a\" level=\"1\" bargraph=\"b\"/></Message>"},
        {"prefixes and namespaces",
         "<m:Message xmlns:m=\"urn:x\" xmlns:q=\"urn:q\"><q:Data><q:Text channel=\"1\" "
         "error-indication=\"no\"><x:Translated alphabet=\"a\">ns</x:Translated></q:Text>"
         "</q:Data></m:Message>"},
        {"prefixed attribute", "<Message><Indicators x:status=\"a\" level=\"1\" bargraph=\"b\"/></Message>"},
        {"declaration and doctype",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE Message><Message><Error>e</Error></Message>"},
        {"declaration and doctype on lines of their own",
         "<?xml version=\"1.0\"?>\r\n<!DOCTYPE Message>\r\n<Message><Error>e</Error></Message>\r\n"},
        {"doctype without declaration after a line end",
         "\n<!DOCTYPE Message>\n<Message><Error>e</Error></Message>"},
        {"doctype inside the root", "<Message><!DOCTYPE Message><Error>e</Error></Message>"},
        {"two doctypes", "<!DOCTYPE a><!DOCTYPE b><a/>"},
        {"entity holding markup", "<!DOCTYPE M [<!ENTITY e \"<Error>from entity</Error>\">]><M>&e;</M>"},
        {"processing instructions named like elements",
         "<?xml version=\"1.0\"?><?cards x?><Message><?error?><?metadata?><?data?></Message>"},
        {"processing instruction in a card list", "<Message><Cards><?card x?></Cards></Message>"},
        {"latin-1 bytes", dataTextXml("caf\xE9 \xFF~#xE9;", "\x80\xA0")},
        {"latin-1 bytes in values",
         "<Message><Cards><Card number=\"1\" name=\"Carte \xE9\xFF\" device=\"\x80\x9F\" serial-nr=\"\xA0\" "
         "status=\"ready\" connections=\"0\" remote-access=\"yes\"/></Cards><Indicators status=\"\xE9t\xE9\" "
         "level=\"1\" bargraph=\"\x85\xFF\"/></Message>"},
        {"latin-1 blanks only", data("<Text channel=\"1\" error-indication=\"no\"><Translated alphabet=\"a\">"
                                     "\x85\xA0 \xA0</Translated><Raw>\x85</Raw></Text>")},
        {"deep but allowed", QByteArray(200 * 3, 'x').replace("xxx", "<a>") + "<Error>deep</Error>" +
                                 QByteArray(200 * 4, 'x').replace("xxxx", "</a>")},
        {"too deep",
         QByteArray(300 * 3, 'x').replace("xxx", "<a>") + QByteArray(300 * 4, 'x').replace("xxxx", "</a>")},
        {"not closed", "<Message><Data>"},
        {"mismatched tags", "<Message><Data></Message></Data>"},
        {"empty document", ""},
        {"two roots", "<a/><b/>"},
        {"text outside the root", "x<a/>"},
        {"undeclared entity", "<a>&nope;</a>"},
        {"entity declared by another document", "<M>&e;</M>"},
        {"bad attribute", "<a b=c/>"},
        {"duplicate attribute", "<a b=\"1\" b=\"2\"/>"},
        {"garbage", "\x01\x02<<>>&&"},
        {"events then an error", cardsXml(card1) + "<broken"},
        // Where the plain tokenizer stops and the full reader takes over.
        {"as the card server writes it",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Message version=\"1.0\">\r\n<data>\r\n"
         "<text channel=\"1\" error-indication=\"no\">\r\n<translated alphabet=\"acars\">2.N1~cr;"
         "</translated>\r\n<raw>r</raw>\r\n</text>\r\n</data>\r\n</Message>\r\n"},
        {"declaration without encoding", "<?xml version=\"1.0\"?><M><Error>e</Error></M>"},
        {"declaration with another encoding", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><M><Error>\xE9</Error></M>"},
        {"declaration standalone", "<?xml version=\"1.0\" standalone=\"yes\"?><M><Error>e</Error></M>"},
        {"space before the declaration", " <?xml version=\"1.0\"?><M><Error>e</Error></M>"},
        {"space around the root", "\r\n\t <M><Error>e</Error></M> \r\n"},
        {"carriage returns in a text", data("<Text channel=\"1\" error-indication=\"no\"><Raw>a\r\nb\rc</Raw></Text>")},
        {"tab and line feed in a text", data("<Text channel=\"1\" error-indication=\"no\"><Raw>\ta\nb \t</Raw></Text>")},
        {"white space before a text", data("<Text channel=\"1\" error-indication=\"no\"><Raw>\r\n  a</Raw></Text>")},
        {"greater-than in a text", data("<Text channel=\"1\" error-indication=\"no\"><Raw>a>b]>c]]</Raw></Text>")},
        {"section end in a text", data("<Text channel=\"1\" error-indication=\"no\"><Raw>a]]>b</Raw></Text>")},
        {"control characters", data("<Text channel=\"1\" error-indication=\"no\"><Raw>a\x01\x1F\x7F</Raw></Text>")},
        {"next line and no-break space", data("<Text channel=\"1\" error-indication=\"no\"><Raw>\x85</Raw>"
                                              "<Translated alphabet=\"a\">\xA0 x\x85</Translated></Text>")},
        {"tab, line end and markup in values",
         "<M><Indicators status=\"a\tb\" level=\"1\r\n\" bargraph=\"x>y'z\"/><Error>e</Error></M>"},
        {"single quotes and spaced equals", "<M><Indicators status='a' level = \"2\" bargraph=\"b\"/></M>"},
        {"reference in a value", "<M><Indicators status=\"a&amp;b\" level=\"2\" bargraph=\"&#65;\"/></M>"},
        {"attributes without space between", "<M><Indicators status=\"a\"level=\"2\" bargraph=\"b\"/></M>"},
        {"attribute without value", "<M><Indicators status level=\"2\"/></M>"},
        {"space in end tags and empty tags", "<M ><Error >e</Error\r\n><Indicators status=\"s\" level=\"3\" bargraph=\"b\" /></M >"},
        {"slash apart from its bracket", "<M><Error/ ></M>"},
        {"names with digits, dots, dashes", "<M><a.b-c_1>x</a.b-c_1><Error>e</Error></M>"},
        {"names beyond ASCII", "<M><\xE9l>x</\xE9l><Error>e</Error></M>"},
        {"reserved names", "<M xmlns=\"urn:x\"><xmlThing/><Error>e</Error></M>"},
        {"name starting with a digit", "<M><1a/></M>"},
        // The full reader's limit on names, 4,096 characters, at and past it.
        {"element name of 4096 characters", data("<" + QByteArray(4096, 'n') + "/>" + rawText)},
        {"element name of 4097 characters", data("<" + QByteArray(4097, 'n') + "/>" + rawText)},
        {"attribute name of 4097 characters",
         "<M><Indicators " + QByteArray(4097, 'a') + "=\"1\" level=\"2\"/><Error>e</Error></M>"},
        {"end tag of another case", "<M><Error>e</error></M>"},
        {"text after the root", "<M><Error>e</Error></M>tail"},
        {"second root", "<M/><M/>"},
        {"comment after the root", "<M><Error>e</Error></M><!-- c -->"},
        {"cut inside a tag", "<M><Error>e</Error><Indicators status=\"a"},
        {"cut inside a text", "<M><Error>e"},
        {"only white space", " \r\n"},
        {"end tag first", "</M>"},
    };
}

} // namespace

// Each document is parsed three times: by the DOM reference, by the ReplyHandler with the full
// reader only, and by the ReplyHandler with the plain shortcut. The full-reader run is compared
// with the DOM reference, and the shortcut run with the full-reader run.
class TestXmlDifferential : public QObject {
    Q_OBJECT

    // The number of a load failure is the error class of the parse that gave the reason; the DOM
    // parser took it from a second parse with namespace processing, so for a document with an
    // undeclared prefix its number could name another class than its reason. The reason and the
    // line are compared always, the number where both parses agree on the class.
    static QStringList withoutLoadErrorNumber(QStringList log) {
        // The regex is anchored at the line start. "xmlLoadFailed Error Loading: 3 reason" becomes
        // "xmlLoadFailed Error Loading: # reason", and the reason after the number is kept.
        static const QRegularExpression number(QStringLiteral("^xmlLoadFailed Error Loading: \\d+ "));
        for (QString& line : log) {
            line.replace(number, QStringLiteral("xmlLoadFailed Error Loading: # "));
        }
        return log;
    }

    // The log is compared first, with the number masked when asked. A failing QCOMPARE returns
    // only from this helper, so the caller must check for failure itself.
    static void compareOutcomes(const Outcome& stream, const Outcome& reference, bool mayDifferInNumber) {
        if (mayDifferInNumber) {
            QCOMPARE(withoutLoadErrorNumber(stream.log), withoutLoadErrorNumber(reference.log));
        } else {
            QCOMPARE(stream.log, reference.log);
        }
        QCOMPARE(stream.texts, reference.texts);
        QCOMPARE(stream.raws, reference.raws);
        QCOMPARE(stream.xmlData, reference.xmlData);
        QCOMPARE(stream.state, reference.state);
        QCOMPARE(stream.violations, reference.violations);
    }

    // Counts the documents the plain tokenizer read to the end, so that the mutations are seen to
    // reach it.
    int m_plainDocuments = 0;

    // Every colon in the document switches on number masking, because a colon may form a prefix.
    // The shortcut run is then compared with the full-reader run without masking, so it is held to
    // the DOM reference through the full reader.
    void compare(const QByteArray& xml) {
        const Outcome dom = run<DomReplyReference>(xml);
        const Outcome fullReader = run<ReplyHandler>(xml, Reading::FullReaderOnly);
        const Outcome plain = run<ReplyHandler>(xml, Reading::Plain);
        compareOutcomes(fullReader, dom, xml.contains(':'));
        // Stops after the first mismatch, so the shortcut comparison does not add a second failure
        // on top of it.
        if (QTest::currentTestFailed()) {
            return;
        }
        compareOutcomes(plain, fullReader, false);
        // A document the plain tokenizer reads to its end is counted, and the full reader must not
        // have failed to load it. The only exception is a depth failure, because that check comes
        // before either reader runs.
        if (readsPlain(xml)) {
            ++m_plainDocuments;
            // The tokenizer takes only documents the full reader takes (the depth limit is checked
            // before either reads).
            const QString failures = fullReader.log.join(u'\n');
            QVERIFY2(!failures.contains(QStringLiteral("xmlLoadFailed")) ||
                         failures.contains(QStringLiteral("nested too deeply")),
                     "the plain tokenizer read a document the full reader refuses");
        }
    }

private slots:
    // Besides the seeds, a card list of 2000 cards (numbers 0 to 9, every third one "no-card") and
    // a text of 200000 bytes ending in a hex escape test width and length.
    void corpus_data() {
        QTest::addColumn<QByteArray>("xml");
        for (const auto& [name, xml] : seeds()) {
            QTest::newRow(name) << xml;
        }
        // A wide card list and a long text.
        QByteArray many;
        for (int i = 0; i < 2000; ++i) {
            many += cardXml(i % 10, i % 3 == 0 ? "no-card" : "ready");
        }
        QTest::newRow("wide card list") << cardsXml(many);
        QTest::newRow("long text") << dataTextXml(QByteArray(200000, 'T') + "~#x41;");
    }
    void corpus() {
        QFETCH(QByteArray, xml);
        compare(xml);
    }

    // The card server's everyday documents take the shortcut; the rest go to the full reader.
    void plainDocuments() {
        // Every seed must fall on the side of this set that the tokenizer actually gives. A
        // failure names the seed and the direction it moved.
        static const QSet<QByteArray> plain = {
            "card list", "card list with an incomplete card", "indicators", "indicators without level",
            "parameter list", "metadata scans earlier and later siblings", "decoded text",
            "text without translated", "translated without alphabet drops the text",
            "empty translated gives one blank", "element as first child", "white space only is no node",
            "no-break spaces only", "binary", "error text", "error without child",
            "error with element child", "handled sibling stops descent", "odd letter case",
            "attribute names keep their case", "latin-1 bytes", "latin-1 bytes in values",
            "latin-1 blanks only", "deep but allowed", "too deep",
            "as the card server writes it", "declaration without encoding", "space around the root",
            "tab and line feed in a text", "greater-than in a text", "next line and no-break space",
            "space in end tags and empty tags", "names with digits, dots, dashes",
            "element name of 4096 characters",
        };
        for (const auto& [name, xml] : seeds()) {
            const bool expected = plain.contains(name);
            if (readsPlain(xml) != expected) {
                QFAIL(qPrintable(QStringLiteral("\"%1\" %2 plain").arg(QLatin1StringView(name),
                                                                    expected ? "should be" : "should not be")));
            }
        }
    }

    // A session reads all its documents with one parser: after any document, good or bad, the next
    // one gives exactly what it gives to a fresh parser.
    void oneParserForEveryDocument() {
        // Each seed in turn is the previous document for one reused handler. For every pair of
        // seeds the previous document is loaded, then the next, and only the second load is
        // compared with a fresh parse.
        const auto base = seeds();
        for (const auto& [previousName, previous] : base) {
            ControlState state;
            RecordingEvents events;
            ReplyHandler handler(state, events.sink(), events.violationSink());
            for (const auto& [name, xml] : base) {
                handler.LoadXmlMessage(previous);
                // The state is assigned in place, keeping the same object the handler was
                // constructed with, and card 1 is selected again, as run() does.
                state = ControlState{};
                state.SelectedCard = 1;
                // The recorder is cleared field by field, so the same recorder object the handler
                // got its sinks from keeps receiving events.
                events.log = {};
                events.texts = {};
                events.raws = {};
                events.xmlData = {};
                events.violations = {};
                handler.LoadXmlMessage(xml);
                const Outcome fresh = run<ReplyHandler>(xml);
                // Any difference in any field fails, naming both documents of the pair.
                if (events.log != fresh.log || events.texts != fresh.texts || events.raws != fresh.raws ||
                    events.xmlData != fresh.xmlData || events.violations != fresh.violations ||
                    describeState(state) != fresh.state) {
                    QFAIL(qPrintable(QStringLiteral("\"%1\" read after \"%2\" differs from a fresh read")
                                         .arg(QLatin1StringView(name), QLatin1StringView(previousName))));
                }
            }
        }
    }

    // Mutations of the seeds: bytes changed, dropped, doubled, spliced from other seeds. Single
    // edits of the plain seeds walk the edge of what the plain tokenizer takes.
    void mutations_data() {
        // The first row mutates every seed with 1 to 4 edits. The second mutates only the seeds
        // the tokenizer reads, one edit each, to stay near its edge.
        QTest::addColumn<bool>("plainSeedsOnly");
        QTest::addColumn<int>("maxEdits");
        QTest::newRow("every seed, up to four edits") << false << 4;
        QTest::newRow("plain seeds, one edit") << true << 1;
    }
    void mutations() {
        QFETCH(bool, plainSeedsOnly);
        QFETCH(int, maxEdits);
        m_plainDocuments = 0;
        auto base = seeds();
        if (plainSeedsOnly) {
            // Keeps only the seeds the plain tokenizer reads to their end.
            base.removeIf([](const auto& seed) { return !readsPlain(seed.second); });
        }
        // The fixed seed replays the same documents on every run.
        QRandomGenerator random(20240617);
        // The replacement characters are markup signs, quotes, white space, a few letters, a
        // colon, and high Latin-1 bytes.
        static const char alphabet[] = "<>/=\"'&;!?-[] \r\nabcdATIo:#x\x80\x85\xA0\xE9\xFF";
        // ZARVEX_DIFFERENTIAL_ROUNDS runs more rounds by hand.
        const int rounds = qEnvironmentVariableIsSet("ZARVEX_DIFFERENTIAL_ROUNDS")
                               ? qEnvironmentVariableIntValue("ZARVEX_DIFFERENTIAL_ROUNDS")
                               : 3000;
        for (int round = 0; round < rounds; ++round) {
            QByteArray xml = base[int(random.bounded(qsizetype(base.size())))].second;
            // Each round makes 1 to maxEdits edits. The edit loop stops early if a removal empties
            // the document.
            const int edits = 1 + int(random.bounded(maxEdits));
            for (int e = 0; e < edits && !xml.isEmpty(); ++e) {
                const qsizetype at = random.bounded(xml.size());
                switch (random.bounded(4)) {
                case 0:
                    // sizeof alphabet - 1 excludes the terminating NUL from the choices.
                    xml[at] = alphabet[random.bounded(int(sizeof alphabet) - 1)];
                    break;
                case 1:
                    // 1 to 8 bytes are removed, never past the end: bounded(n) gives 0 to n-1, and
                    // the +1 makes it 1 to n.
                    xml.remove(at, 1 + random.bounded(qMin<qsizetype>(8, xml.size() - at)));
                    break;
                case 2:
                    // Copies 1 to 12 bytes of the document into itself. mid() clamps a run that
                    // would pass the end.
                    xml.insert(at, xml.mid(random.bounded(xml.size()), 1 + random.bounded(12)));
                    break;
                default: {
                    const QByteArray& other = base[int(random.bounded(qsizetype(base.size())))].second;
                    if (!other.isEmpty()) {
                        // Splices up to 40 bytes from another seed. An empty seed adds nothing.
                        xml.insert(at, other.mid(random.bounded(other.size()), 1 + random.bounded(40)));
                    }
                }
                }
            }
            // On failure the document is logged percent-encoded, except for the listed markup
            // characters, so control and high bytes survive in the log. Returning then stops
            // further rounds.
            compare(xml);
            if (QTest::currentTestFailed()) {
                qWarning("document: %s", xml.toPercentEncoding("<>/=\" ").constData());
                return;
            }
        }
        // At least a tenth of the rounds must stay plain. With 3000 rounds that is 300 documents.
        if (plainSeedsOnly) {
            // Enough mutations stay plain for the edge of the tokenizer to be walked.
            QVERIFY2(m_plainDocuments >= rounds / 10, qPrintable(QString::number(m_plainDocuments)));
        }
    }
};

// QTEST_MAIN supplies main() for this test class.
QTEST_MAIN(TestXmlDifferential)
#include "test_xml_differential.moc"
