/*
 * Maps each output identifier to the object name of its control, converts the card's Latin-1 text
 * to UTF-8, gives AircraftList a default lookup, and reads the system clock as broken-down UTC.
 * The name tables are indexed by each enum's underlying value, so their order must follow the
 * order of the enumerators.
 */
#include "acars/message_outputs.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace acars {

namespace {

// An identifier whose value lies beyond the table gives an empty name rather than reading past the
// array.
template <std::size_t N> std::string_view nameAt(const std::array<std::string_view, N>& names, auto id) {
    const auto index = static_cast<std::size_t>(id);
    return index < N ? names[index] : std::string_view{};
}

} // namespace

std::string_view controlName(MessageField field) {
    static constexpr std::array<std::string_view, 7> names{"vMde", "vREG", "vFId", "lFId",
                                                           "vMsn", "lMsn", "vLbl"};
    return nameAt(names, field);
}

std::string_view controlName(MessageText text) {
    static constexpr std::array<std::string_view, 2> names{"LiveItem", "LiveData"};
    return nameAt(names, text);
}

std::string_view controlName(DecodePane pane) {
    static constexpr std::array<std::string_view, 9> names{"fPB9", "fPQS", "fPXX", "fETA", "fREL",
                                                           "fMTR", "fWXR", "fINF", "fMSG"};
    return nameAt(names, pane);
}

std::string_view controlName(PaneArray array) {
    static constexpr std::array<std::string_view, 12> names{"vATIS", "vSQT", "lSQT", "vVER", "vSCH", "lSCH",
                                                            "vETA",  "vREL", "vMTR", "lMTR", "vWXR", "lWXR"};
    return nameAt(names, array);
}

std::string_view controlName(PaneText text) {
    static constexpr std::array<std::string_view, 2> names{"fINF", "fMSG"};
    return nameAt(names, text);
}

void appendLatin1AsUtf8(std::string& out, std::string_view latin1) {
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        // Byte 0xE9 becomes 0xC3 0xA9: first 0xC0 | (0xE9 >> 6 = 3), then 0x80 | (0xE9 & 0x3F =
        // 0x29).
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            // U+0080..U+00FF: 110000xx 10xxxxxx
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
}

bool isAscii(std::string_view latin1) {
    return std::all_of(latin1.begin(), latin1.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string latin1ToUtf8(std::string_view latin1) {
    std::string utf8;
    // Reserves room for one byte in eight being above 127; any more simply grows the string.
    utf8.reserve(latin1.size() + latin1.size() / 8);
    appendLatin1AsUtf8(utf8, latin1);
    return utf8;
}

bool AircraftList::containsEntry(std::string_view address) const {
    // Linear scan in which each entryAt returns a fresh std::string to compare.
    const std::size_t count = entryCount();
    for (std::size_t i = 0; i < count; ++i) {
        if (entryAt(i) == address) {
            return true;
        }
    }
    return false;
}

ReceptionTime SystemClock::nowUtc() {
    using namespace std::chrono;
    // The cast to milliseconds comes first, so subseconds() counts milliseconds from 0 to 999.
    // floor<days> gives the day's midnight, and the time since midnight is split into hours,
    // minutes and seconds. system_clock counts from the Unix epoch, so every field is UTC.
    const auto now = time_point_cast<milliseconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    ReceptionTime result;
    result.year = static_cast<int>(date.year());
    result.month = static_cast<int>(static_cast<unsigned>(date.month()));
    result.day = static_cast<int>(static_cast<unsigned>(date.day()));
    result.hour = static_cast<int>(time.hours().count());
    result.minute = static_cast<int>(time.minutes().count());
    result.second = static_cast<int>(time.seconds().count());
    result.millisecond = static_cast<int>(time.subseconds().count());
    return result;
}

} // namespace acars
