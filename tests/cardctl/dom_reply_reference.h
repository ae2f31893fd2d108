#pragma once
// The reply parser as it was when documents were parsed into a DOM tree (QDomDocument) and walked:
// kept beside the tests only, as the reference the streaming parser is compared with over a
// corpus of documents. Same state, same event values, same failure texts.

#include "cardctl/card_events.h"
#include "cardctl/protocol_violation.h"
#include "cardctl/reply_handler.h"

#include <QByteArrayView>
#include <QString>

class QDomElement;
class QDomNode;

namespace cardctl::test {

class DomReplyReference {
public:
    DomReplyReference(ControlState& state, EventSink events, ViolationSink violations = {})
        : m_state(state), m_events(std::move(events)), m_violations(std::move(violations)) {}

    // The XML part of a message (the bytes after the code), parsed into a DOM and walked.
    void LoadXmlMessage(QByteArrayView xml);

private:
    void WalkNodes(const QDomNode& node, const QString& xmlText);
    void ParseCards(const QDomNode& cards);
    void ParseIndicators(const QDomElement& indicators);
    void ParseParameterList(const QDomNode& list);
    void ParseMetadata(const QDomNode& parent, const QString& xmlText);
    void ParseData(const QDomNode& data);
    void parseText(const QDomElement& text);
    void parseBinary(const QDomElement& binary);
    bool raise(CardEvent&& event);
    void report(ProtocolViolationKind kind, const QString& detail);
    void incomplete(const QString& element);

    ControlState& m_state;
    EventSink m_events;
    ViolationSink m_violations;
    bool m_cancelled = false;
};

} // namespace cardctl::test
