#include "tools/server_replies.h"

#include "cardctl/protocol_words.h"
#include "cardctl/wire_codec.h"

namespace cardsim {

namespace {

constexpr QByteArrayView kRootEnd("</Message>\r\n");

// The card's escapes, plus "~#xHH;" for every byte above 127 when asked. The codec's escaping
// leaves those bytes as they are and writes only ASCII for everything else, so a second pass
// over its output sees no byte above 127 that it produced itself.
QByteArray escapeCardText(QByteArrayView text, bool escapeHighBytes) {
    QByteArray escaped = cardctl::EscapeText(text);
    if (!escapeHighBytes)
        return escaped;
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(escaped.size() + 16);
    for (const char c : std::as_const(escaped)) {
        const auto u = quint8(c);
        if (u < 0x80) {
            out.append(c);
            continue;
        }
        out.append("~#x");
        out.append(kHex[u >> 4]);
        out.append(kHex[u & 0xF]);
        out.append(';');
    }
    return out;
}

} // namespace

QByteArray xmlEscaped(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '"':
            out.append("&quot;");
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

QByteArray xmlAttribute(QByteArrayView name, QByteArrayView value) {
    QByteArray out(name.toByteArray());
    out.append("=\"");
    out.append(xmlEscaped(value));
    out.append('"');
    return out;
}

QByteArray replyDocument(QByteArrayView elements) {
    QByteArray out;
    out.reserve(elements.size() + 120);
    out.append("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n");
    out.append("<Message version=\"1.0\">\r\n<Information>\r\n");
    out.append(elements);
    out.append("</Information>\r\n");
    out.append(kRootEnd);
    return out;
}

QByteArray paddedDocument(const QByteArray& document, int size) {
    static constexpr QByteArrayView kOpen("<!--");
    static constexpr QByteArrayView kClose("-->\r\n");
    const qsizetype overhead = kOpen.size() + kClose.size();
    if (size <= document.size() + overhead || !document.endsWith(kRootEnd))
        return document;
    QByteArray out = document.first(document.size() - kRootEnd.size());
    out.append(kOpen);
    out.append(QByteArray(size - document.size() - overhead, ' '));
    out.append(kClose);
    out.append(kRootEnd);
    return out;
}

QByteArray malformedDocument(const QByteArray& document) {
    if (!document.endsWith(kRootEnd))
        return document + "</Mismatch>\r\n";
    return document.first(document.size() - kRootEnd.size());
}

QByteArray indicatorsElement(QByteArrayView status, int level, QByteArrayView bargraph) {
    const QByteArray attributes = xmlAttribute("status", status) + ' ' +
                                  xmlAttribute("level", QByteArray::number(level)) + ' ' +
                                  xmlAttribute("bargraph", bargraph);
    return cardctl::BuildElement("indicators", attributes, {}, false);
}

QByteArray parameterListElement(const ParameterValues& parameters) {
    QByteArray content;
    for (const auto& [name, value] : parameters) {
        content.append(cardctl::BuildElement(
            "parameter", xmlAttribute("name", name) + ' ' + xmlAttribute("value", value), {}, false));
    }
    return cardctl::BuildElement("parameterlist", {}, content, true);
}

QByteArray errorElement(QByteArrayView text) {
    return "<error>" + xmlEscaped(text) + "</error>\r\n";
}

QByteArray metadataElement(QByteArrayView info, QByteArrayView extraAttributes, QByteArrayView content) {
    QByteArray attributes = xmlAttribute(cardctl::words::AttrInfo.latin1(), info);
    if (!extraAttributes.isEmpty()) {
        attributes.append(' ');
        attributes.append(extraAttributes);
    }
    return cardctl::BuildElement(cardctl::words::ElemMetadata.latin1(), attributes, content, true);
}

QByteArray dataTextElement(QByteArrayView text, QByteArrayView channel, QByteArrayView alphabet,
                           bool escapeHighBytes) {
    QByteArray out;
    out.reserve(text.size() * 2 + 160);
    out.append("<data>\r\n<text ");
    out.append(xmlAttribute("channel", channel));
    out.append(" error-indication=\"no\">\r\n<translated ");
    out.append(xmlAttribute("alphabet", alphabet));
    out.append('>');
    out.append(escapeCardText(text, escapeHighBytes));
    out.append("</translated>\r\n<raw>");
    out.append(escapeCardText(text, false));
    out.append("</raw>\r\n</text>\r\n</data>\r\n");
    return out;
}

} // namespace cardsim
