#pragma once
// Reply parsing of the card control: one complete message from the card server in, state changes,
// events and the bytes of a handshake reply out. No socket, no window: tests and the fuzzer feed
// it messages and read the events and replies.
//
// Binary messages open the session (MSG_HELLO answered with MSG_HELLO_REPLY, MSG_SERVER_INFO with
// MSG_SERVER_INFO_ACK, both under the sequence number of the frame they answer) and report
// protocol errors; everything about the cards comes as XML documents (card lists, indicators,
// parameter lists, code metadata, decoded data, error texts), read with a streaming XML reader and
// walked element by element. Events are raised synchronously as CardEvent values, before the next element
// is read; what the protocol does not allow is also reported to the violation sink.
//
// A message or element that cannot be handled as the protocol describes (a truncated server
// description, a card without its number, an indicator without its level, ...) is dropped alone;
// events already raised for earlier elements stand and the session goes on.

#include "cardctl/card_events.h"
#include "cardctl/protocol_violation.h"
#include "cardctl/quorin_types.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <utility>

class QXmlStreamReader;

namespace cardctl {

inline constexpr int CardSlotCount = 9; // slot 8 is never filled from a card list
inline constexpr int ListedCardCount = 8;

// Protocol state of one control, shared by the reply handler and the session.
struct ControlState {
    bool SessionReady = false; // the server description came; requests may go out
    qint32 LastSequence = 0;   // sequence of the last data frame received
    ServerInformation ServerInfo;
    std::array<CardStatus, CardSlotCount> CardSlots{};
    bool CardListValid = false;   // a card list came since the last search began
    bool EnumerationDone = false; // the wait for the card list is over
    qint16 SelectedCard = -1;     // card named by the last connect request, -1 for none
    IndicatorInfo LastIndicator;
};

// Receives each event as it is raised; false when the receiver is gone (its host destroyed the
// control from inside an event): the handler then stops reading the message.
using EventSink = std::function<bool(CardEvent& event)>;

// Error classes reported as the number of an XML load failure (stable across Qt versions).
enum class XmlLoadError : int {
    UnexpectedElement = 1,
    Other = 2, // a document error found by the DOM builder, nesting beyond MaxXmlDepth, or an
               // element of more than MaxXmlAttributes attributes
    NotWellFormed = 3,
    PrematureEnd = 4,
};
// Documents nested deeper than this are refused before they are built (the DOM recurses per level).
inline constexpr int MaxXmlDepth = 256;
// Documents with an element of more attributes than this are refused before they are read (the
// card server's elements have at most eight).
inline constexpr qsizetype MaxXmlAttributes = 256;

// Steps of a parsed document (reply_handler.cpp).
struct CardsStep;
struct IndicatorsStep;
struct ParametersStep;
struct MetadataStep;
struct DataStep;
struct ErrorStep;

class ReplyHandler {
public:
    ReplyHandler(ControlState& state, EventSink events, ViolationSink violations = {})
        : m_state(state), m_events(std::move(events)), m_violations(std::move(violations)) {}
    ReplyHandler(const ReplyHandler&) = delete;
    ReplyHandler& operator=(const ReplyHandler&) = delete;

    // Handles one complete message; returns the reply frame to send after it, or an empty array.
    QByteArray HandleMessage(QByteArrayView message, qint32 sequence);
    // The same for a message the caller gives up: the bytes of a document are let go once it has
    // parsed, before its events are raised, so that a decoded text of megabytes is not held a
    // second time (in the message) while the host handles it. The largest text of a plain
    // document keeps the message's buffer itself (shrunk to the text) rather than a copy.
    QByteArray HandleMessage(QByteArray&& message, qint32 sequence);

    // The XML part of a message (the bytes after the code), parsed and walked.
    void LoadXmlMessage(QByteArrayView xml);

    // On (the default), a plain document (cardctl/plain_xml.h) is read by the plain tokenizer and
    // every other document by QXmlStreamReader; off, every document by QXmlStreamReader. Both give
    // the same events; tests and benchmarks compare the two.
    void setPlainDocumentShortcut(bool on) { m_plainShortcut = on; }

private:
    // `givenUp`: the array holding the message when the caller gave it up (else null), cleared
    // once the document has parsed.
    QByteArray handleMessage(QByteArrayView message, qint32 sequence, QByteArray* givenUp);
    void loadXml(QByteArrayView xml, QByteArray* givenUp);
    bool ParseServerInformation(QByteArrayView body);
    // The steps of a parsed document (reply_handler.cpp), run in the order of the walk.
    void runCards(CardsStep& step);
    void runIndicators(IndicatorsStep& step);
    void runParameters(ParametersStep& step);
    void runMetadata(const MetadataStep& step, const QString& xmlText);
    void runData(DataStep& step);
    void runError(ErrorStep& step);
    // Raises one event; false once the receiver is gone.
    bool raise(CardEvent&& event);
    void report(ProtocolViolationKind kind, const QString& detail);
    void incomplete(const QString& element);

    ControlState& m_state;
    EventSink m_events;
    ViolationSink m_violations;
    bool m_cancelled = false;
    bool m_plainShortcut = true;
    // The XML reader, kept from one document to the next to spare its set-up; null when the last
    // document could leave something behind in it (see LoadXmlMessage).
    struct ReaderDeleter {
        void operator()(QXmlStreamReader* reader) const;
    };
    std::unique_ptr<QXmlStreamReader, ReaderDeleter> m_reader;
};

// The number a text begins with, read with a point as decimal separator; 0 when there is none.
double leadingNumber(const QString& text);

} // namespace cardctl
