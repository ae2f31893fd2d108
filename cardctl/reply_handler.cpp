#include "cardctl/reply_handler.h"

#include "cardctl/plain_xml.h"
#include "cardctl/protocol_words.h"
#include "cardctl/wire_codec.h"

#include <QXmlStreamReader>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace cardctl {

namespace {

// Reads the binary fields of a message body in order, refusing to read past its end.
class BodyReader {
public:
    explicit BodyReader(QByteArrayView body) : m_body(body) {}

    std::optional<qint32> int32() {
        const auto value = DecodeInt32(m_body, m_pos);
        if (value) {
            m_pos += 4;
        }
        return value;
    }
    std::optional<quint8> byte() {
        if (m_pos >= m_body.size()) {
            return std::nullopt;
        }
        return quint8(m_body.at(m_pos++));
    }
    // A 32-bit byte count, then that many bytes.
    std::optional<QString> text() {
        const auto length = int32();
        if (!length || *length < 0 || *length > m_body.size() - m_pos) {
            return std::nullopt;
        }
        QString value = QString::fromLatin1(m_body.sliced(m_pos, *length));
        m_pos += *length;
        return value;
    }

private:
    QByteArrayView m_body;
    qsizetype m_pos = 0;
};

std::optional<qint16> toInt16(const QString& text) {
    bool ok = false;
    const qint16 value = text.toShort(&ok);
    return ok ? std::optional<qint16>(value) : std::nullopt;
}

std::optional<qint32> toInt32(const QString& text) {
    bool ok = false;
    const qint32 value = text.toInt(&ok);
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

// Exact nesting depth of the elements, entities expanded (used when the document has a DTD, whose
// entities may hold markup).
int streamNestingDepth(const QString& text) {
    QXmlStreamReader reader(text);
    int depth = 0;
    int deepest = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            deepest = qMax(deepest, ++depth);
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return deepest;
}

// What a document asks of a reader, counted on its bytes before it is read: the nesting depth of
// its elements and the most attributes one element can have. Start tags raise the depth and end
// tags lower it; empty-element tags, comments, CDATA sections and processing instructions leave it.
// The attributes of a tag are bounded by its "=" signs outside quoted values. Both counts never fall
// below what the reader can meet, so a refused document is never read. A DTD may define entities
// holding markup: then the depth is measured exactly (once the attributes are known to be few, as
// the measuring reads the document) and every "=" of the document counts for every element.
struct DocumentShape {
    int depth = 0;
    qsizetype attributes = 0;
};

DocumentShape documentShape(QByteArrayView xml) {
    const qsizetype n = xml.size();
    auto skipPast = [&xml, n](qsizetype from, QByteArrayView end) {
        const qsizetype at = xml.indexOf(end, from);
        return at < 0 ? n : at + end.size();
    };
    DocumentShape shape;
    int depth = 0;
    qsizetype i = 0;
    while (i < n) {
        const void* open = std::memchr(xml.data() + i, '<', size_t(n - i));
        if (open == nullptr) {
            break;
        }
        i = static_cast<const char*>(open) - xml.data();
        const char next = i + 1 < n ? xml[i + 1] : '\0';
        if (next == '!') {
            const QByteArrayView rest = xml.sliced(i);
            if (rest.startsWith("<!--")) {
                i = skipPast(i + 4, "-->");
            } else if (rest.startsWith("<![CDATA[")) {
                i = skipPast(i + 9, "]]>");
            } else {
                DocumentShape withDtd;
                withDtd.attributes = xml.count('=');
                if (withDtd.attributes <= MaxXmlAttributes) {
                    withDtd.depth = streamNestingDepth(QString::fromLatin1(xml));
                }
                return withDtd;
            }
        } else if (next == '?') {
            i = skipPast(i + 2, "?>");
        } else if (next == '/') {
            depth = qMax(0, depth - 1);
            i = skipPast(i + 2, ">");
        } else {
            // A start tag: up to the ">" outside quoted attribute values.
            qsizetype j = i + 1;
            qsizetype equals = 0;
            char quote = 0;
            for (; j < n; ++j) {
                const char c = xml[j];
                if (quote != 0) {
                    if (c == quote) {
                        quote = 0;
                    }
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    ++equals;
                } else if (c == '>') {
                    break;
                }
            }
            if (j >= n || xml[j - 1] != '/') {
                shape.depth = qMax(shape.depth, ++depth);
            }
            shape.attributes = qMax(shape.attributes, equals);
            i = j + 1;
        }
    }
    return shape;
}

int errorClass(QXmlStreamReader::Error error) {
    switch (error) {
    case QXmlStreamReader::UnexpectedElementError:
        return int(XmlLoadError::UnexpectedElement);
    case QXmlStreamReader::NotWellFormedError:
        return int(XmlLoadError::NotWellFormed);
    case QXmlStreamReader::PrematureEndOfDocumentError:
        return int(XmlLoadError::PrematureEnd);
    default:
        return int(XmlLoadError::Other);
    }
}

QString loadErrorText(int number, const QString& reason, int line) {
    return QStringLiteral("Error Loading: ") + QString::number(number) + QLatin1Char(' ') + reason +
           QStringLiteral(" line ") + QString::number(line);
}

} // namespace

double leadingNumber(const QString& text) {
    // Blanks, a sign, digits with at most one point, an exponent: the longest such prefix.
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) {
        ++i;
    }
    const qsizetype start = i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        ++i;
    }
    bool digits = false;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        ++i;
        digits = true;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && text[i].unicode() >= '0' && text[i].unicode() <= '9') {
            ++i;
            digits = true;
        }
    }
    if (!digits) {
        return 0.0;
    }
    qsizetype end = i;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-'))) {
            ++j;
        }
        const qsizetype expStart = j;
        while (j < n && text[j].unicode() >= '0' && text[j].unicode() <= '9') {
            ++j;
        }
        if (j > expStart) {
            end = j;
        }
    }
    bool ok = false;
    // QByteArray::toDouble reads with a point whatever the locale.
    const double value = text.mid(start, end - start).toLatin1().toDouble(&ok);
    return ok ? value : 0.0;
}

// --- Events and violations --------------------------------------------------------------------

bool ReplyHandler::raise(CardEvent&& event) {
    if (m_cancelled) {
        return false;
    }
    if (m_events && !m_events(event)) {
        m_cancelled = true;
    }
    return !m_cancelled;
}

void ReplyHandler::report(ProtocolViolationKind kind, const QString& detail) {
    if (m_violations && !m_cancelled) {
        m_violations(kind, detail);
    }
}

void ReplyHandler::incomplete(const QString& element) {
    report(ProtocolViolationKind::IncompleteElement,
           QStringLiteral("%1 element lacks an attribute or a number").arg(element));
}

// --- Binary messages --------------------------------------------------------------------------

QByteArray ReplyHandler::HandleMessage(QByteArray&& message, qint32 sequence) {
    QByteArray owned = std::move(message);
    return handleMessage(owned, sequence, &owned);
}

QByteArray ReplyHandler::HandleMessage(QByteArrayView message, qint32 sequence) {
    return handleMessage(message, sequence, nullptr);
}

QByteArray ReplyHandler::handleMessage(QByteArrayView message, qint32 sequence, QByteArray* givenUp) {
    m_cancelled = false;
    const auto code = DecodeInt32(message, 0);
    if (!code) {
        report(ProtocolViolationKind::TruncatedMessage,
               QStringLiteral("message of %1 bytes, shorter than its code").arg(message.size()));
        return {};
    }
    const QByteArrayView body = message.sliced(4);
    switch (*code) {
    case MSG_HELLO:
        m_state.SessionReady = false;
        return BuildFrame(sequence, BuildHelloReply());
    case MSG_SERVER_INFO: {
        if (!ParseServerInformation(body)) {
            // Dropped: the handshake stays where it was.
            report(ProtocolViolationKind::TruncatedMessage,
                   QStringLiteral("server description of %1 bytes cut short").arg(body.size()));
            return {};
        }
        m_state.SessionReady = true;
        QByteArray reply = BuildFrame(sequence, BuildServerInfoAck());
        raise(events::ServerInformation{m_state.ServerInfo});
        return reply;
    }
    case MSG_PROTOCOL_ERROR:
        m_state.EnumerationDone = true;
        raise(events::CardError{ERR_NET, QStringLiteral("Protocol error ")});
        return {};
    case MSG_HELLO_REPLY:
    case MSG_SERVER_INFO_ACK:
        return {};
    default:
        break;
    }
    if ((*code & XmlCodeMask) == XmlCodeMask) {
        loadXml(body, givenUp);
        return {};
    }
    m_state.EnumerationDone = true;
    report(ProtocolViolationKind::UnknownMessage,
           QStringLiteral("message code 0x%1").arg(quint32(*code), 8, 16, QLatin1Char('0')));
    raise(events::CardError{ERR_MSG, QStringLiteral("Unknown message")});
    return {};
}

bool ReplyHandler::ParseServerInformation(QByteArrayView body) {
    BodyReader reader(body);
    const auto connectionInfo = reader.int32();
    const auto serverMajor = reader.byte();
    const auto serverMinor = reader.byte();
    const auto protocolMajor = reader.byte();
    const auto protocolMinor = reader.byte();
    const auto buildId = reader.int32();
    const auto buildDate = reader.text();
    const auto buildTime = reader.text();
    const auto release = reader.text();
    const auto cardType = reader.text();
    if (!cardType || !release || !buildTime || !buildDate || !buildId || !protocolMinor || !protocolMajor ||
        !serverMinor || !serverMajor || !connectionInfo) {
        return false;
    }
    ServerInformation& info = m_state.ServerInfo;
    info.IsOk = true;
    info.ConnectionInfo = *connectionInfo;
    info.ServerMajorVersion = *serverMajor;
    info.ServerMinorVersion = *serverMinor;
    info.ProtocolMajorVersion = *protocolMajor;
    info.ProtocolMinorVersion = *protocolMinor;
    info.ServerBuildId = *buildId;
    info.BuildDate = *buildDate;
    info.BuildTime = *buildTime;
    info.SoftwareRelease = *release;
    info.CardType = *cardType;
    return true;
}

// --- XML --------------------------------------------------------------------------------------
//
// The document is read once, token by token: a plain document (nearly every one the card server
// sends) by the plain tokenizer, any other with QXmlStreamReader; both give the same tokens, and the
// differential test holds them to it. The walk's rules are applied
// as the tokens come (which elements are dispatched by name, which are descended into, which
// children each element handler reads), and what each handler will do is kept as one step of a
// plan: only the values it needs, never a tree. The plan runs once the whole document has parsed,
// so a document that does not parse raises no event at all, and the events and state changes of
// a good one come in the order of the walk. Memory stays in proportion to the values kept.
//
// Nodes are those of a document object built from the same reader: one text node per character
// token that is not only white space, one node per CDATA section that is not only white space, comment,
// processing instruction and unresolved entity reference. Every node takes part in the walk under its name (a
// processing instruction under its target), which is why a processing instruction named like an element is
// dispatched too; only elements carry attributes and children.

namespace {

// The tokens come as views of one of two kinds: UTF-16 from QXmlStreamReader, Latin-1 (one byte,
// one character) from the plain tokenizer, which reads the document's own bytes. The walk is the
// same for both; these give each kind what the plan keeps, converted once.

struct Utf16AttributeView {
    QStringView name;
    QStringView value;
};
using Utf16AttributeViews = QVarLengthArray<Utf16AttributeView, 8>;

template <typename View> struct AttributesOf;
template <> struct AttributesOf<QStringView> { using type = Utf16AttributeViews; };
template <> struct AttributesOf<QLatin1StringView> { using type = Latin1AttributeViews; };
template <typename View> using Attributes = typename AttributesOf<View>::type;

QString toQString(QStringView text) {
    return text.toString();
}
QString toQString(QLatin1StringView text) {
    return QString(text);
}

// A text that is more than blanks (by Unicode's white space, as trimmed() takes it: a no-break
// space counts as blank).
bool hasNonSpace(QStringView text) {
    return !text.trimmed().isEmpty();
}
bool hasNonSpace(QLatin1StringView text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return !QChar::fromLatin1(c).isSpace(); });
}

// The part of a qualified name after the first colon.
template <typename View> View baseName(View name) {
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon >= 0 ? name.sliced(colon + 1) : name;
}

template <typename View> bool isName(View name, QLatin1StringView lower) {
    return baseName(name).compare(lower, Qt::CaseInsensitive) == 0;
}

// An attribute by its exact (qualified) name; nothing for a node that is not an element.
template <typename AttributeList>
std::optional<QString> attribute(const AttributeList* attributes, QLatin1StringView name) {
    if (attributes == nullptr) {
        return std::nullopt;
    }
    for (const auto& a : *attributes) {
        if (a.name == name) {
            return toQString(a.value);
        }
    }
    return std::nullopt;
}

template <typename AttributeList>
std::optional<qint16> int16Attribute(const AttributeList* attributes, QLatin1StringView name) {
    const auto text = attribute(attributes, name);
    return text ? toInt16(*text) : std::nullopt;
}

} // namespace

// What a parameter list reports: four groups, each raised when one of its parameters was met.
struct ParameterReport {
    events::CardGetMode mode;
    events::CardGetFrequency frequency;
    events::CardGetInput input;
    events::CardGetFilter filter;
    bool modeSeen = false;
    bool frequencySeen = false;
    bool inputSeen = false;
    bool filterSeen = false;

    // A later parameter of the same name overwrites an earlier one. A word outside the
    // parameter's words leaves the value as it was but still counts as met; a number that does
    // not convert does not count.
    void apply(const QString& name, const QString& value) {
        const words::ParameterWord* parameter = words::findParameter(name);
        if (parameter == nullptr) {
            return;
        }
        using words::ParameterId;
        switch (parameter->id) {
        case ParameterId::Input:
            // "inp" followed by the input number.
            setNumber(toInt16(value.mid(3, 1)), input.Source, inputSeen);
            break;
        case ParameterId::InputGain:
            setNumber(toInt16(value), input.Gain, inputSeen);
            break;
        case ParameterId::Translation:
            setNumber(toInt32(value), input.Translation, inputSeen);
            break;
        case ParameterId::Agc:
            setWord(words::valueOf(words::AgcWords, value), input.AGC, inputSeen);
            break;
        case ParameterId::Als:
            setWord(words::valueOf(words::AlsWords, value), input.ALS, inputSeen);
            break;
        case ParameterId::Modulation:
            setText(value, mode.Modulation, modeSeen);
            break;
        case ParameterId::Code:
            setText(value, mode.Code, modeSeen);
            break;
        case ParameterId::Alphabet:
            setText(value, mode.Alphabet, modeSeen);
            break;
        case ParameterId::Speed:
            mode.Speed = leadingNumber(value);
            modeSeen = true;
            break;
        case ParameterId::Shift:
            mode.Shift = leadingNumber(value);
            modeSeen = true;
            break;
        case ParameterId::Polarity:
            setWord(words::valueOf(words::PolarityWords, value), mode.Polarity, modeSeen);
            break;
        case ParameterId::Center:
            setNumber(toInt16(value), frequency.Center, frequencySeen);
            break;
        case ParameterId::Bandwidth: {
            qint16 unreported = 0; // read, not reported
            setNumber(toInt16(value), unreported, frequencySeen);
            break;
        }
        case ParameterId::Afc:
            setWord(words::valueOf(words::AfcWords, value), frequency.AFC, frequencySeen);
            break;
        case ParameterId::PassbandCenter:
            setNumber(toInt16(value), filter.Center, filterSeen);
            break;
        case ParameterId::PassbandBandwidth:
            setNumber(toInt16(value), filter.Bandwidth, filterSeen);
            break;
        case ParameterId::AutoMode:
            break; // set, never reported
        }
    }

private:
    template <typename T, typename V> static void setNumber(const std::optional<V>& v, T& field, bool& seen) {
        if (v) {
            field = *v;
            seen = true;
        }
    }
    template <typename T> static void setWord(const std::optional<T>& v, T& field, bool& seen) {
        if (v) {
            field = *v;
        }
        seen = true;
    }
    static void setText(const QString& v, QString& field, bool& seen) {
        field = v;
        seen = true;
    }
};

// --- The plan: one step per handled element, in the order of the walk --------------------------

struct CardRecord {
    bool complete = false; // false: a card element lacking an attribute or a number
    qint16 number = 0;
    QString name;
    QString status;
    QString device;
    QString serial;
    qint16 connections = 0;
    bool access = false;
};
struct CardsStep {
    std::vector<CardRecord> cards; // the cards to fill and the incomplete ones, in order
};
struct IndicatorsStep {
    std::optional<QString> status;
    std::optional<qint16> level;
    std::optional<QString> bargraph;
};
struct ParametersStep {
    ParameterReport report;
    int incomplete = 0; // parameter nodes without name or value
};
enum class MetadataInfo : quint8 { CodeList, Code };
using MetadataInfos = std::vector<MetadataInfo>;
struct MetadataStep {
    // The "info" words of every child of the metadata element's parent, the later ones included.
    std::shared_ptr<MetadataInfos> infos;
};
// A value the card wrote in Latin-1 (a decoded text, in megabytes at times), kept as bytes. Read
// from a plain document it is at first only where it lies in the message (`inMessage`): once the
// whole document has parsed, it is copied out, or the message's own bytes become it (see
// ReplyHandler::loadXml), so a big text is never held twice while the message is.
struct Latin1Value {
    QByteArray bytes;
    QByteArrayView inMessage;
    bool pending = false; // the bytes are still those at inMessage
};
struct TextItem {
    bool complete = true; // channel and error-indication present
    bool dropped = false; // a translated node without its alphabet
    QString channel;
    bool error = true;
    QString code;
    Latin1Value translated;
    Latin1Value raw;
};
struct BinaryItem {
    bool complete = true;
    EncTyp encoding = ENC_BIN;
    qint16 bitCount = 0;
    QString bin;
};
struct DataStep {
    std::vector<std::variant<TextItem, BinaryItem>> items;
};
struct ErrorStep {
    std::optional<QString> text; // the value of the first child node
};
using Step = std::variant<CardsStep, IndicatorsStep, ParametersStep, MetadataStep, DataStep, ErrorStep>;

namespace {

enum class Role {
    Walked,     // children dispatched by name
    Skipped,    // nothing below is read
    Cards,      // children named card read
    Parameters, // children named parameter read
    Data,       // children named text and binary read
    Text,       // children named translated and raw read
    FirstChild, // the value of the first child node taken
};

struct Frame {
    explicit Frame(Role r) : role(r) {}

    Role role;
    bool handled = false;                 // Walked: a child was one of the handled elements
    std::shared_ptr<MetadataInfos> infos; // Walked: "info" words of the children
    TextItem* text = nullptr;             // Text
    QString* value = nullptr;             // FirstChild: where the value goes
    Latin1Value* bytes = nullptr;         // FirstChild: where the value goes as Latin-1 bytes
    std::optional<QString>* optional = nullptr;
    bool taken = false; // FirstChild: the first child was met
};

// Reads the document and builds the plan.
class PlanBuilder {
public:
    std::vector<Step> plan;

    PlanBuilder() {
        m_frames.reserve(64);
        m_frames.push_back(Frame(Role::Walked));
    }

    // Reads a plain document (see PlainXmlReader); false as soon as it is not one, and then the
    // builder is spent: the document is read again with the full reader by a new builder.
    bool readPlain(QByteArrayView document) {
        PlainXmlReader reader(document);
        for (;;) {
            switch (reader.next()) {
            case PlainXmlReader::Token::StartElement:
                startElement(reader.name(), reader.attributes());
                break;
            case PlainXmlReader::Token::EndElement:
                endElement();
                break;
            case PlainXmlReader::Token::Characters:
                characters(reader.text(), false, false);
                break;
            case PlainXmlReader::Token::EndDocument:
                return true;
            case PlainXmlReader::Token::Unsupported:
                return false;
            }
        }
    }

    // Reads any document with QXmlStreamReader. False when it does not parse; then failure() tells
    // why.
    bool read(QXmlStreamReader& reader, QByteArrayView xml) {
        m_reader = &reader;
        reader.setNamespaceProcessing(false);
        // One byte, one character. A document without its own declaration is read as bytes under
        // a declaration of Latin-1 put in front of it (on its first line, so line numbers stay):
        // the reader then decodes each byte straight to its character. A document with its own
        // declaration is read from characters, so that an encoding it names does not re-decode it.
        static const QByteArray latin1Declaration =
            QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
        if (xml.startsWith("<?xml")) {
            reader.addData(QString::fromLatin1(xml));
        } else {
            QByteArray bytes;
            bytes.reserve(latin1Declaration.size() + xml.size());
            bytes.append(latin1Declaration).append(xml);
            reader.addData(bytes);
        }
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            // A document type belongs before everything else, once.
            if (token == QXmlStreamReader::DTD) {
                if (m_inBody) {
                    return refuse(QStringLiteral("Unexpected token"));
                }
                if (m_sawDtd) {
                    return refuse(QStringLiteral("Multiple DTD sections are not allowed"));
                }
                m_sawDtd = true;
                continue;
            }
            if (token != QXmlStreamReader::StartDocument && token != QXmlStreamReader::Comment &&
                token != QXmlStreamReader::ProcessingInstruction) {
                m_inBody = true;
            }
            switch (token) {
            case QXmlStreamReader::StartElement: {
                const QXmlStreamAttributes attributes = reader.attributes();
                Utf16AttributeViews views;
                for (const QXmlStreamAttribute& a : attributes) {
                    views.append({a.qualifiedName(), a.value()});
                }
                startElement(reader.qualifiedName(), views);
                break;
            }
            case QXmlStreamReader::EndElement:
                endElement();
                break;
            case QXmlStreamReader::Characters:
                characters(reader.text(), reader.isWhitespace(), reader.isCDATA());
                break;
            case QXmlStreamReader::Comment:
                takeFirstChild([&reader] { return reader.text(); });
                break;
            case QXmlStreamReader::ProcessingInstruction:
                if (!takeFirstChild([&reader] { return reader.processingInstructionData(); })) {
                    leaf(reader.processingInstructionTarget());
                }
                break;
            case QXmlStreamReader::EntityReference:
                if (!takeFirstChild([] { return QStringView(); })) {
                    leaf(reader.name());
                }
                break;
            default:
                break; // the declaration (a node named "xml"), the DTD: nothing for the walk
            }
        }
        if (reader.hasError()) {
            m_failure = loadErrorText(errorClass(reader.error()), reader.errorString(),
                                      int(reader.lineNumber()));
            return false;
        }
        return true;
    }

    // "Error Loading: " + error class + " " + reason + " line " + line.
    [[nodiscard]] const QString& failure() const { return m_failure; }
    // The document had a document type (whose entities the reader may keep).
    [[nodiscard]] bool sawDtd() const { return m_sawDtd; }

private:
    // A node inside an element whose first child value is wanted: true when it was that child.
    template <typename ValueOf> bool takeFirstChild(ValueOf valueOf) {
        Frame& top = m_frames.back();
        if (top.role != Role::FirstChild) {
            return false;
        }
        if (!top.taken) {
            top.taken = true;
            if (top.bytes != nullptr) {
                if constexpr (std::is_same_v<decltype(valueOf()), QLatin1StringView>) {
                    const QLatin1StringView value = valueOf();
                    *top.bytes = Latin1Value{{}, QByteArrayView(value.data(), value.size()), true};
                } else {
                    *top.bytes = Latin1Value{valueOf().toLatin1(), {}, false};
                }
            } else if (top.value != nullptr) {
                *top.value = toQString(valueOf());
            } else if (top.optional != nullptr) {
                *top.optional = toQString(valueOf());
            }
        }
        return true;
    }

    void push(Frame frame) { m_frames.push_back(std::move(frame)); }
    void pushSkipped() { m_frames.push_back(Frame(Role::Skipped)); }

    template <typename T> T& addStep() {
        plan.emplace_back(std::in_place_type<T>);
        return std::get<T>(plan.back());
    }

    std::shared_ptr<MetadataInfos>& infosOf(Frame& frame) {
        if (!frame.infos) {
            frame.infos = std::make_shared<MetadataInfos>();
        }
        return frame.infos;
    }

    void endElement() {
        if (m_frames.size() > 1) {
            m_frames.pop_back();
        }
    }

    template <typename View> void characters(View text, bool whitespace, bool cdata) {
        // White space alone makes no node; a CDATA section always does, empty or not.
        if (!whitespace && (cdata || hasNonSpace(text))) {
            takeFirstChild([text] { return text; });
        }
    }

    template <typename View> void startElement(View name, const Attributes<View>& attributes) {
        Frame& parent = m_frames.back();
        switch (parent.role) {
        case Role::Walked: {
            if (const auto info = attribute(&attributes, words::AttrInfo)) {
                if (*info == QLatin1StringView(words::InfoCodeList)) {
                    infosOf(parent)->push_back(MetadataInfo::CodeList);
                } else if (*info == QLatin1StringView(words::InfoCode)) {
                    infosOf(parent)->push_back(MetadataInfo::Code);
                }
            }
            dispatch(name, &attributes, true);
            return;
        }
        case Role::Cards:
            if (isName(name, words::ElemCard)) {
                card(&attributes);
            }
            break;
        case Role::Parameters:
            if (isName(name, words::ElemParameter)) {
                parameter(&attributes);
            }
            break;
        case Role::Data:
            if (isName(name, words::ElemText)) {
                text(&attributes, true);
                return;
            }
            if (isName(name, words::ElemBinary)) {
                binary(&attributes, true);
                return;
            }
            break;
        case Role::Text:
            textChild(name, &attributes, true);
            return;
        case Role::FirstChild:
            takeFirstChild([] { return View(); }); // an element's value is null
            break;
        case Role::Skipped:
            break;
        }
        pushSkipped();
    }

    // A node that is not an element: a name, no attributes, no children.
    void leaf(QStringView name) {
        constexpr const Utf16AttributeViews* none = nullptr;
        Frame& parent = m_frames.back();
        switch (parent.role) {
        case Role::Walked:
            dispatch(name, none, false);
            break;
        case Role::Cards:
            if (isName(name, words::ElemCard)) {
                card(none);
            }
            break;
        case Role::Parameters:
            if (isName(name, words::ElemParameter)) {
                parameter(none);
            }
            break;
        case Role::Data:
            if (isName(name, words::ElemText)) {
                text(none, false);
            } else if (isName(name, words::ElemBinary)) {
                binary(none, false);
            }
            break;
        case Role::Text:
            textChild(name, none, false);
            break;
        case Role::FirstChild:
        case Role::Skipped:
            break;
        }
    }

    // A child of a walked node, by name. Elements get a frame (opened here); other nodes do not.
    template <typename View> void dispatch(View name, const Attributes<View>* attributes, bool element) {
        Frame& parent = m_frames.back();
        const View base = baseName(name);
        auto is = [base](QLatin1StringView word) { return base.compare(word, Qt::CaseInsensitive) == 0; };
        Frame frame{Role::Skipped};
        if (is(words::ElemCards)) {
            parent.handled = true;
            addStep<CardsStep>();
            frame.role = Role::Cards;
        } else if (is(words::ElemIndicators)) {
            parent.handled = true;
            auto& step = addStep<IndicatorsStep>();
            step.status = attribute(attributes, words::AttrStatus);
            step.level = int16Attribute(attributes, words::AttrLevel);
            step.bargraph = attribute(attributes, words::AttrBargraph);
        } else if (is(words::ElemParameterList)) {
            parent.handled = true;
            addStep<ParametersStep>();
            frame.role = Role::Parameters;
        } else if (is(words::ElemMetadata)) {
            parent.handled = true;
            addStep<MetadataStep>().infos = infosOf(parent);
        } else if (is(words::ElemData)) {
            parent.handled = true;
            addStep<DataStep>();
            frame.role = Role::Data;
        } else if (is(words::ElemError)) {
            parent.handled = true;
            frame.role = Role::FirstChild;
            frame.optional = &addStep<ErrorStep>().text;
        } else if (!parent.handled) {
            frame.role = Role::Walked;
        }
        if (element) {
            push(std::move(frame));
        }
    }

    template <typename AttributeList> void card(const AttributeList* attributes) {
        auto& step = std::get<CardsStep>(plan.back());
        const auto number = int16Attribute(attributes, words::AttrNumber);
        auto status = attribute(attributes, words::AttrStatus);
        if (!number || !status) {
            step.cards.push_back({});
            return;
        }
        const int index = *number - 1;
        if (*status == QLatin1StringView(words::StatusNoCard) || index < 0 || index >= ListedCardCount) {
            return; // skipped without a word
        }
        auto name = attribute(attributes, words::AttrName);
        auto device = attribute(attributes, words::AttrDevice);
        auto serial = attribute(attributes, words::AttrSerial);
        const auto connections = int16Attribute(attributes, words::AttrConnections);
        const auto access = attribute(attributes, words::AttrRemoteAccess);
        if (!name || !device || !serial || !connections || !access) {
            step.cards.push_back({});
            return;
        }
        step.cards.push_back(CardRecord{true, *number, std::move(*name), std::move(*status),
                                        std::move(*device), std::move(*serial), *connections,
                                        *access == QLatin1StringView(words::Yes)});
    }

    template <typename AttributeList> void parameter(const AttributeList* attributes) {
        auto& step = std::get<ParametersStep>(plan.back());
        const auto name = attribute(attributes, words::AttrName);
        const auto value = attribute(attributes, words::AttrValue);
        if (!name || !value) {
            ++step.incomplete;
            return;
        }
        step.report.apply(*name, *value);
    }

    template <typename AttributeList> void text(const AttributeList* attributes, bool element) {
        auto& items = std::get<DataStep>(plan.back()).items;
        TextItem& item = std::get<TextItem>(items.emplace_back(std::in_place_type<TextItem>));
        const auto channel = attribute(attributes, words::AttrChannel);
        const auto errorIndication = attribute(attributes, words::AttrErrorIndication);
        if (!channel || !errorIndication) {
            item.complete = false;
            if (element) {
                pushSkipped();
            }
            return;
        }
        item.channel = *channel;
        item.error = *errorIndication != QLatin1StringView(words::No);
        if (element) {
            Frame frame{Role::Text};
            frame.text = &item;
            push(std::move(frame));
        }
    }

    template <typename View> void textChild(View name, const Attributes<View>* attributes, bool element) {
        TextItem& item = *m_frames.back().text;
        Frame frame{Role::Skipped};
        if (!item.dropped && isName(name, words::ElemTranslated)) {
            if (const auto alphabet = attribute(attributes, words::AttrAlphabet)) {
                item.code = *alphabet;
                item.translated.bytes = QByteArrayLiteral(" "); // no child: one blank
                frame.role = Role::FirstChild;
                frame.bytes = &item.translated;
            } else {
                item.dropped = true;
            }
        } else if (!item.dropped && isName(name, words::ElemRaw)) {
            item.raw.bytes = QByteArrayLiteral(" ");
            frame.role = Role::FirstChild;
            frame.bytes = &item.raw;
        }
        if (element) {
            push(std::move(frame));
        }
    }

    template <typename AttributeList> void binary(const AttributeList* attributes, bool element) {
        auto& items = std::get<DataStep>(plan.back()).items;
        BinaryItem& item = std::get<BinaryItem>(items.emplace_back(std::in_place_type<BinaryItem>));
        const auto encoding = attribute(attributes, words::AttrEncoding);
        const auto bitCount = int16Attribute(attributes, words::AttrBitCount);
        Frame frame{Role::Skipped};
        if (!encoding || !bitCount) {
            item.complete = false;
        } else {
            item.encoding = words::valueOf(words::EncodingWords, encoding->toLower()).value_or(ENC_BIN);
            item.bitCount = *bitCount;
            frame.role = Role::FirstChild;
            frame.value = &item.bin;
        }
        if (element) {
            push(std::move(frame));
        }
    }

    // A document the reader takes but whose tree would be refused: the reason and line of that
    // place, the class of what the reader finds in the rest (Other when nothing).
    bool refuse(const QString& reason) {
        const int line = int(m_reader->lineNumber());
        while (!m_reader->atEnd()) {
            m_reader->readNext();
        }
        const int number = m_reader->hasError() ? errorClass(m_reader->error()) : int(XmlLoadError::Other);
        m_failure = loadErrorText(number, reason, line);
        return false;
    }

    QXmlStreamReader* m_reader = nullptr; // the full reader, while it reads
    std::vector<Frame> m_frames;
    bool m_inBody = false;
    bool m_sawDtd = false;
    QString m_failure;
};

// The Latin-1 values of a plain document's steps that still lie in the message, taken out of it.
// The largest becomes the message itself when the message was given up and is held nowhere else:
// its bytes go to the front and the rest of the buffer is given back (a shrink in place), so a
// decoded text of megabytes is not copied while the message is held. The others are copied.
void takeValuesOutOfMessage(std::vector<Step>& plan, QByteArray* givenUp) {
    std::vector<Latin1Value*> pending;
    for (Step& step : plan) {
        if (auto* data = std::get_if<DataStep>(&step)) {
            for (auto& item : data->items) {
                if (auto* text = std::get_if<TextItem>(&item)) {
                    for (Latin1Value* value : {&text->translated, &text->raw}) {
                        if (value->pending) {
                            pending.push_back(value);
                        }
                    }
                }
            }
        }
    }
    if (pending.empty()) {
        return;
    }
    Latin1Value* largest = nullptr;
    if (givenUp != nullptr && givenUp->isDetached()) {
        largest =
            *std::max_element(pending.begin(), pending.end(), [](const Latin1Value* a, const Latin1Value* b) {
                return a->inMessage.size() < b->inMessage.size();
            });
        if (largest->inMessage.isEmpty()) {
            largest = nullptr;
        }
    }
    for (Latin1Value* value : pending) {
        if (value != largest) {
            value->bytes = value->inMessage.toByteArray();
            value->pending = false;
        }
    }
    if (largest != nullptr) {
        QByteArray message = std::move(*givenUp);
        const qsizetype offset = largest->inMessage.data() - message.constData();
        const qsizetype size = largest->inMessage.size();
        Q_ASSERT(offset >= 0 && offset + size <= message.size());
        char* const bytes = message.data(); // held nowhere else: no copy
        std::memmove(bytes, bytes + offset, size_t(size));
        message.truncate(size);
        message.squeeze();
        largest->bytes = std::move(message);
        largest->pending = false;
    }
}

// Documents up to this size leave the reader to be used again.
constexpr qsizetype ReusedReaderDocumentSize = 64 * 1024;

} // namespace

void ReplyHandler::ReaderDeleter::operator()(QXmlStreamReader* reader) const {
    delete reader;
}

void ReplyHandler::LoadXmlMessage(QByteArrayView xml) {
    loadXml(xml, nullptr);
}

void ReplyHandler::loadXml(QByteArrayView xml, QByteArray* givenUp) {
    // Readers check an element's attributes against each other, so their work grows with the
    // square of the count: an element with very many is refused like a document nested too deeply.
    const DocumentShape shape = documentShape(xml);
    if (shape.attributes > MaxXmlAttributes || shape.depth > MaxXmlDepth) {
        const bool wide = shape.attributes > MaxXmlAttributes;
        const QString failure = loadErrorText(
            int(XmlLoadError::Other),
            wide ? QStringLiteral("element with too many attributes") : QStringLiteral("document nested too deeply"), 1);
        report(wide ? ProtocolViolationKind::XmlTooManyAttributes : ProtocolViolationKind::XmlTooDeep, failure);
        raise(events::XmlLoadFailed{failure});
        return;
    }
    std::vector<Step> plan;
    bool planned = false;
    if (m_plainShortcut) {
        PlanBuilder builder;
        planned = builder.readPlain(xml);
        if (planned) {
            plan = std::move(builder.plan);
        }
    }
    if (!planned) {
        // The reader is set up once and cleared for each document. It is used again only after a
        // small document that parsed and had no document type: entities a DTD declared, the state
        // after an error and the buffers grown for a big document are not carried into the next one.
        if (m_reader) {
            m_reader->clear();
        } else {
            m_reader.reset(new QXmlStreamReader);
        }
        PlanBuilder builder;
        const bool parsed = builder.read(*m_reader, xml);
        if (!parsed || builder.sawDtd() || xml.size() > ReusedReaderDocumentSize) {
            m_reader.reset();
        }
        if (!parsed) {
            const QString& failure = builder.failure();
            report(ProtocolViolationKind::MalformedXml, failure);
            raise(events::XmlLoadFailed{failure});
            return;
        }
        plan = std::move(builder.plan);
    }
    // The steps hold what they need; only a metadata step hands on the whole document, as
    // characters (one byte, one character, two bytes each), which are made for it alone. The
    // decoded texts of a plain document are taken out of the message last, and the message is let
    // go before the host handles them.
    QString document;
    if (std::any_of(plan.begin(), plan.end(),
                    [](const Step& step) { return std::holds_alternative<MetadataStep>(step); })) {
        document = QString::fromLatin1(xml);
    }
    takeValuesOutOfMessage(plan, givenUp);
    if (givenUp != nullptr) {
        *givenUp = QByteArray(); // `xml` is not read again
    }
    for (Step& step : plan) {
        if (m_cancelled) {
            return;
        }
        std::visit(Overloaded{
                       [this](CardsStep& s) { runCards(s); },
                       [this](IndicatorsStep& s) { runIndicators(s); },
                       [this](ParametersStep& s) { runParameters(s); },
                       [this, &document](MetadataStep& s) { runMetadata(s, document); },
                       [this](DataStep& s) { runData(s); },
                       [this](ErrorStep& s) { runError(s); },
                   },
                   step);
    }
}

void ReplyHandler::runCards(CardsStep& step) {
    for (CardStatus& slot : m_state.CardSlots) {
        slot.IsOk = false; // IsConnected and the other fields stay
    }
    for (CardRecord& card : step.cards) {
        if (!card.complete) {
            incomplete(QStringLiteral("card"));
            continue;
        }
        CardStatus& slot = m_state.CardSlots[size_t(card.number - 1)];
        slot.IsOk = true;
        slot.Number = card.number;
        slot.Name = std::move(card.name);
        slot.Ready = card.status == QLatin1StringView(words::StatusReady);
        slot.Status = std::move(card.status);
        slot.Device = std::move(card.device);
        slot.Serial = std::move(card.serial);
        slot.Connections = card.connections;
        slot.Access = card.access;
        if (!raise(events::CardStatus{slot.Number, slot})) {
            return;
        }
    }
    m_state.EnumerationDone = true;
    m_state.CardListValid = true;
}

void ReplyHandler::runIndicators(IndicatorsStep& step) {
    if (!step.status || !step.level || !step.bargraph) {
        incomplete(QStringLiteral("indicators"));
        return;
    }
    IndicatorInfo& last = m_state.LastIndicator;
    if (*step.status != last.Status || *step.level != last.Level || *step.bargraph != last.Bargraph) {
        last.Status = *step.status;
        last.Level = *step.level;
        last.Bargraph = *step.bargraph;
        if (!raise(events::CardIndicator{last})) {
            return;
        }
    }
    // The first indicator after a connect request confirms the card.
    const int selected = m_state.SelectedCard;
    if (selected >= 1 && selected <= CardSlotCount && !m_state.CardSlots[size_t(selected - 1)].IsConnected) {
        m_state.CardSlots[size_t(selected - 1)].IsConnected = true;
        raise(events::CardConnected{});
    }
}

void ReplyHandler::runParameters(ParametersStep& step) {
    for (int i = 0; i < step.incomplete; ++i) {
        incomplete(QStringLiteral("parameter"));
    }
    // Fixed order, whatever the order of the parameters.
    ParameterReport& r = step.report;
    if (r.modeSeen && !raise(std::move(r.mode))) {
        return;
    }
    if (r.frequencySeen && !raise(r.frequency)) {
        return;
    }
    if (r.inputSeen && !raise(r.input)) {
        return;
    }
    if (r.filterSeen) {
        raise(r.filter);
    }
}

void ReplyHandler::runMetadata(const MetadataStep& step, const QString& xmlText) {
    for (const MetadataInfo info : *step.infos) {
        const bool goOn = info == MetadataInfo::CodeList ? raise(events::CodeList{xmlText})
                                                         : raise(events::CodeInfo{xmlText});
        if (!goOn) {
            return;
        }
    }
}

void ReplyHandler::runData(DataStep& step) {
    for (auto& item : step.items) {
        if (m_cancelled) {
            return;
        }
        if (auto* text = std::get_if<TextItem>(&item)) {
            if (!text->complete || text->dropped) {
                incomplete(text->complete ? QStringLiteral("translated") : QStringLiteral("text"));
                continue;
            }
            raise(events::DataText{std::move(text->channel), text->error,
                                   UnescapeText(std::move(text->raw.bytes), false), std::move(text->code),
                                   UnescapeText(std::move(text->translated.bytes), true)});
        } else {
            auto& binary = std::get<BinaryItem>(item);
            if (!binary.complete) {
                incomplete(QStringLiteral("binary"));
                continue;
            }
            raise(events::DataBinary{binary.encoding, binary.bitCount, std::move(binary.bin)});
        }
    }
}

void ReplyHandler::runError(ErrorStep& step) {
    if (step.text) {
        step.text->remove(QLatin1Char('\n'));
        raise(events::CardError{ERR_XML, std::move(*step.text)});
    }
}

} // namespace cardctl
