/*
 * Decodes a message's content by its label into a record, then writes the record as a summary text
 * and as decode-pane captions. extractLabelContent picks the decoder: "B9" gives an AtisRecord and
 * "SQ" gives a SquitterRecord read from fixed columns. The sixteen tagged labels give a
 * TaggedLinesRecord, built by TaggedLineReader from CR LF lines that are each split into
 * "/"-separated Fields. isHandled decides whether a record is written at all. decodeLabelContent
 * runs the whole sequence for one message: it hides the panes, empties DecodedText, extracts,
 * appends the summary and fills the panes, or shows the raw content in fMSG when nothing decoded
 * it.
 */
#include "acars/label_decoders.h"

#include "acars/reference_lookup.h"
#include "acars/text_utils.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <type_traits>

namespace acars {

namespace {

using text::piece;
using text::stripBlanks;

constexpr std::string_view kCrLf = "\r\n";

// Joins the pieces in order onto out, so one summary line can be written with a single call.
void append(std::string& out, std::initializer_list<std::string_view> pieces) {
    for (const std::string_view p : pieces) {
        out += p;
    }
}

// An absent field writes nothing. A present one writes the code and one blank, then the display
// name only when the lookup found an airport; a code missing from the tables gives just "XYZW ".
void appendCodeAndName(std::string& out, const AirportField& field) {
    if (!field.present) {
        return;
    }
    out += field.code;
    out += ' ';
    if (field.airport) {
        appendAirportForDisplay(out, *field.airport);
    }
}

std::string codeAndName(const AirportField& field) {
    std::string result;
    appendCodeAndName(result, field);
    return result;
}

// Writes time, "Z/" and day, so time "1230" and day "15" give "1230Z/15"; an absent value writes
// nothing.
void appendAt(std::string& out, const DayTime& at) {
    if (at.present) {
        append(out, {at.time, "Z/", at.day});
    }
}

// Captions of one pane written one after the other through one buffer, so that a shown message
// does not allocate a text per caption.
class Captions {
public:
    // The returned view points into m_text, which the next call clears, so each caption must be
    // used before the next call on the same Captions.
    std::string_view codeAndName(const AirportField& field) {
        m_text.clear();
        appendCodeAndName(m_text, field);
        return m_text;
    }
    std::string_view at(const DayTime& at) {
        m_text.clear();
        appendAt(m_text, at);
        return m_text;
    }

private:
    std::string m_text;
};

// A code the tables lack still gives a present field, with an empty airport.
AirportField airportField(const ReferenceTables& tables, std::string_view code) {
    return AirportField{true, code, FindAirport(tables, code)};
}

// Hides one element of a value array and the same element of its caption array, then shows both
// again when show holds.
void hideThenShow(DecodeView& panes, PaneArray values, PaneArray captions, int element, bool show) {
    // The element and its caption end hidden when show is false and visible when it is true.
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
    // Each slash closes one field, and the text after the last slash is a field too. "A/B/" gives
    // three fields, the last one empty, and "" gives one empty field, so count is always the
    // number of slashes plus one.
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
        // An index of kKept or more reads as empty even when the line has that field, although
        // has() still reports it.
        return index < m_count && index < kKept ? m_values[index] : std::string_view{};
    }

    // Drops a leading empty field: each field takes the value of the next one; the last field
    // keeps its value, so the number of fields does not change.
    void shiftDown() {
        // Fields "", "VER" and "A1" become "VER", "A1" and "A1", and count stays 3.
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

// x is the time field and y the day field, so atFrom(fields, 5, 4) reads the time from field 5 and
// the day from field 4. The result is absent unless the line has both.
DayTime atFrom(const Fields& fields, std::size_t x, std::size_t y) {
    if (!fields.has(x) || !fields.has(y)) {
        return {};
    }
    return DayTime{true, fields[x], fields[y]};
}

AirportField airportOf(const ReferenceTables& tables, const Fields& fields, std::size_t index) {
    return fields.has(index) ? airportField(tables, fields[index]) : AirportField{};
}

// Exact, case-sensitive match against the sixteen labels, searched in order.
bool isTaggedLabel(std::string_view label) {
    static constexpr std::array<std::string_view, 16> kLabels{"23", "26", "2A", "2T", "30", "31", "41", "42",
                                                              "43", "44", "46", "47", "4H", "4G", "5U", "80"};
    return std::find(kLabels.begin(), kLabels.end(), label) != kLabels.end();
}

// Extraction of one message made of tagged lines; the lines must come as "VER", "SCH", then one
// of "ETA", "REL", "MTR", "WXR", optionally followed by free lines. A line out of order ends the
// decoding, keeping what the lines before it gave.
class TaggedLineReader {
public:
    TaggedLineReader(const ReferenceTables& tables, std::string_view label)
        : m_tables(tables), m_label(label) {}

    // Lines are split on CR LF, and text after the last CR LF is read as a final line. Reading
    // stops at the first line that readLine rejects, and the record gathered so far is returned.
    TaggedLinesRecord read(std::string_view data) {
        std::size_t start = 0;
        while (true) {
            const auto lineEnd = data.find(kCrLf, start);
            const auto end = lineEnd == std::string_view::npos ? data.size() : lineEnd;
            if (!readLine(data.substr(start, end - start))) {
                break;
            }
            if (lineEnd == std::string_view::npos) {
                break;
            }
            start = lineEnd + kCrLf.size();
        }
        return m_record;
    }

private:
    enum class Layout { A, B };
    using Third = TaggedLinesRecord::Third;

    // Returns false when the line stops the decoding of the message.
    bool readLine(std::string_view line) {
        // A line with no slash has one field and is skipped without moving the step, so it neither
        // stops the decoding nor becomes the info line.
        Fields fields(line);
        if (fields.count() < 2) {
            return true;
        }
        // Only label "80" lets a line begin with "/" before its tag.
        if (m_label == "80" && fields[0].empty()) {
            fields.shiftDown();
        }
        const std::string_view first = fields[0];
        // The tag is the last three characters of the first field after stripBlanks, so "01VER"
        // gives "VER"; a first field of three or fewer characters is used whole.
        const std::string_view tag = stripBlanks(first.size() > 3 ? first.substr(first.size() - 3) : first);
        if (tag == "VER") {
            return readVersion(fields);
        }
        if (tag == "SCH") {
            return readSchedule(fields);
        }
        if (tag == "ETA" || tag == "REL" || tag == "MTR" || tag == "WXR") {
            return readThird(tag, fields);
        }
        // A free line sets the step past every tagged line, so any tagged line after it stops the
        // decoding. It is kept only when a tagged line was decoded before it, and a later free
        // line replaces it.
        m_step = 4;
        if (m_record.handled) {
            m_record.hasInfo = true;
            m_record.infoLine = line;
        }
        return true;
    }

    // Moves from step expected to expected + 1; false (stop) when the line comes out of order.
    bool advance(int expected) {
        // The steps are 0 (expecting VER), 1 (SCH), 2 (the third line), 3 (after it) and 4 (after
        // a free line). An "SCH" line first finds step 0 and stops the message with nothing
        // handled.
        if (m_step != expected) {
            return false;
        }
        m_step = expected + 1;
        m_record.handled = true;
        return true;
    }

    bool readVersion(const Fields& fields) {
        if (!advance(0)) {
            return false;
        }
        // A second field of exactly three characters selects layout A, where the plane is field 2.
        // Any other length selects B, where the plane is field 3 and the SCH line carries no
        // flight.
        m_layout = fields[1].size() == 3 ? Layout::A : Layout::B;
        m_record.hasVersion = true;
        m_record.plane = m_layout == Layout::A ? fields[2] : fields[3];
        return true;
    }

    bool readSchedule(const Fields& fields) {
        if (!advance(1)) {
            return false;
        }
        TaggedLinesRecord& r = m_record;
        r.hasSchedule = true;
        // Layout A has the flight in field 1, departure and arrival in fields 2 and 3, the day in
        // field 4 and the time in field 5. Layout B drops the flight, so every other field moves
        // down by one.
        if (m_layout == Layout::A) {
            r.flight = fields[1];
            r.scheduleAt = atFrom(fields, 5, 4);
            r.departure = airportOf(m_tables, fields, 2);
            r.arrival = airportOf(m_tables, fields, 3);
        } else {
            r.scheduleAt = atFrom(fields, 4, 3);
            r.departure = airportOf(m_tables, fields, 1);
            r.arrival = airportOf(m_tables, fields, 2);
        }
        return true;
    }

    bool readThird(std::string_view tag, const Fields& fields) {
        if (!advance(2)) {
            return false;
        }
        TaggedLinesRecord& r = m_record;
        // ETA has the runway in field 3, the day in 4 and the time in 5. REL and MTR have airports
        // in fields 1 and 2, the day in 3 and the time in 4. WXR has the mode in field 1 and
        // airports in fields 2 to 4.
        if (tag == "ETA") {
            r.third = Third::ETA;
            r.thirdAt = atFrom(fields, 5, 4);
            r.runway = fields[3];
        } else if (tag == "REL" || tag == "MTR") {
            r.third = tag == "REL" ? Third::REL : Third::MTR;
            r.thirdAt = atFrom(fields, 4, 3);
            r.airports[0] = airportOf(m_tables, fields, 1);
            r.airports[1] = airportOf(m_tables, fields, 2);
        } else {
            r.third = Third::WXR;
            r.mode = fields[1];
            r.airports[0] = airportOf(m_tables, fields, 2);
            r.airports[1] = airportOf(m_tables, fields, 3);
            r.airports[2] = airportOf(m_tables, fields, 4);
        }
        return true;
    }

    const ReferenceTables& m_tables;
    std::string_view m_label;
    int m_step = 0;
    Layout m_layout = Layout::A;
    TaggedLinesRecord m_record;
};

// --- summaries ---------------------------------------------------------------------------------

void appendSummary(std::string& out, const AtisRecord& r) {
    out += "ATIS\r\n For:       ";
    appendCodeAndName(out, r.airport);
    out += kCrLf;
}

void appendSummary(std::string& out, const SquitterRecord& r) {
    append(out, {"Squitter\r\n Mode:      ", r.mode, "\r\n From:      ", r.station, " "});
    appendCodeAndName(out, r.airport);
    append(out, {"\r\n Lat/Long:  ", r.latitude, "/", r.longitude, kCrLf});
    // The frequency line is written only when the content has at least 27 characters; pieces "131"
    // and "725" give " Frequency: 131.725Mhz".
    if (r.hasFrequency) {
        append(out, {" Frequency: ", r.frequencyMhz, ".", r.frequencyKhz, "Mhz", kCrLf});
    }
}

// " Airport 2: " up to " Airport <count>: " lines, each only for an airport the content names.
void appendFurtherAirports(std::string& out, const TaggedLinesRecord& r, std::size_t count) {
    static constexpr std::string_view kCaptions[] = {" Airport 2: ", " Airport 3: "};
    // kCaptions[i - 1] captions airport i + 1. MTR passes 2, so only airports[1] can appear; WXR
    // passes 3, covering airports[1] and airports[2]. An airport that is not shown() gets no line
    // at all.
    for (std::size_t i = 1; i < count && i < r.airports.size(); ++i) {
        if (r.airports[i].shown()) {
            out += kCaptions[i - 1];
            appendCodeAndName(out, r.airports[i]);
            out += kCrLf;
        }
    }
}

void appendSummary(std::string& out, const TaggedLinesRecord& r) {
    using Third = TaggedLinesRecord::Third;
    if (r.hasVersion) {
        append(out, {"VER\r\n Plane:     ", r.plane, kCrLf});
    }
    if (r.hasSchedule) {
        // The flight line comes before the "SCH" heading and appears only when the flight field is
        // not empty, which can happen only in layout A.
        if (!r.flight.empty()) {
            append(out, {" Flight:    ", r.flight, kCrLf});
        }
        out += "SCH\r\n At:        ";
        appendAt(out, r.scheduleAt);
        out += "\r\n Departure: ";
        appendCodeAndName(out, r.departure);
        out += "\r\n Arrival:   ";
        appendCodeAndName(out, r.arrival);
        out += kCrLf;
    }
    // Third::None means no third line was decoded, so nothing more is written.
    switch (r.third) {
    case Third::None:
        break;
    case Third::ETA:
        out += "ETA\r\n At:        ";
        appendAt(out, r.thirdAt);
        append(out, {"\r\n Runway   : ", r.runway, kCrLf});
        break;
    case Third::REL:
        out += "REL\r\n At:        ";
        appendAt(out, r.thirdAt);
        out += "\r\n Departure: ";
        appendCodeAndName(out, r.airports[0]);
        out += "\r\n Arrival:   ";
        appendCodeAndName(out, r.airports[1]);
        out += kCrLf;
        break;
    case Third::MTR:
        out += "MTR\r\n At:        ";
        appendAt(out, r.thirdAt);
        out += "\r\n Airport 1: ";
        appendCodeAndName(out, r.airports[0]);
        out += kCrLf;
        appendFurtherAirports(out, r, 2);
        break;
    case Third::WXR:
        append(out, {"WXR\r\n Mode:      ", r.mode, "\r\n Airport 1: "});
        appendCodeAndName(out, r.airports[0]);
        out += kCrLf;
        appendFurtherAirports(out, r, 3);
        break;
    }
}

// --- panes -------------------------------------------------------------------------------------

void showPanes(DecodeView& panes, const AtisRecord& r) {
    // The ATIS pane has this single caption, so a fresh string is built rather than a Captions
    // buffer.
    panes.setElementCaption(PaneArray::vATIS, 1, codeAndName(r.airport));
    panes.setPaneVisible(DecodePane::fPB9, true);
}

void showPanes(DecodeView& panes, const SquitterRecord& r) {
    std::string from;
    // The "from" caption repeats the summary's station, a blank, and the code and name.
    append(from, {r.station, " "});
    appendCodeAndName(from, r.airport);
    std::string frequency;
    if (r.hasFrequency) {
        append(frequency, {r.frequencyMhz, ".", r.frequencyKhz, "Mhz"});
    }
    panes.setElementCaption(PaneArray::vSQT, 1, r.mode);
    panes.setElementCaption(PaneArray::vSQT, 2, from);
    panes.setElementCaption(PaneArray::vSQT, 3, r.latitude);
    panes.setElementCaption(PaneArray::vSQT, 4, r.longitude);
    panes.setElementCaption(PaneArray::vSQT, 5, frequency);
    panes.setPaneVisible(DecodePane::fPQS, true);
    // Caption 5 is set even when empty, and the element and its caption stay hidden when there is
    // no frequency.
    hideThenShow(panes, PaneArray::vSQT, PaneArray::lSQT, 5, !frequency.empty());
}

void showPanes(DecodeView& panes, const TaggedLinesRecord& r) {
    using Third = TaggedLinesRecord::Third;
    // One buffer serves every caption below, and each returned view is passed on before the next
    // call.
    Captions c;
    // An "SCH" line is decoded only after a "VER" line, and both share fPXX. A message without a
    // schedule (no "SCH" line, or one after a free line) empties the schedule's fields, so the pane
    // never shows this plane with the flight and airports of an earlier message.
    if (r.hasVersion) {
        panes.setElementCaption(PaneArray::vVER, 1, r.plane);
        // The flight row is hidden first and shown again only for a non-empty flight, so a layout
        // B message does not leave the flight row of an earlier message visible.
        panes.setElementVisible(PaneArray::vSCH, 0, false);
        panes.setElementVisible(PaneArray::lSCH, 0, false);
        panes.setElementCaption(PaneArray::vSCH, 0, r.flight);
        panes.setElementCaption(PaneArray::vSCH, 1, c.at(r.scheduleAt));
        panes.setElementCaption(PaneArray::vSCH, 2, c.codeAndName(r.departure));
        panes.setElementCaption(PaneArray::vSCH, 3, c.codeAndName(r.arrival));
        if (!r.flight.empty()) {
            panes.setElementVisible(PaneArray::vSCH, 0, true);
            panes.setElementVisible(PaneArray::lSCH, 0, true);
        }
        panes.setPaneVisible(DecodePane::fPXX, true);
    }
    switch (r.third) {
    case Third::None:
        break;
    case Third::ETA:
        panes.setElementCaption(PaneArray::vETA, 1, c.at(r.thirdAt));
        panes.setElementCaption(PaneArray::vETA, 2, r.runway);
        panes.setPaneVisible(DecodePane::fETA, true);
        break;
    case Third::REL:
        panes.setElementCaption(PaneArray::vREL, 1, c.at(r.thirdAt));
        panes.setElementCaption(PaneArray::vREL, 2, c.codeAndName(r.airports[0]));
        panes.setElementCaption(PaneArray::vREL, 3, c.codeAndName(r.airports[1]));
        panes.setPaneVisible(DecodePane::fREL, true);
        break;
    case Third::MTR:
        panes.setElementCaption(PaneArray::vMTR, 1, c.at(r.thirdAt));
        panes.setElementCaption(PaneArray::vMTR, 2, c.codeAndName(r.airports[0]));
        panes.setElementCaption(PaneArray::vMTR, 3, c.codeAndName(r.airports[1]));
        // The second MTR airport row shows only when that field is shown(); the first row always
        // shows.
        hideThenShow(panes, PaneArray::vMTR, PaneArray::lMTR, 3, r.airports[1].shown());
        panes.setPaneVisible(DecodePane::fMTR, true);
        break;
    case Third::WXR:
        panes.setElementCaption(PaneArray::vWXR, 1, r.mode);
        panes.setElementCaption(PaneArray::vWXR, 2, c.codeAndName(r.airports[0]));
        panes.setElementCaption(PaneArray::vWXR, 3, c.codeAndName(r.airports[1]));
        panes.setElementCaption(PaneArray::vWXR, 4, c.codeAndName(r.airports[2]));
        hideThenShow(panes, PaneArray::vWXR, PaneArray::lWXR, 3, r.airports[1].shown());
        hideThenShow(panes, PaneArray::vWXR, PaneArray::lWXR, 4, r.airports[2].shown());
        panes.setPaneVisible(DecodePane::fWXR, true);
        break;
    }
    // The info pane gets the last free line that followed a decoded line.
    if (r.hasInfo) {
        panes.setPaneText(PaneText::fINF, r.infoLine);
        panes.setPaneVisible(DecodePane::fINF, true);
    }
}

void hideAllPanes(DecodeView& panes) {
    // Every DecodePane value is listed, so each pane starts hidden before a shown message is
    // decoded.
    for (const DecodePane pane :
         {DecodePane::fPXX, DecodePane::fETA, DecodePane::fREL, DecodePane::fMTR, DecodePane::fWXR,
          DecodePane::fINF, DecodePane::fPQS, DecodePane::fPB9, DecodePane::fMSG}) {
        panes.setPaneVisible(pane, false);
    }
}

// One decoder's three steps behind the design's entry points.
template <typename Record> bool present(DecoderContext& context, const Record& record, bool Show) {
    // Unlike decodeLabelContent, this neither hides the panes nor empties DecodedText; it only
    // appends. It always reports handled for an ATIS or squitter record.
    if (!isHandled(LabelRecord{record})) {
        return false;
    }
    appendSummary(context.DecodedText, record);
    if (Show) {
        showPanes(context.panes, record);
    }
    return true;
}

} // namespace

bool AirportField::shown() const {
    // A present field shows when its code has a non-blank character or the lookup found an
    // airport; a present field of blanks with no match does not show.
    return present && (!stripBlanks(code).empty() || airport.has_value());
}

AtisRecord extractAtis(const ReferenceTables& tables, std::string_view Data) {
    // Content: one character, the airport code, "." and the rest; the code runs from the second
    // character to the first ".", when that "." stands third or later.
    const auto dot = Data.find('.');
    // "ALFPG.X" has its dot at index 5 and gives "LFPG". With no dot, or a dot at index 0 or 1,
    // the whole content is taken as the code.
    const std::string_view code =
        (dot != std::string_view::npos && dot >= 2) ? Data.substr(1, dot - 1) : Data;
    return AtisRecord{airportField(tables, code)};
}

SquitterRecord extractSquitter(const ReferenceTables& tables, std::string_view Data) {
    // Fixed columns (0-based here): 0-3 mode, 4-6 and 7-10 station and airport code, 11-16
    // latitude, 17-22 longitude, 24-29 frequency in kHz (MHz with three decimals) when present.
    SquitterRecord r;
    r.mode = piece(Data, 0, 4);
    r.station = piece(Data, 4, 3);
    r.airport = airportField(tables, piece(Data, 7, 4));
    r.latitude = piece(Data, 11, 6);
    r.longitude = piece(Data, 17, 6);
    // A size above 26 means all three MHz characters at 24-26 are there; the kHz piece starting at
    // 27 may be cut short.
    if (Data.size() > 26) {
        r.hasFrequency = true;
        r.frequencyMhz = piece(Data, 24, 3);
        r.frequencyKhz = piece(Data, 27, 3);
    }
    return r;
}

TaggedLinesRecord extractTaggedLines(const ReferenceTables& tables, std::string_view Label,
                                     std::string_view Data) {
    TaggedLineReader reader(tables, Label);
    return reader.read(Data);
}

LabelRecord extractLabelContent(const ReferenceTables& tables, std::string_view Label,
                                std::string_view Data) {
    // Labels are compared exactly, and "B9" and "SQ" are tested before the tagged list.
    if (Label == "B9") {
        return extractAtis(tables, Data);
    }
    if (Label == "SQ") {
        return extractSquitter(tables, Data);
    }
    if (isTaggedLabel(Label)) {
        return extractTaggedLines(tables, Label, Data);
    }
    return std::monostate{};
}

bool isHandled(const LabelRecord& record) {
    if (std::holds_alternative<std::monostate>(record)) {
        return false;
    }
    // A tagged record counts only when a tagged line was decoded, while an ATIS or squitter record
    // always counts, even with empty fields.
    if (const auto* tagged = std::get_if<TaggedLinesRecord>(&record)) {
        return tagged->handled;
    }
    return true;
}

namespace {
// Runs `step` on the record's content when a decoder handled it; nothing for a label without one.
template <typename Step>
void forHandledRecord(const LabelRecord& record, Step&& step) {
    if (!isHandled(record)) {
        return;
    }
    std::visit(
        [&step](const auto& r) {
            // There is no appendSummary or showPanes for monostate, so that branch must be
            // discarded at compile time; isHandled has already excluded it.
            if constexpr (!std::is_same_v<std::decay_t<decltype(r)>, std::monostate>) {
                step(r);
            }
        },
        record);
}
} // namespace

void appendLabelSummary(std::string& out, const LabelRecord& record) {
    forHandledRecord(record, [&out](const auto& r) { appendSummary(out, r); });
}

void showLabelPanes(DecodeView& panes, const LabelRecord& record) {
    forHandledRecord(record, [&panes](const auto& r) { showPanes(panes, r); });
}

void DecodeLabelContent(DecoderContext& context, std::string_view Label, std::string_view Data, bool Show) {
    // Runs the same steps and discards Handled.
    decodeLabelContent(context, Label, Data, Show);
}

bool decodeLabelContent(DecoderContext& context, std::string_view Label, std::string_view Data, bool Show,
                        LabelRecord* extracted) {
    // Panes are hidden before anything is extracted, so a shown message starts with all panes
    // hidden and each decoder shows only its own.
    if (Show) {
        hideAllPanes(context.panes);
    }
    context.DecodedText.clear();
    const LabelRecord record = extractLabelContent(context.tables, Label, Data);
    const bool handled = isHandled(record);
    if (handled) {
        appendLabelSummary(context.DecodedText, record);
        if (Show) {
            showLabelPanes(context.panes, record);
        }
    }
    // The raw content goes to fMSG only for a shown message that no decoder handled, and only when
    // there is content. A tagged label whose lines decoded nothing therefore shows raw.
    if (Show && !handled && !Data.empty()) {
        context.panes.setPaneText(PaneText::fMSG, Data);
        context.panes.setPaneVisible(DecodePane::fMSG, true);
    }
    if (extracted != nullptr) {
        *extracted = record;
    }
    return handled;
}

bool DecodeAtis(DecoderContext& context, std::string_view /*Label*/, std::string_view Data, bool Show) {
    // The label is ignored; the ATIS record is extracted and handed to present.
    return present(context, extractAtis(context.tables, Data), Show);
}

bool DecodeSquitter(DecoderContext& context, std::string_view /*Label*/, std::string_view Data, bool Show) {
    return present(context, extractSquitter(context.tables, Data), Show);
}

bool DecodeTaggedLines(DecoderContext& context, std::string_view Label, std::string_view Data, bool Show) {
    return present(context, extractTaggedLines(context.tables, Label, Data), Show);
}

} // namespace acars
