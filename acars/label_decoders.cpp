#include "acars/label_decoders.h"

#include "acars/reference_lookup.h"
#include "acars/text_utils.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace acars {

namespace {

using text::piece;
using text::stripBlanks;

constexpr std::string_view kCrLf = "\r\n";

void append(std::string& out, std::initializer_list<std::string_view> pieces) {
    for (const std::string_view p : pieces) {
        out += p;
    }
}

// A field followed by one blank and the airport's name and country ("code and name"); a code
// that is not found still gives the code and the blank.
std::string codeAndName(const ReferenceTables& tables, std::string_view code) {
    std::string result;
    result.reserve(code.size() + 40);
    result += code;
    result += ' ';
    appendAirportLookup(result, tables, code);
    return result;
}

// Hides one element of a value array and the same element of its caption array, then shows both
// again when show holds.
void hideThenShow(DecodeView& panes, PaneArray values, PaneArray captions, int element, bool show) {
    panes.setElementVisible(values, element, false);
    panes.setElementVisible(captions, element, false);
    if (show) {
        panes.setElementVisible(values, element, true);
        panes.setElementVisible(captions, element, true);
    }
}

// The "/"-separated fields of one line. Only the first kKept fields are held (no tag reads past
// field 5), but count is the line's full number of fields. A field the line does not have is
// absent: it reads as empty and has() is false.
class Fields {
public:
    explicit Fields(std::string_view line) {
        std::size_t start = 0;
        while (true) {
            const auto slash = line.find('/', start);
            const auto end = slash == std::string_view::npos ? line.size() : slash;
            if (m_count < kKept) {
                m_values[m_count] = line.substr(start, end - start);
            }
            ++m_count;
            if (slash == std::string_view::npos) {
                break;
            }
            start = slash + 1;
        }
    }

    [[nodiscard]] std::size_t count() const { return m_count; }
    [[nodiscard]] bool has(std::size_t index) const { return index < m_count; }
    std::string_view operator[](std::size_t index) const {
        return index < m_count && index < kKept ? m_values[index] : std::string_view{};
    }

    // Drops a leading empty field: each field takes the value of the next one; the last field
    // keeps its value, so the number of fields does not change.
    void shiftDown() {
        const std::size_t held = std::min(m_count, kKept);
        for (std::size_t i = 0; i + 1 < held; ++i) {
            m_values[i] = m_values[i + 1];
        }
    }

private:
    static constexpr std::size_t kKept = 8;
    std::array<std::string_view, kKept> m_values{};
    std::size_t m_count = 0;
};

// A time and a day: field x + "Z/" + field y (e.g. 1230Z/15); empty when a field is absent.
std::string atFrom(const Fields& fields, std::size_t x, std::size_t y) {
    if (!fields.has(x) || !fields.has(y)) {
        return {};
    }
    std::string result(fields[x]);
    result += "Z/";
    result += fields[y];
    return result;
}

std::string codeAndNameOf(const ReferenceTables& tables, const Fields& fields, std::size_t index) {
    return fields.has(index) ? codeAndName(tables, fields[index]) : std::string{};
}

bool isTaggedLabel(std::string_view label) {
    static constexpr std::array<std::string_view, 16> kLabels{"23", "26", "2A", "2T", "30", "31", "41", "42",
                                                              "43", "44", "46", "47", "4H", "4G", "5U", "80"};
    return std::find(kLabels.begin(), kLabels.end(), label) != kLabels.end();
}

// Decoding state of one message made of tagged lines; the lines must come as "VER", "SCH", then
// one of "ETA", "REL", "MTR", "WXR", optionally followed by free lines.
class TaggedLineDecoder {
public:
    TaggedLineDecoder(DecoderContext& context, std::string_view label, bool show)
        : m_context(context), m_label(label), m_show(show) {}

    bool decode(std::string_view data) {
        std::size_t start = 0;
        while (true) {
            const auto lineEnd = data.find(kCrLf, start);
            const auto end = lineEnd == std::string_view::npos ? data.size() : lineEnd;
            if (!decodeLine(data.substr(start, end - start))) {
                break;
            }
            if (lineEnd == std::string_view::npos) {
                break;
            }
            start = lineEnd + kCrLf.size();
        }
        return m_handled;
    }

private:
    enum class Layout { A, B };

    // Returns false when the line stops the decoding of the message.
    bool decodeLine(std::string_view line) {
        Fields fields(line);
        if (fields.count() < 2) {
            return true;
        }
        if (m_label == "80" && fields[0].empty()) {
            fields.shiftDown();
        }
        const std::string_view first = fields[0];
        const std::string_view tag = stripBlanks(first.size() > 3 ? first.substr(first.size() - 3) : first);
        if (tag == "VER") {
            return decodeVersion(fields);
        }
        if (tag == "SCH") {
            return decodeSchedule(fields);
        }
        if (tag == "ETA") {
            return decodeArrival(fields);
        }
        if (tag == "REL") {
            return decodeRelease(fields);
        }
        if (tag == "MTR") {
            return decodeMeteo(fields);
        }
        if (tag == "WXR") {
            return decodeWeather(fields);
        }
        m_step = 4;
        if (m_show && m_handled) {
            m_context.panes.setPaneText(PaneText::fINF, line);
            m_context.panes.setPaneVisible(DecodePane::fINF, true);
        }
        return true;
    }

    // Moves from step expected to expected + 1; false (stop) when the line comes out of order.
    bool advance(int expected) {
        if (m_step != expected) {
            return false;
        }
        m_step = expected + 1;
        m_handled = true;
        return true;
    }

    bool decodeVersion(const Fields& fields) {
        if (!advance(0)) {
            return false;
        }
        m_layout = fields[1].size() == 3 ? Layout::A : Layout::B;
        const std::string_view plane = m_layout == Layout::A ? fields[2] : fields[3];
        if (m_show) {
            m_context.panes.setElementCaption(PaneArray::vVER, 1, plane);
            m_context.panes.setPaneVisible(DecodePane::fPXX, true);
        }
        append(m_context.DecodedText, {"VER\r\n Plane:     ", plane, kCrLf});
        return true;
    }

    bool decodeSchedule(const Fields& fields) {
        if (!advance(1)) {
            return false;
        }
        const auto& tables = m_context.tables;
        std::string flight;
        std::string at;
        std::string departure;
        std::string arrival;
        if (m_layout == Layout::A) {
            flight = fields[1];
            at = atFrom(fields, 5, 4);
            departure = codeAndNameOf(tables, fields, 2);
            arrival = codeAndNameOf(tables, fields, 3);
        } else {
            at = atFrom(fields, 4, 3);
            departure = codeAndNameOf(tables, fields, 1);
            arrival = codeAndNameOf(tables, fields, 2);
        }
        if (m_show) {
            DecodeView& panes = m_context.panes;
            panes.setElementVisible(PaneArray::vSCH, 0, false);
            panes.setElementVisible(PaneArray::lSCH, 0, false);
            panes.setElementCaption(PaneArray::vSCH, 0, flight);
            panes.setElementCaption(PaneArray::vSCH, 1, at);
            panes.setElementCaption(PaneArray::vSCH, 2, departure);
            panes.setElementCaption(PaneArray::vSCH, 3, arrival);
            if (!flight.empty()) {
                panes.setElementVisible(PaneArray::vSCH, 0, true);
                panes.setElementVisible(PaneArray::lSCH, 0, true);
            }
            panes.setPaneVisible(DecodePane::fPXX, true);
        }
        std::string& out = m_context.DecodedText;
        if (!flight.empty()) {
            append(out, {" Flight:    ", flight, kCrLf});
        }
        append(out, {"SCH\r\n At:        ", at, "\r\n Departure: ", departure, "\r\n Arrival:   ", arrival,
                     kCrLf});
        return true;
    }

    bool decodeArrival(const Fields& fields) {
        if (!advance(2)) {
            return false;
        }
        const std::string at = atFrom(fields, 5, 4);
        const std::string_view runway = fields[3];
        if (m_show) {
            m_context.panes.setElementCaption(PaneArray::vETA, 1, at);
            m_context.panes.setElementCaption(PaneArray::vETA, 2, runway);
            m_context.panes.setPaneVisible(DecodePane::fETA, true);
        }
        append(m_context.DecodedText, {"ETA\r\n At:        ", at, "\r\n Runway   : ", runway, kCrLf});
        return true;
    }

    bool decodeRelease(const Fields& fields) {
        if (!advance(2)) {
            return false;
        }
        const std::string at = atFrom(fields, 4, 3);
        const std::string departure = codeAndNameOf(m_context.tables, fields, 1);
        const std::string arrival = codeAndNameOf(m_context.tables, fields, 2);
        if (m_show) {
            m_context.panes.setElementCaption(PaneArray::vREL, 1, at);
            m_context.panes.setElementCaption(PaneArray::vREL, 2, departure);
            m_context.panes.setElementCaption(PaneArray::vREL, 3, arrival);
            m_context.panes.setPaneVisible(DecodePane::fREL, true);
        }
        append(m_context.DecodedText, {"REL\r\n At:        ", at, "\r\n Departure: ", departure,
                                       "\r\n Arrival:   ", arrival, kCrLf});
        return true;
    }

    bool decodeMeteo(const Fields& fields) {
        if (!advance(2)) {
            return false;
        }
        const std::string at = atFrom(fields, 4, 3);
        const std::string airport1 = codeAndNameOf(m_context.tables, fields, 1);
        const std::string airport2 = codeAndNameOf(m_context.tables, fields, 2);
        const bool second = !stripBlanks(fields[2]).empty();
        if (m_show) {
            DecodeView& panes = m_context.panes;
            panes.setElementCaption(PaneArray::vMTR, 1, at);
            panes.setElementCaption(PaneArray::vMTR, 2, airport1);
            panes.setElementCaption(PaneArray::vMTR, 3, airport2);
            hideThenShow(panes, PaneArray::vMTR, PaneArray::lMTR, 3, second);
            panes.setPaneVisible(DecodePane::fMTR, true);
        }
        std::string& out = m_context.DecodedText;
        append(out, {"MTR\r\n At:        ", at, "\r\n Airport 1: ", airport1, kCrLf});
        if (second) {
            append(out, {" Airport 2: ", airport2, kCrLf});
        }
        return true;
    }

    bool decodeWeather(const Fields& fields) {
        if (!advance(2)) {
            return false;
        }
        const std::string_view mode = fields[1];
        const std::string airport1 = codeAndNameOf(m_context.tables, fields, 2);
        const std::string airport2 = codeAndNameOf(m_context.tables, fields, 3);
        const std::string airport3 = codeAndNameOf(m_context.tables, fields, 4);
        const bool second = !stripBlanks(airport2).empty();
        const bool third = !stripBlanks(airport3).empty();
        if (m_show) {
            DecodeView& panes = m_context.panes;
            panes.setElementCaption(PaneArray::vWXR, 1, mode);
            panes.setElementCaption(PaneArray::vWXR, 2, airport1);
            panes.setElementCaption(PaneArray::vWXR, 3, airport2);
            panes.setElementCaption(PaneArray::vWXR, 4, airport3);
            hideThenShow(panes, PaneArray::vWXR, PaneArray::lWXR, 3, second);
            hideThenShow(panes, PaneArray::vWXR, PaneArray::lWXR, 4, third);
            panes.setPaneVisible(DecodePane::fWXR, true);
        }
        std::string& out = m_context.DecodedText;
        append(out, {"WXR\r\n Mode:      ", mode, "\r\n Airport 1: ", airport1, kCrLf});
        if (second) {
            append(out, {" Airport 2: ", airport2, kCrLf});
        }
        if (third) {
            append(out, {" Airport 3: ", airport3, kCrLf});
        }
        return true;
    }

    DecoderContext& m_context;
    std::string_view m_label;
    bool m_show;
    int m_step = 0;
    bool m_handled = false;
    Layout m_layout = Layout::A;
};

} // namespace

void DecodeLabelContent(DecoderContext& context, std::string_view Label, std::string_view Data, bool Show) {
    if (Show) {
        for (const DecodePane pane :
             {DecodePane::fPXX, DecodePane::fETA, DecodePane::fREL, DecodePane::fMTR, DecodePane::fWXR,
              DecodePane::fINF, DecodePane::fPQS, DecodePane::fPB9, DecodePane::fMSG}) {
            context.panes.setPaneVisible(pane, false);
        }
    }
    context.DecodedText.clear();
    bool handled = false;
    if (Label == "B9") {
        handled = DecodeAtis(context, Label, Data, Show);
    } else if (Label == "SQ") {
        handled = DecodeSquitter(context, Label, Data, Show);
    } else if (isTaggedLabel(Label)) {
        handled = DecodeTaggedLines(context, Label, Data, Show);
    }
    if (Show && !handled && !Data.empty()) {
        context.panes.setPaneText(PaneText::fMSG, Data);
        context.panes.setPaneVisible(DecodePane::fMSG, true);
    }
}

bool DecodeAtis(DecoderContext& context, std::string_view /*Label*/, std::string_view Data, bool Show) {
    // Content: one character, the airport code, "." and the rest; the code runs from the second
    // character to the first ".", when that "." stands third or later.
    const auto dot = Data.find('.');
    const std::string_view code =
        (dot != std::string_view::npos && dot >= 2) ? Data.substr(1, dot - 1) : Data;
    const std::string atis = codeAndName(context.tables, code);
    if (Show) {
        context.panes.setElementCaption(PaneArray::vATIS, 1, atis);
        context.panes.setPaneVisible(DecodePane::fPB9, true);
    }
    append(context.DecodedText, {"ATIS\r\n For:       ", atis, kCrLf});
    return true;
}

bool DecodeSquitter(DecoderContext& context, std::string_view /*Label*/, std::string_view Data, bool Show) {
    // Fixed columns (0-based here): 0-3 mode, 4-6 and 7-10 station and airport code, 11-16
    // latitude, 17-22 longitude, 24-29 frequency in kHz (MHz with three decimals) when present.
    const std::string_view mode = piece(Data, 0, 4);
    const std::string_view airport = piece(Data, 7, 4);
    std::string from;
    append(from, {piece(Data, 4, 3), " ", airport, " "});
    appendAirportLookup(from, context.tables, airport);
    const std::string_view latitude = piece(Data, 11, 6);
    const std::string_view longitude = piece(Data, 17, 6);
    std::string frequency;
    if (Data.size() > 26) {
        append(frequency, {piece(Data, 24, 3), ".", piece(Data, 27, 3), "Mhz"});
    }
    if (Show) {
        DecodeView& panes = context.panes;
        panes.setElementCaption(PaneArray::vSQT, 1, mode);
        panes.setElementCaption(PaneArray::vSQT, 2, from);
        panes.setElementCaption(PaneArray::vSQT, 3, latitude);
        panes.setElementCaption(PaneArray::vSQT, 4, longitude);
        panes.setElementCaption(PaneArray::vSQT, 5, frequency);
        panes.setPaneVisible(DecodePane::fPQS, true);
        hideThenShow(panes, PaneArray::vSQT, PaneArray::lSQT, 5, !frequency.empty());
    }
    append(context.DecodedText, {"Squitter\r\n Mode:      ", mode, "\r\n From:      ", from,
                                 "\r\n Lat/Long:  ", latitude, "/", longitude, kCrLf});
    if (!frequency.empty()) {
        append(context.DecodedText, {" Frequency: ", frequency, kCrLf});
    }
    return true;
}

bool DecodeTaggedLines(DecoderContext& context, std::string_view Label, std::string_view Data, bool Show) {
    TaggedLineDecoder decoder(context, Label, Show);
    return decoder.decode(Data);
}

} // namespace acars
