#pragma once
// One accepted ACARS message as one line of JSON, in the form the field's open-source decoders
// emit and its aggregators and web front ends read:
//
//   {"timestamp":1735134310.007,"station_id":"ZRV-1","channel":1,"error":0,"mode":"2",
//    "label":"H1","block_id":"4","ack":"A","tail":".AB-CDE","flight":"XX1234","msgno":"M01A",
//    "text":"#CFB TEST","app":{"name":"Zarvex","ver":"2.1.0"}}
//
// (on one line, ended by LF). Keys come in that order. A field the message lacks is left out,
// never sent empty. Standard C++ only; the delivery is FeedPublisher's business.
//
// Values:
//   timestamp   reception time, seconds since 1970-01-01 UTC with three decimals (milliseconds);
//               left out when the time is not a calendar date
//   station_id  the configured station name (UTF-8 text); left out when empty
//   channel     the card's channel when it is a decimal number of at most nine digits (the
//               field's readers take a number); left out otherwise
//   error       1 when the card flagged the text as received with errors, else 0
//   mode        "M=" value
//   label       "ML=" value; the uplink acknowledgement ("_" + DEL, "_ " in the message core) is
//               written "_d", as the field writes it
//   block_id    "B=" value
//   ack         "TA=" value; false for a NAK (0x15)
//   tail        the registration with its leading dots; left out when the address was blank
//   flight      "FID=" value
//   msgno       "MSN=" value
//   text        the content
//   app         {"name":"Zarvex","ver":<program version>}
//
// Card texts are 8-bit (one byte per character, Latin-1) and go out as UTF-8, byte for byte
// (0xE9 becomes U+00E9). Quote, backslash and every control character (below 0x20, and DEL) are
// escaped, so a line never holds a raw CR or LF however the content is laid out.

#include "acars/acars_message.h"

#include <optional>
#include <string>
#include <string_view>

namespace feed {

inline constexpr std::string_view kAppName = "Zarvex";
// The program's version, "major.minor.patch".
std::string_view appVersion();

// The technical acknowledgement that marks a negative acknowledgement.
inline constexpr char kNak = '\x15';

// What the decoded-text event says about one message besides its text.
struct Reception {
    std::string_view channel;  // the card's channel attribute, 8-bit text
    bool error = false;        // the card's error indication
    acars::ReceptionTime time; // UTC, as the message core stamped the message
};

// Seconds since 1970-01-01 00:00:00 UTC in milliseconds; nullopt when the fields do not name a
// calendar date and a time of day.
std::optional<long long> epochMilliseconds(const acars::ReceptionTime& time);

// The message's JSON object followed by LF. stationId is valid UTF-8 (as QString::toUtf8 gives).
std::string formatJsonLine(const acars::AcarsMessage& message, const Reception& reception,
                           std::string_view stationId);

// Appends text as a JSON string (quotes included). Latin-1 input is widened to UTF-8 byte by
// byte; UTF-8 input passes as it is. Either way quote, backslash and control characters are
// escaped.
enum class TextEncoding { Latin1, Utf8 };
void appendJsonString(std::string& out, std::string_view text, TextEncoding encoding);

} // namespace feed
