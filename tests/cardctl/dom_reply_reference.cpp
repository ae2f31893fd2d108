#include "dom_reply_reference.h"

#include "cardctl/reply_handler.h"
#include "cardctl/wire_codec.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QDomNodeList>
#include <QXmlStreamReader>
#include <optional>
#include <utility>

namespace cardctl::test {

namespace {

std::optional<QString> attribute(const QDomElement& element, const QString& name) {
    if (!element.hasAttribute(name)) {
        return std::nullopt;
    }
    return element.attribute(name);
}

std::optional<qint16> int16Attribute(const QDomElement& element, const QString& name) {
    const auto text = attribute(element, name);
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    const qint16 value = text->toShort(&ok);
    return ok ? std::optional<qint16>(value) : std::nullopt;
}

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

// Value of a node's first child (a text or CDATA node), or nothing when it has no child.
std::optional<QString> firstChildValue(const QDomNode& node) {
    const QDomNode child = node.firstChild();
    if (child.isNull()) {
        return std::nullopt;
    }
    return child.nodeValue();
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

// Nesting depth of the document, counted on its bytes before the DOM is built. Start tags raise it
// and end tags lower it; empty-element tags, comments, CDATA sections and processing instructions
// leave it. The count never falls below the depth the parser can reach, so a refused document is
// never built. A DTD may define entities holding markup: then the depth is measured exactly.
int nestingDepth(QByteArrayView xml, const QString& text) {
    const qsizetype n = xml.size();
    auto skipPast = [&xml, n](qsizetype from, QByteArrayView end) {
        const qsizetype at = xml.indexOf(end, from);
        return at < 0 ? n : at + end.size();
    };
    int depth = 0;
    int deepest = 0;
    qsizetype i = 0;
    while (i < n) {
        if (xml[i] != '<') {
            ++i;
            continue;
        }
        const QByteArrayView rest = xml.sliced(i);
        if (rest.startsWith("<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (rest.startsWith("<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (rest.startsWith("<?")) {
            i = skipPast(i + 2, "?>");
        } else if (rest.startsWith("<!")) {
            return streamNestingDepth(text);
        } else if (rest.startsWith("</")) {
            depth = qMax(0, depth - 1);
            i = skipPast(i + 2, ">");
        } else {
            // A start tag: up to the ">" outside quoted attribute values.
            qsizetype j = i + 1;
            char quote = 0;
            for (; j < n; ++j) {
                const char c = xml[j];
                if (quote != 0) {
                    if (c == quote) {
                        quote = 0;
                    }
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (j >= n || xml[j - 1] != '/') {
                deepest = qMax(deepest, ++depth);
            }
            i = j + 1;
        }
    }
    return deepest;
}

int streamErrorClass(const QString& text) {
    QXmlStreamReader reader(text);
    while (!reader.atEnd()) {
        reader.readNext();
    }
    switch (reader.error()) {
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

QString domLowerBaseName(const QDomNode& node) {
    QString name = node.nodeName();
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        name = name.mid(colon + 1);
    }
    return name.toLower();
}

bool domHasBaseName(const QDomNode& node, QLatin1String lowerName) {
    const QString name = node.nodeName();
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    const QStringView base = colon >= 0 ? QStringView(name).mid(colon + 1) : QStringView(name);
    return base.compare(lowerName, Qt::CaseInsensitive) == 0;
}

} // namespace

// --- Events and violations --------------------------------------------------------------------

bool DomReplyReference::raise(CardEvent&& event) {
    if (m_cancelled) {
        return false;
    }
    if (m_events && !m_events(event)) {
        m_cancelled = true;
    }
    return !m_cancelled;
}

void DomReplyReference::report(ProtocolViolationKind kind, const QString& detail) {
    if (m_violations && !m_cancelled) {
        m_violations(kind, detail);
    }
}

void DomReplyReference::incomplete(const QString& element) {
    report(ProtocolViolationKind::IncompleteElement,
           QStringLiteral("%1 element lacks an attribute or a number").arg(element));
}

// --- XML --------------------------------------------------------------------------------------

void DomReplyReference::LoadXmlMessage(QByteArrayView xml) {
    // One byte, one character: the Latin-1 view keeps every byte of the server's text, and the
    // document is read from characters, so an encoding declaration does not re-decode it.
    const QString text = QString::fromLatin1(xml);
    if (nestingDepth(xml, text) > MaxXmlDepth) {
        const QString failure =
            loadErrorText(int(XmlLoadError::Other), QStringLiteral("document nested too deeply"), 1);
        report(ProtocolViolationKind::XmlTooDeep, failure);
        raise(events::XmlLoadFailed{failure});
        return;
    }
    QDomDocument document;
    QString reason;
    int line = 0;
    int column = 0;
    if (!document.setContent(text, &reason, &line, &column)) {
        const QString failure = loadErrorText(streamErrorClass(text), reason, line);
        report(ProtocolViolationKind::MalformedXml, failure);
        raise(events::XmlLoadFailed{failure});
        return;
    }
    WalkNodes(document, text);
}

void DomReplyReference::WalkNodes(const QDomNode& node, const QString& xmlText) {
    bool handled = false;
    for (QDomNode child = node.firstChild(); !child.isNull() && !m_cancelled; child = child.nextSibling()) {
        const QString name = domLowerBaseName(child);
        if (name == QLatin1String("cards")) {
            handled = true;
            ParseCards(child);
        } else if (name == QLatin1String("indicators")) {
            handled = true;
            ParseIndicators(child.toElement());
        } else if (name == QLatin1String("parameterlist")) {
            handled = true;
            ParseParameterList(child);
        } else if (name == QLatin1String("metadata")) {
            handled = true;
            ParseMetadata(node, xmlText); // the parent: metadata and its siblings are scanned
        } else if (name == QLatin1String("data")) {
            handled = true;
            ParseData(child);
        } else if (name == QLatin1String("error")) {
            handled = true;
            if (const auto value = firstChildValue(child)) {
                QString desc = *value;
                desc.remove(QLatin1Char('\n'));
                raise(events::CardError{ERR_XML, desc});
            }
        }
        if (!handled && child.hasChildNodes()) {
            WalkNodes(child, xmlText);
        }
    }
}

void DomReplyReference::ParseCards(const QDomNode& cards) {
    for (CardStatus& slot : m_state.CardSlots) {
        slot.IsOk = false; // IsConnected and the other fields stay
    }
    for (QDomNode node = cards.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!domHasBaseName(node, QLatin1String("card"))) {
            continue;
        }
        const QDomElement card = node.toElement();
        const auto number = int16Attribute(card, QStringLiteral("number"));
        const auto status = attribute(card, QStringLiteral("status"));
        if (!number || !status) {
            incomplete(QStringLiteral("card"));
            continue;
        }
        const int index = *number - 1;
        if (*status == QLatin1String("no-card") || index < 0 || index >= ListedCardCount) {
            continue;
        }
        const auto name = attribute(card, QStringLiteral("name"));
        const auto device = attribute(card, QStringLiteral("device"));
        const auto serial = attribute(card, QStringLiteral("serial-nr"));
        const auto connections = int16Attribute(card, QStringLiteral("connections"));
        const auto access = attribute(card, QStringLiteral("remote-access"));
        if (!name || !device || !serial || !connections || !access) {
            incomplete(QStringLiteral("card"));
            continue;
        }
        CardStatus& slot = m_state.CardSlots[size_t(index)];
        slot.IsOk = true;
        slot.Number = qint16(index + 1);
        slot.Name = *name;
        slot.Status = *status;
        slot.Device = *device;
        slot.Serial = *serial;
        slot.Connections = *connections;
        slot.Access = *access == QLatin1String("yes");
        slot.Ready = *status == QLatin1String("ready");
        if (!raise(events::CardStatus{slot.Number, slot})) {
            return;
        }
    }
    m_state.EnumerationDone = true;
    m_state.CardListValid = true;
}

void DomReplyReference::ParseIndicators(const QDomElement& indicators) {
    const auto status = attribute(indicators, QStringLiteral("status"));
    const auto level = int16Attribute(indicators, QStringLiteral("level"));
    const auto bargraph = attribute(indicators, QStringLiteral("bargraph"));
    if (!status || !level || !bargraph) {
        incomplete(QStringLiteral("indicators"));
        return;
    }
    IndicatorInfo& last = m_state.LastIndicator;
    if (*status != last.Status || *level != last.Level || *bargraph != last.Bargraph) {
        last.Status = *status;
        last.Level = *level;
        last.Bargraph = *bargraph;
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

void DomReplyReference::ParseParameterList(const QDomNode& list) {
    struct {
        QString modulation, code, alphabet;
        double speed = 0, shift = 0;
        bool polarity = false;
        bool seen = false;
    } mode;
    struct {
        qint16 center = 0;
        AFCTyp afc = AFC_OFF;
        bool seen = false;
    } frequency;
    struct {
        qint16 source = 0, gain = 0;
        qint32 translation = 0;
        AGCTyp agc = AGC_OFF;
        ALSTyp als = ALS_OFF;
        bool seen = false;
    } input;
    struct {
        qint16 center = 0, bandwidth = 0;
        bool seen = false;
    } filter;

    for (QDomNode node = list.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!domHasBaseName(node, QLatin1String("parameter"))) {
            continue;
        }
        const QDomElement parameter = node.toElement();
        const auto name = attribute(parameter, QStringLiteral("name"));
        const auto value = attribute(parameter, QStringLiteral("value"));
        if (!name || !value) {
            incomplete(QStringLiteral("parameter"));
            continue;
        }
        const QString& v = *value;
        if (*name == QLatin1String("input")) {
            // The value reads "inp" followed by the input number.
            if (const auto source = toInt16(v.mid(3, 1))) {
                input.source = *source;
                input.seen = true;
            }
        } else if (*name == QLatin1String("inputgain")) {
            if (const auto gain = toInt16(v)) {
                input.gain = *gain;
                input.seen = true;
            }
        } else if (*name == QLatin1String("translation")) {
            if (const auto translation = toInt32(v)) {
                input.translation = *translation;
                input.seen = true;
            }
        } else if (*name == QLatin1String("agc")) {
            if (v == QLatin1String("off")) {
                input.agc = AGC_OFF;
            } else if (v == QLatin1String("on")) {
                input.agc = AGC_ON;
            } else if (v == QLatin1String("low-noise")) {
                input.agc = AGC_LOWNOISE;
            }
            input.seen = true;
        } else if (*name == QLatin1String("als")) {
            if (v == QLatin1String("off")) {
                input.als = ALS_OFF;
            } else if (v == QLatin1String("stop")) {
                input.als = ALS_STOP;
            } else if (v == QLatin1String("start")) {
                input.als = ALS_START;
            }
            input.seen = true;
        } else if (*name == QLatin1String("modulation")) {
            mode.modulation = v;
            mode.seen = true;
        } else if (*name == QLatin1String("code")) {
            mode.code = v;
            mode.seen = true;
        } else if (*name == QLatin1String("speed")) {
            mode.speed = leadingNumber(v);
            mode.seen = true;
        } else if (*name == QLatin1String("polarity")) {
            if (v == QLatin1String("normal")) {
                mode.polarity = false;
            } else if (v == QLatin1String("inverse")) {
                mode.polarity = true;
            }
            mode.seen = true;
        } else if (*name == QLatin1String("shift")) {
            mode.shift = leadingNumber(v);
            mode.seen = true;
        } else if (*name == QLatin1String("alphabet")) {
            mode.alphabet = v;
            mode.seen = true;
        } else if (*name == QLatin1String("center")) {
            if (const auto center = toInt16(v)) {
                frequency.center = *center;
                frequency.seen = true;
            }
        } else if (*name == QLatin1String("bandwidth")) {
            if (toInt16(v)) { // read, not reported
                frequency.seen = true;
            }
        } else if (*name == QLatin1String("afc")) {
            if (v == QLatin1String("off")) {
                frequency.afc = AFC_OFF;
            } else if (v == QLatin1String("on")) {
                frequency.afc = AFC_ON;
            }
            frequency.seen = true;
        } else if (*name == QLatin1String("passband-center")) {
            if (const auto center = toInt16(v)) {
                filter.center = *center;
                filter.seen = true;
            }
        } else if (*name == QLatin1String("passband-bandwidth")) {
            if (const auto bandwidth = toInt16(v)) {
                filter.bandwidth = *bandwidth;
                filter.seen = true;
            }
        }
    }
    // Fixed order, whatever the order of the parameters.
    if (mode.seen) {
        raise(events::CardGetMode{mode.modulation, mode.code, mode.speed, mode.shift, mode.polarity,
                                  mode.alphabet});
    }
    if (frequency.seen && !m_cancelled) {
        raise(events::CardGetFrequency{frequency.center, frequency.afc});
    }
    if (input.seen && !m_cancelled) {
        raise(events::CardGetInput{input.source, input.gain, input.translation, input.agc, input.als});
    }
    if (filter.seen && !m_cancelled) {
        raise(events::CardGetFilter{filter.center, filter.bandwidth});
    }
}

void DomReplyReference::ParseMetadata(const QDomNode& parent, const QString& xmlText) {
    for (QDomNode node = parent.firstChild(); !node.isNull() && !m_cancelled; node = node.nextSibling()) {
        const auto info = attribute(node.toElement(), QStringLiteral("info"));
        if (!info) {
            continue;
        }
        if (*info == QLatin1String("code-list")) {
            raise(events::CodeList{xmlText});
        } else if (*info == QLatin1String("code")) {
            raise(events::CodeInfo{xmlText});
        }
    }
}

void DomReplyReference::ParseData(const QDomNode& data) {
    for (QDomNode node = data.firstChild(); !node.isNull() && !m_cancelled; node = node.nextSibling()) {
        const QString name = domLowerBaseName(node);
        if (name == QLatin1String("text")) {
            parseText(node.toElement());
        } else if (name == QLatin1String("binary")) {
            parseBinary(node.toElement());
        }
    }
}

void DomReplyReference::parseText(const QDomElement& text) {
    const auto channel = attribute(text, QStringLiteral("channel"));
    const auto errorIndication = attribute(text, QStringLiteral("error-indication"));
    if (!channel || !errorIndication) {
        incomplete(QStringLiteral("text"));
        return;
    }
    QString code;
    QString translated;
    QString raw;
    for (QDomNode node = text.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QString name = domLowerBaseName(node);
        if (name == QLatin1String("translated")) {
            const auto alphabet = attribute(node.toElement(), QStringLiteral("alphabet"));
            if (!alphabet) {
                incomplete(QStringLiteral("translated"));
                return;
            }
            code = *alphabet;
            translated = firstChildValue(node).value_or(QStringLiteral(" "));
        } else if (name == QLatin1String("raw")) {
            raw = firstChildValue(node).value_or(QStringLiteral(" "));
        }
    }
    const QByteArray rawBytes = UnescapeText(raw.toLatin1(), false);
    QByteArray textBytes = UnescapeText(translated.toLatin1(), true);
    raise(events::DataText{*channel, *errorIndication != QLatin1String("no"), rawBytes, code,
                           std::move(textBytes)});
}

void DomReplyReference::parseBinary(const QDomElement& binary) {
    const auto encodingWord = attribute(binary, QStringLiteral("encoding"));
    const auto bitCount = int16Attribute(binary, QStringLiteral("bit-count"));
    if (!encodingWord || !bitCount) {
        incomplete(QStringLiteral("binary"));
        return;
    }
    const QString word = encodingWord->toLower();
    EncTyp encoding = ENC_BIN;
    if (word == QLatin1String("base16")) {
        encoding = ENC_HEX;
    } else if (word == QLatin1String("base64")) {
        encoding = ENC_B64;
    } else if (word == QLatin1String("base64-mime")) {
        encoding = ENC_B64MIME;
    }
    raise(events::DataBinary{encoding, *bitCount, firstChildValue(binary).value_or(QString())});
}

} // namespace cardctl::test
