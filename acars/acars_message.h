#pragma once
// One decoded ACARS text as the card delivers it: a header of items, each a key immediately
// followed by a fixed-width value ("M=", "ADDR=", "TA=", "ML=", "B=", optional "MSN=", "FID="),
// then CR LF and the message content. Parsing gives an AcarsMessage or a rejection; formatting the
// log block and the output text are separate, pure steps.

#include "acars/message_outputs.h"
#include "acars/shared_text.h"

#include <string>
#include <string_view>

namespace acars {

// The fields of one accepted text; all text, 8-bit, one byte per character.
struct AcarsMessage {
    std::string Mode;         // value of "M=", 0..2 characters
    std::string Address;      // value of "ADDR=", 0..7 characters of A-Z, 0-9, "-", "."
    std::string Registration; // Address with "." added on the left up to 7 characters
    std::string Ack{};        // value of "TA=", 0..1 character: the technical acknowledgement
                              // (NAK 0x15 for a negative one); only the JSON feed sends it, so
                              // messages built field by field may leave it out
    std::string Label;        // value of "ML=", 0..2 characters; "_" + DEL becomes "_ "
    std::string LabelText;    // description of Label (filled by ProcessAcarsText)
    std::string Bloc;         // value of "B=", 0..1 character
    std::string Msn;          // value of "MSN=", 0..4 characters
    std::string Flight;       // value of "FID=", 0..6 characters
    SharedText Data;          // everything after the first CR LF, stripped of blanks at both ends;
                              // shares the card text's buffer when the text came as a SharedText
    std::string Date;         // reception date, UTC: yymmdd
    std::string Hour;         // reception time, UTC: hhmmss.mmm
    std::string Stamp;        // reception time, UTC: dd/mm/yyyy hh:mm:ss
    std::string Clock;        // reception time of day, UTC: hh:mm:ss
};

// Why a text was not accepted.
enum class Rejection {
    None,              // accepted
    MissingMode,       // no "M="
    MissingAddress,    // no "ADDR="
    UnderscoreAddress, // address "_______" (seven underscores)
    InvalidAddress,    // an address character outside A-Z, 0-9, "-", "."
    MissingAck,        // no "TA="
    MissingLabel,      // no "ML="
    MissingBlock,      // no "B="; the label has been read
};

// A text rejected this way, or accepted, got as far as its label.
inline bool labelWasRead(Rejection rejection) {
    return rejection == Rejection::None || rejection == Rejection::MissingBlock;
}

struct ParseResult {
    // Complete when accepted; after a rejection it holds the fields read before it (the
    // reception time always, Label after a MissingBlock rejection).
    AcarsMessage message;
    Rejection rejection = Rejection::None;

    [[nodiscard]] bool accepted() const { return rejection == Rejection::None; }
    // The text got as far as its label: accepted, or rejected only for lack of "B=".
    [[nodiscard]] bool labelRead() const { return labelWasRead(rejection); }
};

// Parses one decoded text received at the given time. Pure. LabelText is left empty.
// Texts of any length are handled.
ParseResult ParseAcarsText(std::string_view Text, const ReceptionTime& time);
// The same into a message made by the caller (a fresh AcarsMessage), so that a record holding one
// is filled in place; returns the rejection.
Rejection parseAcarsTextInto(AcarsMessage& message, std::string_view Text, const ReceptionTime& time);
// The same for a text whose buffer the message may share: Data is then a slice of Text, not a copy.
Rejection parseAcarsTextInto(AcarsMessage& message, const SharedText& Text, const ReceptionTime& time);

// Sets Date, Hour, Stamp and Clock of the message from the reception time.
void setReceptionTime(AcarsMessage& message, const ReceptionTime& time);

// The log block of an accepted message, with the decoders' summary between the dotted and the
// dashed line. Lines end with CR LF; the block ends with CR LF when it has no content.
std::string FormatLogBlock(const AcarsMessage& message, std::string_view DecodedText);

// Appends the log block to out, so that a caller can reuse one buffer from message to message.
void appendLogBlock(std::string& out, const AcarsMessage& message, std::string_view DecodedText);

// The log block as its head (everything before the content) over the message's content.
HeadedText logBlockOf(const AcarsMessage& message, std::string_view DecodedText);

// The output text that DDE clients receive as LiveData.
std::string FormatLiveText(const AcarsMessage& message);
// The same as its head over the message's content.
HeadedText liveTextOf(const AcarsMessage& message);

} // namespace acars
