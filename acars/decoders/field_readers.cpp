/*
 * Checked parsers for the fields of a message's text: digits, times, days, airport codes,
 * hemisphere-signed angles in minutes or in decimal degrees, and temperatures. Each gives nullopt
 * when the text breaks the field's form or range. The composite readers are built from the simpler
 * ones: minutesPosition splits its text and passes each half to minutesAngle, which uses
 * hemisphere and number, and decimalPosition strips blanks before decimalAngle and decimalNumber.
 * Pieces splits a text all at once into a fixed array, while Tokens hands out one piece per call
 * and keeps its place between calls.
 */
#include "acars/decoders/field_readers.h"

#include "acars/reference_lookup.h"
#include "acars/text_utils.h"

namespace acars::decoders {

bool allOf(std::string_view value, bool (*test)(char)) {
    for (const char c : value) {
        if (!test(c)) {
            return false;
        }
    }
    return true;
}

std::size_t findEither(std::string_view value, char a, char b, std::size_t from) {
    for (std::size_t i = from; i < value.size(); ++i) {
        if (value[i] == a || value[i] == b) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::optional<int> number(std::string_view value) {
    // The cap of nine digits keeps the result inside an int, since 999999999 fits. Empty text
    // gives nullopt.
    if (value.empty() || value.size() > 9 || !allOf(value, isDigit)) {
        return std::nullopt;
    }
    int result = 0;
    for (const char c : value) {
        result = result * 10 + (c - '0');
    }
    return result;
}

std::optional<int> paddedNumber(std::string_view value) {
    std::size_t blanks = 0;
    while (blanks < value.size() && value[blanks] == ' ') {
        ++blanks;
    }
    // Text made only of blanks gives nullopt, not zero. For "  7" two blanks are skipped and 7 is
    // read; a blank after a digit still fails in number.
    if (blanks == value.size()) {
        return std::nullopt;
    }
    return number(value.substr(blanks));
}

std::optional<TimeOfDay> timeOfDay(std::string_view value) {
    if (value.size() != 4 && value.size() != 6) {
        return std::nullopt;
    }
    const auto hour = number(value.substr(0, 2));
    const auto minute = number(value.substr(2, 2));
    if (!hour || !minute || *hour > 23 || *minute > 59) {
        return std::nullopt;
    }
    // A second of -1 marks a four-digit "hhmm" time. Readers test second < 0 to tell it from
    // "hhmmss".
    TimeOfDay time{*hour, *minute, -1};
    if (value.size() == 6) {
        const auto second = number(value.substr(4, 2));
        if (!second || *second > 59) {
            return std::nullopt;
        }
        time.second = *second;
    }
    return time;
}

std::optional<int> dayOfMonth(std::string_view value) {
    // Only exactly two characters are read, so "7" and "007" give nullopt.
    const auto day = value.size() == 2 ? number(value) : std::nullopt;
    if (!day || *day < 1 || *day > 31) {
        return std::nullopt;
    }
    return day;
}

bool isIcao(std::string_view code) {
    return code.size() == 4 && allOf(code, isUpper);
}

bool isIata(std::string_view code) {
    return code.size() == 3 && allOf(code, isUpper);
}

AirportRef airportRef(const ReferenceTables& tables, std::string_view code) {
    AirportRef airport{std::string(code), {}, {}};
    if (const auto found = FindAirport(tables, code)) {
        airport.name = found->name;
        airport.country = found->country;
    }
    return airport;
}

int hemisphere(char c, bool latitude) {
    if (latitude) {
        return c == 'N' ? 1 : (c == 'S' ? -1 : 0);
    }
    return c == 'E' ? 1 : (c == 'W' ? -1 : 0);
}

std::optional<double> minutesAngle(std::string_view value, bool latitude, bool padded) {
    const std::size_t degreeDigits = latitude ? 2 : 3;
    // A hemisphere letter, the degree digits and three digits of tenths of a minute: 6 characters
    // for a latitude, 7 for a longitude.
    if (value.size() != degreeDigits + 4) {
        return std::nullopt;
    }
    const int sign = hemisphere(value[0], latitude);
    const auto degrees =
        padded ? paddedNumber(value.substr(1, degreeDigits)) : number(value.substr(1, degreeDigits));
    const auto tenths = number(value.substr(1 + degreeDigits, 3));
    // 60.0 minutes is written by some avionics for the next whole degree ("W087600" is 88 W).
    if (sign == 0 || !degrees || !tenths || *tenths > 600) {
        return std::nullopt;
    }
    // Tenths of a minute are divided by 600 per degree. For example, "N43312" gives 43 + 312/600 =
    // 43.52.
    const double angle = *degrees + *tenths / 600.0;
    // The range is checked on the combined value, so "N90000" passes but "N90001" (90 + 1/600)
    // fails.
    if (angle > (latitude ? 90.0 : 180.0)) {
        return std::nullopt;
    }
    return sign * angle;
}

std::optional<GeoPosition> minutesPosition(std::string_view value) {
    if (value.size() != 13) {
        return std::nullopt;
    }
    // The first 6 characters are the latitude and the last 7 the longitude. Padding blanks are not
    // allowed here.
    const auto latitude = minutesAngle(value.substr(0, 6), true);
    const auto longitude = minutesAngle(value.substr(6, 7), false);
    if (!latitude || !longitude) {
        return std::nullopt;
    }
    return GeoPosition{*latitude, *longitude};
}

std::optional<double> decimalNumber(std::string_view value, std::size_t maxWholeDigits) {
    const auto point = value.find('.');
    // A point at 0 rejects ".5". A point past maxWholeDigits rejects too many whole digits: with
    // 3, "1234.5" has its point at 4.
    if (point == std::string_view::npos || point == 0 || point > maxWholeDigits) {
        return std::nullopt;
    }
    const auto whole = number(value.substr(0, point));
    const std::string_view fraction = value.substr(point + 1);
    if (!whole || fraction.empty() || fraction.size() > 6 || !allOf(fraction, isDigit)) {
        return std::nullopt;
    }
    double result = *whole;
    // Fraction digits are added at 0.1, 0.01 and so on: "43.77" gives 43 + 0.7 + 0.07.
    double scale = 0.1;
    for (const char c : fraction) {
        result += (c - '0') * scale;
        scale /= 10;
    }
    return result;
}

std::optional<double> decimalAngle(std::string_view value, bool latitude) {
    if (value.empty()) {
        return std::nullopt;
    }
    const int sign = hemisphere(value[0], latitude);
    std::string_view rest = value.substr(1);
    while (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    // Without a hemisphere letter (sign 0), the number is not parsed at all.
    const auto angle = sign == 0 ? std::nullopt : decimalNumber(rest, 3);
    if (!angle || *angle > (latitude ? 90.0 : 180.0)) {
        return std::nullopt;
    }
    return sign * *angle;
}

std::optional<GeoPosition> decimalPosition(std::string_view latitude, std::string_view longitude) {
    const auto lat = decimalAngle(text::stripBlanks(latitude), true);
    const auto lon = decimalAngle(text::stripBlanks(longitude), false);
    if (!lat || !lon) {
        return std::nullopt;
    }
    return GeoPosition{*lat, *lon};
}

std::optional<int> signedTemperature(std::string_view value) {
    // Only a sign letter and one or two digits are read: "P5" is 5, and "M100" is rejected by its
    // length.
    if (value.size() < 2 || value.size() > 3 || (value[0] != 'M' && value[0] != 'P')) {
        return std::nullopt;
    }
    const auto degrees = number(value.substr(1));
    if (!degrees || *degrees > 99) {
        return std::nullopt;
    }
    return value[0] == 'M' ? -*degrees : *degrees;
}

Pieces::Pieces(std::string_view value, char separator) {
    std::size_t start = 0;
    while (true) {
        const auto end = value.find(separator, start);
        const auto stop = end == std::string_view::npos ? value.size() : end;
        // Pieces past kKept are counted but not stored, so size() gives the true count. "a,,b"
        // gives three pieces, and "a," gives two, the last one empty.
        if (m_count < kKept) {
            m_pieces[m_count] = value.substr(start, stop - start);
        }
        ++m_count;
        if (end == std::string_view::npos) {
            return;
        }
        start = end + 1;
    }
}

bool Tokens::next(std::string_view& piece) {
    if (m_done) {
        return false;
    }
    const auto end = m_value.find(m_separator, m_start);
    // The last piece sets m_done, so an empty value yields one empty piece and then false.
    if (end == std::string_view::npos) {
        piece = m_value.substr(m_start);
        m_done = true;
    } else {
        piece = m_value.substr(m_start, end - m_start);
        m_start = end + 1;
    }
    return true;
}

// Only kind and title are set; every other field stays as the caller left it.
void start(DecodedRecord& record, DecodedKind kind, std::string_view title) {
    record.kind = kind;
    record.title = title;
}

} // namespace acars::decoders
