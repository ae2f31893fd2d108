/*
 * Implements the checked readers declared in label_fields.h on top of the primitives of
 * field_readers.h (number, decimalNumber, hemisphere). Each returns nullopt or false on the first
 * check that fails, so a decoder can reject a form or mark its record partial. addItem is how
 * decoders append display items to a record.
 */
#include "acars/decoders/label_fields.h"

#include "acars/decoders/field_readers.h"
#include "acars/text_utils.h"

namespace acars::decoders {

std::optional<double> signedDecimalAngle(std::string_view value, bool latitude) {
    value = text::stripBlanks(value);
    double sign = 1;
    if (!value.empty() && (value[0] == '+' || value[0] == '-')) {
        sign = value[0] == '-' ? -1 : 1;
        // Blanks are stripped again after the sign, so the blank in "- 74.47" is accepted. The
        // range is checked on the unsigned magnitude before the sign is applied.
        value = text::stripBlanks(value.substr(1));
    }
    const auto angle = decimalNumber(value, 3);
    if (!angle || *angle > (latitude ? 90.0 : 180.0)) {
        return std::nullopt;
    }
    return sign * *angle;
}

std::optional<double> decimalMinutesAngle(std::string_view value, bool latitude) {
    if (value.size() < 2) {
        return std::nullopt;
    }
    // The hemisphere letter is tried at the front first, then at the back. If neither matches,
    // sign stays 0 and the check below rejects the value.
    int sign = hemisphere(value.front(), latitude);
    if (sign != 0) {
        value.remove_prefix(1);
    } else {
        sign = hemisphere(value.back(), latitude);
        value.remove_suffix(1);
    }
    const std::size_t degreeDigits = latitude ? 2 : 3;
    const auto point = value.find('.');
    // Example: latitude "4435.1N" leaves "4435.1". The point is at 4 (2 degree digits plus 2
    // minute digits) and the size is 6, within 6..7. That gives 44 + 35.1/60 = 44.585.
    if (sign == 0 || point != degreeDigits + 2 || value.size() < point + 2 || value.size() > point + 3) {
        return std::nullopt;
    }
    const auto degrees = number(value.substr(0, degreeDigits));
    const auto minutes = decimalNumber(value.substr(degreeDigits), 2);
    if (!degrees || !minutes || *minutes >= 60.0) {
        return std::nullopt;
    }
    const double angle = *degrees + *minutes / 60.0;
    if (angle > (latitude ? 90.0 : 180.0)) {
        return std::nullopt;
    }
    return sign * angle;
}

std::optional<int> boundedNumber(std::string_view value, int max) {
    value = text::stripBlanks(value);
    // Only a plus sign is taken, so a minus makes the text fail in number().
    if (!value.empty() && value[0] == '+') {
        value.remove_prefix(1);
    }
    const auto result = number(value);
    if (!result || *result > max) {
        return std::nullopt;
    }
    return result;
}

std::optional<int> altitudeFeet(std::string_view value) {
    return boundedNumber(value, 60000);
}

TaggedValue taggedValue(std::string_view element) {
    element = text::stripBlanks(element);
    const auto blank = element.find(' ');
    // With no blank, the whole element is the tag and the value is empty; readElement skips such
    // elements.
    if (blank == std::string_view::npos) {
        return {element, {}};
    }
    return {element.substr(0, blank), text::stripBlanks(element.substr(blank + 1))};
}

bool isFlight(std::string_view value) {
    return value.size() >= 2 && value.size() <= 8 && allOf(value, isAlnum);
}

bool isRegistration(std::string_view value) {
    if (value.size() < 2 || value.size() > 8) {
        return false;
    }
    for (const char c : value) {
        if (!isAlnum(c) && c != '-') {
            return false;
        }
    }
    return true;
}

std::optional<DownlinkHeader> splitDownlinkHeader(std::string_view data) {
    constexpr std::size_t kHeader = 10;
    // The data must be longer than the 10 header characters, so the content after the header is
    // never empty.
    if (data.size() <= kHeader || !isUpper(data[0]) || !isDigit(data[1]) || !isDigit(data[2]) ||
        !isUpper(data[3]) || !allOf(data.substr(4, 6), isAlnum)) {
        return std::nullopt;
    }
    return DownlinkHeader{data.substr(0, 4), data.substr(4, 6), data.substr(kHeader)};
}

void addItem(DecodedRecord& record, std::string_view key, std::string_view caption, std::string text,
             bool number, std::string_view unit) {
    // Key, caption and unit are copied into owned strings; the text is moved in.
    record.items.push_back(
        {std::string(key), std::string(caption), std::move(text), number, std::string(unit)});
}

} // namespace acars::decoders
