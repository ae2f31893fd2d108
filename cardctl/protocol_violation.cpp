#include "cardctl/protocol_violation.h"

namespace cardctl {

const char* protocolViolationName(ProtocolViolationKind kind) {
    switch (kind) {
    case ProtocolViolationKind::StrayBytes:
        return "stray-bytes";
    case ProtocolViolationKind::BadHeader:
        return "bad-header";
    case ProtocolViolationKind::OversizeLength:
        return "oversize-length";
    case ProtocolViolationKind::OversizeMessage:
        return "oversize-message";
    case ProtocolViolationKind::TruncatedMessage:
        return "truncated-message";
    case ProtocolViolationKind::UnknownMessage:
        return "unknown-message";
    case ProtocolViolationKind::MalformedXml:
        return "malformed-xml";
    case ProtocolViolationKind::XmlTooDeep:
        return "xml-too-deep";
    case ProtocolViolationKind::XmlTooManyAttributes:
        return "xml-too-many-attributes";
    case ProtocolViolationKind::IncompleteElement:
        return "incomplete-element";
    }
    return "unknown";
}

QString shortDetail(const QString& detail) {
    if (detail.size() <= MaxViolationDetail) {
        return detail;
    }
    return detail.left(MaxViolationDetail - 3) + QStringLiteral("...");
}

} // namespace cardctl
