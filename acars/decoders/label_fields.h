#pragma once
// Checked readers shared by the airline-defined forms of the numbered and letter labels (other
// than "H1"): signed decimal degrees, degrees with decimal minutes, "TAG value" elements and a
// few bounded numbers. Like field_readers.h, each reads exactly what it is given and gives nullopt
// when the text is not what the field must be.

#include "acars/decoders/decoded_record.h"

#include <optional>
#include <string>
#include <string_view>

namespace acars::decoders {

// Decimal degrees with an optional sign, minus for south and west, blanks allowed around it:
// "+ 43.77", "- 70.18", " 39.43", "115.44", "+057.31", "-094.810".
std::optional<double> signedDecimalAngle(std::string_view value, bool latitude);

// Degrees and decimal minutes with the hemisphere letter before ("N3950.1", "W07548.3") or after
// ("4435.1N", "07143.4W"): 2 digits of latitude degrees, 3 of longitude, 2 of minutes (below 60),
// then a point and 1 or 2 digits.
std::optional<double> decimalMinutesAngle(std::string_view value, bool latitude);

// A whole number after blanks are stripped, at most max; "+15608" takes its plus sign.
std::optional<int> boundedNumber(std::string_view value, int max);

// An altitude in feet, 0 to 60,000.
std::optional<int> altitudeFeet(std::string_view value);

// "ALT 39002" -> tag "ALT", value "39002"; the value without its surrounding blanks.
struct TaggedValue {
    std::string_view tag;
    std::string_view value;
};
TaggedValue taggedValue(std::string_view element);

// A flight as a message writes it: 2 to 8 letters and digits.
bool isFlight(std::string_view value);

// A registration after its dot (".N962AV", ".XA-VOI"): letters, digits and hyphens.
bool isRegistration(std::string_view value);

// The message number and flight that some ground networks leave at the start of a downlink's text
// ("M60ALH0752N22456E...": message number "M60A", a letter, two digits and a letter; flight
// "LH0752", an airline of two and a number of four letters or digits), and the content after them.
struct DownlinkHeader {
    std::string_view messageNumber;
    std::string_view flight;
    std::string_view content;
};
std::optional<DownlinkHeader> splitDownlinkHeader(std::string_view data);

void addItem(DecodedRecord& record, std::string_view key, std::string_view caption, std::string text,
             bool number = false, std::string_view unit = {});

} // namespace acars::decoders
