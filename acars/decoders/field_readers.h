#pragma once
// Checked readers of the pieces of a content, shared by every family of decoders. Each reads
// exactly the text it is given and gives nullopt (or false) when the text is not what the field
// must be: a digit where a letter belongs, an hour past 23, a latitude past 90 degrees. Nothing
// here allocates except where a record's text is made.

#include "acars/decoders/decoded_record.h"
#include "acars/reference_tables.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace acars::decoders {

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
inline bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
inline bool isAlnum(char c) {
    return isDigit(c) || isUpper(c);
}
inline bool isHex(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool allOf(std::string_view value, bool (*test)(char));

inline bool startsWith(std::string_view value, std::string_view prefix) {
    return value.substr(0, prefix.size()) == prefix;
}

// Position of the first a or b in value (npos when neither occurs); a plain loop, where the
// library's find_first_of calls memchr once per character.
std::size_t findEither(std::string_view value, char a, char b, std::size_t from = 0);

// A number written with exactly the digits of value (no sign, no blanks); at most 9 digits.
std::optional<int> number(std::string_view value);
// Like number, but leading blanks count as zeros (fixed columns padded with blanks).
std::optional<int> paddedNumber(std::string_view value);

// "hhmm" or "hhmmss", each part in its range.
std::optional<TimeOfDay> timeOfDay(std::string_view value);
// "dd", 01 to 31.
std::optional<int> dayOfMonth(std::string_view value);

bool isIcao(std::string_view code);
bool isIata(std::string_view code);
// The airport with the name and country the tables give for it.
AirportRef airportRef(const ReferenceTables& tables, std::string_view code);

// Sign of a hemisphere letter: +1 for N and E, -1 for S and W, 0 for anything else; latitude
// letters for a latitude, longitude letters for a longitude.
int hemisphere(char c, bool latitude);

// Degrees, minutes and tenths of minutes: "N43312" is 43 degrees 31.2 minutes north, "W123174"
// 123 degrees 17.4 minutes west (latitude 5 digits, longitude 6). With padded, blanks may stand
// for leading zeros ("W 73354").
std::optional<double> minutesAngle(std::string_view value, bool latitude, bool padded = false);
// "N43312W123174": a latitude and a longitude in degrees and minutes.
std::optional<GeoPosition> minutesPosition(std::string_view value);

// "43.77", "115.44": one to maxWholeDigits digits, a point and one to six digits.
std::optional<double> decimalNumber(std::string_view value, std::size_t maxWholeDigits);

// Decimal degrees after a hemisphere letter and optional blanks: "N 39.841", "W121.644",
// "W 75.790"; at most three digits before the point and at least one after it.
std::optional<double> decimalAngle(std::string_view value, bool latitude);
std::optional<GeoPosition> decimalPosition(std::string_view latitude, std::string_view longitude);

// A temperature as FMC reports write it: "M48" is -48, "P05" is +5.
std::optional<int> signedTemperature(std::string_view value);

// The pieces of value between separators, empty pieces included, without allocating: the first
// kKept are held, size() counts them all, and a piece past the held ones reads as empty.
class Pieces {
public:
    Pieces(std::string_view value, char separator);

    [[nodiscard]] std::size_t size() const { return m_count; }
    std::string_view operator[](std::size_t index) const {
        return index < m_count && index < kKept ? m_pieces[index] : std::string_view{};
    }

private:
    static constexpr std::size_t kKept = 24;
    std::array<std::string_view, kKept> m_pieces{};
    std::size_t m_count = 0;
};

// The pieces of value one after the other, for lists of any length.
class Tokens {
public:
    Tokens(std::string_view value, char separator) : m_value(value), m_separator(separator) {}

    bool next(std::string_view& piece);

private:
    std::string_view m_value;
    char m_separator;
    std::size_t m_start = 0;
    bool m_done = false;
};

// Names the record's kind. A decoder fills the caller's record, fresh for each message, in place,
// so that a record of strings and lists is built once per message and never copied.
void start(DecodedRecord& record, DecodedKind kind, std::string_view title);

} // namespace acars::decoders
