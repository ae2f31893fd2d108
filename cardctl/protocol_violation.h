#pragma once
// Protocol violations: what the card server sent that the protocol does not allow. Every layer
// (frame cutting, reassembly, reply parsing) reports them through one road, the session's
// protocolViolation signal, with a kind and a short detail; the control itself goes on with the
// next frame or message. What the control's event interface fixes stays as it is besides: a
// document that does not parse still gives xmlLoadFailed, an unknown message code still gives
// OnCardError(ERR_MSG, "Unknown message").

#include <QMetaType>
#include <QString>
#include <functional>

namespace cardctl {

enum class ProtocolViolationKind {
    StrayBytes,        // bytes that belong to no frame, skipped up to the next marker
    BadHeader,         // a data frame header with a negative length
    OversizeLength,    // a data frame header claiming more than MaxFrameLength bytes
    OversizeMessage,   // a message growing beyond MaxMessageSize while its pieces are joined
    TruncatedMessage,  // a message shorter than its code, or a server description cut short
    UnknownMessage,    // a message code that matches none of the protocol's codes
    MalformedXml,      // an XML document that does not parse (the xmlLoadFailed text is the detail)
    XmlTooDeep,        // an XML document nested deeper than MaxXmlDepth
    XmlTooManyAttributes, // an XML element with more attributes than MaxXmlAttributes
    IncompleteElement, // an element lacking an attribute it needs, or with a value that is no number
};

// A stable lower-case word per kind, for logs ("bad-header", "malformed-xml", ...).
const char* protocolViolationName(ProtocolViolationKind kind);

// Details are cut to this many characters: a text from outside never makes a long log line.
inline constexpr int MaxViolationDetail = 200;
// The detail cut to MaxViolationDetail characters, "..." marking a cut.
QString shortDetail(const QString& detail);

using ViolationSink = std::function<void(ProtocolViolationKind kind, const QString& detail)>;

} // namespace cardctl

Q_DECLARE_METATYPE(cardctl::ProtocolViolationKind)
