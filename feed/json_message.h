#pragma once
// One accepted ACARS message as one line of JSON, in the form the field's open-source decoders
// emit and its aggregators and web front ends read:
//
//   {"timestamp":1735134310.007,"station_id":"ZRV-1","channel":1,"freq":131.550,"level":42.0,
//    "error":0,"mode":"2","label":"H1","block_id":"4","ack":"A","tail":"AB-CDE","flight":"XX1234",
//    "msgno":"M01A","text":"#CFB TEST","app":{"name":"Zarvex","ver":"2.1.0"}}
//
// (on one line, ended by LF). Keys come in that order; "decoded" (an object handed in already
// rendered) goes between "text" and "app". A field the message lacks is left out, never sent
// empty. Standard C++ only; the delivery is FeedPublisher's business.
//
// Values:
//   timestamp   reception time, seconds since 1970-01-01 UTC with three decimals (milliseconds);
//               always present: when the reception time is not a calendar date, the system
//               clock's time of formatting stands in
//   station_id  the configured station name (UTF-8 text); left out when empty
//   channel     the card's channel when it is a decimal number from 0 to 65535 (readers hold it
//               in 16 bits); left out otherwise
//   freq        the receiver's frequency in MHz, at least three decimals; 0.000 when unknown
//               (readers drop a line without it)
//   level       the card's latest signal level, one decimal; left out when unknown
//   error       1 when the card flagged the text as received with errors, else 0
//   mode        "M=" value
//   label       "ML=" value; the uplink acknowledgement ("_" + DEL, "_ " in the message core) is
//               written "_d", as the field writes it
//   block_id    "B=" value
//   ack         "TA=" value; false for a NAK (0x15)
//   tail        the address without its leading dots ("G-ZRVB"); left out when nothing remains
//   flight      "FID=" value
//   msgno       "MSN=" value
//   text        the content
//   end         true when the content is known to be its message's last block: ACARS fills
//               every block but the last with 220 characters, so a shorter text (or a longer,
//               joined one) ends its message; left out for a text of exactly 220 characters
//   depa, dsta  origin and destination airport (ICAO or IATA code) the decoders found
//   eta         estimated time of arrival, "hhmm"
//   gtout, gtin out of gate and in gate times, "hhmm"
//   wloff, wlin takeoff (wheels off) and landing (wheels on) times, "hhmm"
//               (each of these left out when the decoders found none)
//   decoded     the decoders' result, a JSON object (checked and rewritten, see
//               rewriteJsonObject); left out when there is none or it does not pass
//   app         {"name":"Zarvex","ver":<program version>}
//
// Card texts are 8-bit (one byte per character, Latin-1) and go out as UTF-8, byte for byte
// (0xE9 becomes U+00E9). Quote, backslash, every control character (below 0x20, DEL, and the C1
// controls U+0080..U+009F) and the line and paragraph separators U+2028/U+2029 are escaped, and a
// "{" right after a "}" inside a string is written \u007b: readers split their input at every
// line break their language knows of and at "}{", and one message is always exactly one line
// for all of them.

#include "acars/acars_message.h"
#include "acars/decoders/decoded_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace feed {

inline constexpr std::string_view kAppName = "Zarvex";
// The program's version, "major.minor.patch".
std::string_view appVersion();

// The technical acknowledgement that marks a negative acknowledgement.
inline constexpr char kNak = '\x15';

// What the decoded-text event says about one message besides its text, and what the station
// knows of the receiver at that moment.
struct Reception {
    std::string_view channel;     // the card's channel attribute, 8-bit text
    bool error = false;           // the card's error indication
    acars::ReceptionTime time;    // UTC, as the message core stamped the message
    std::uint64_t frequencyHz = 0; // the receiver's frequency; 0: unknown
    std::optional<double> level;  // the card's latest signal level; nullopt: unknown
    std::string_view decodedJson; // a JSON object from the label decoders, or empty
    // The decoders' record: the top-level fields come from it, and "decoded" is rendered from it
    // when decodedJson is empty. Valid while formatJsonLine runs; nullptr for none.
    const acars::DecodedRecord* decoded = nullptr;
};

// The most a "decoded" object may hold, in bytes and in nesting.
inline constexpr std::size_t kMaxDecodedBytes = 64 * 1024;
inline constexpr int kMaxDecodedDepth = 32;

// Seconds since 1970-01-01 00:00:00 UTC in milliseconds; nullopt when the fields do not name a
// calendar date and a time of day.
std::optional<long long> epochMilliseconds(const acars::ReceptionTime& time);

// The message's JSON object followed by LF. stationId is UTF-8 (as QString::toUtf8 gives; a
// malformed sequence goes out as U+FFFD).
std::string formatJsonLine(const acars::AcarsMessage& message, const Reception& reception,
                           std::string_view stationId);

// Checks that text is one JSON object (RFC 8259, UTF-8, at most kMaxDecodedBytes and
// kMaxDecodedDepth deep) and appends it to out without white space, its strings escaped as the
// line's own are. Returns false, leaving out as it was, when it is not; linear in its size.
bool rewriteJsonObject(std::string& out, std::string_view text);

// The tail as the field's decoders send it: the address without its leading dots.
std::string_view tailOf(const acars::AcarsMessage& message);

// The frequency in MHz as a JSON number: at least three decimals, at most six ("131.550",
// "136.908333", "0.000").
void appendFrequency(std::string& out, std::uint64_t hz);

// Appends text as a JSON string (quotes included). Latin-1 input is widened to UTF-8 byte by
// byte; UTF-8 input passes as it is, a malformed sequence becoming U+FFFD. Either way the
// characters listed above are escaped.
enum class TextEncoding { Latin1, Utf8 };
void appendJsonString(std::string& out, std::string_view text, TextEncoding encoding);

} // namespace feed
