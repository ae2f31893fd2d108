#pragma once
// The card control's events as values: one struct per event, one variant for all of them.
//
// The reply parser and the session produce CardEvent values; a host that has no window (or a test)
// takes them as they are, and the widget Quorin turns each one into its Qt signal by one dispatch.
// Fields carry the names and widths of the control's event interface. DataText::Text may be
// replaced by a handler: the producer reads it back after the event (see CardSession::cardEvent).
// Protocol violations are not card events: they travel on their own signal (protocol_violation.h).

#include "cardctl/quorin_types.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <variant>

namespace cardctl {

namespace events {

// The server's description came; requests may go out.
struct ServerInformation {
    cardctl::ServerInformation Information;
};
// One card of the server's card list (the card numbered Number lives in slot Number - 1).
struct CardStatus {
    qint16 Number = 0;
    cardctl::CardStatus Status;
};
// The first indicator after our connect request confirmed the card.
struct CardConnected {};
// The session ended without the host asking: the server quit or closed, or 90 silent seconds.
struct CardDisconnected {
    bool Remote = false;
    QString Cause;
};
struct CardError {
    ErrTyp Error = ERR_NON;
    QString Desc;
};
struct CardIndicator {
    IndicatorInfo Data;
};
struct CardGetMode {
    QString Modulation;
    QString Code;
    double Speed = 0;
    double Shift = 0;
    bool Polarity = false;
    QString Alphabet;
};
struct CardGetInput {
    qint16 Source = 0;
    qint16 Gain = 0;
    qint32 Translation = 0;
    AGCTyp AGC = AGC_OFF;
    ALSTyp ALS = ALS_OFF;
};
struct CardGetFrequency {
    qint16 Center = 0;
    AFCTyp AFC = AFC_OFF;
};
struct CardGetFilter {
    qint16 Center = 0;
    qint16 Bandwidth = 0;
};
// One decoded text. Raw and Text are the card's 8-bit bytes with the escapes decoded; a handler
// may replace Text.
struct DataText {
    QString Channel;
    bool Error = false;
    QByteArray Raw;
    QString Code;
    QByteArray Text;
};
struct DataBinary {
    EncTyp Encoding = ENC_BIN;
    qint16 BitCount = 0;
    QString Bin;
};
// XMLData is the whole XML text of the message as received.
struct CodeList {
    QString XMLData;
};
struct CodeInfo {
    QString XMLData;
};
// An XML document from the server did not parse: "Error Loading: " + number + " " + reason +
// " line " + line. The message is dropped; the host decides how to show the text.
struct XmlLoadFailed {
    QString Text;
};

} // namespace events

// In the order of the control's event interface, xmlLoadFailed last.
using CardEvent =
    std::variant<events::ServerInformation, events::CardStatus, events::CardConnected,
                 events::CardDisconnected, events::CardError, events::CardIndicator, events::CardGetMode,
                 events::CardGetInput, events::CardGetFrequency, events::CardGetFilter, events::DataText,
                 events::DataBinary, events::CodeList, events::CodeInfo, events::XmlLoadFailed>;

// For std::visit with one lambda per event type.
template <typename... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };
template <typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace cardctl

Q_DECLARE_METATYPE(cardctl::CardEvent)
