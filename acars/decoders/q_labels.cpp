// The "Q" labels: out/off/on/in reports in four-character columns.
//
//   QR  LIMCEPMO1009   origin LIMC, destination EPMO, on 10:09
//
// The letters of each layout say which value stands in column 0, 4, 8: S origin, D destination,
// O out, F off, N on, I in.

#include "acars/decoders/decoder_families.h"
#include "acars/decoders/field_readers.h"

#include <array>

namespace acars::decoders {

namespace {

// One row per Q label: label is the label's second character, and each letter of columns names the
// value in one four-character column of the body. A row's column count therefore sets the shortest
// body it accepts, and kind and title go to the record.
struct QLayout {
    char label;
    std::string_view columns;
    DecodedKind kind;
    std::string_view title;
};

// The rows are searched in order, and the first row whose label matches is used. 'G' is the only
// row with two times: it fills both outTime and inTime under the in gate kind.
constexpr std::array<QLayout, 12> kQLayouts{{
    {'A', "SO", DecodedKind::OutReport, "Out of gate report"},
    {'B', "SF", DecodedKind::OffReport, "Takeoff report"},
    {'C', "SN", DecodedKind::OnReport, "Landing report"},
    {'D', "SI", DecodedKind::InReport, "In gate report"},
    {'E', "SOD", DecodedKind::OutReport, "Out of gate report"},
    {'F', "SFD", DecodedKind::OffReport, "Takeoff report"},
    {'G', "SOI", DecodedKind::InReport, "Out and in report"},
    {'K', "SND", DecodedKind::OnReport, "Landing report"},
    {'P', "SDO", DecodedKind::OutReport, "Out of gate report"},
    {'Q', "SDF", DecodedKind::OffReport, "Takeoff report"},
    {'R', "SDN", DecodedKind::OnReport, "Landing report"},
    {'S', "SDI", DecodedKind::InReport, "In gate report"},
}};

} // namespace

bool decodeQLabel(const DecodeInput& input, DecodedRecord& record) {
    const char second = input.label[1];
    const std::string_view data = input.body;
    for (const QLayout& layout : kQLayouts) {
        if (layout.label != second) {
            continue;
        }
        // The body must hold every column: "SDN" needs 12 characters, which "LIMCEPMO1009" fills
        // exactly. Any text after the last column is not read.
        if (data.size() < layout.columns.size() * 4) {
            return false;
        }
        // The record is started before any column is checked. A false return from the loop can
        // leave it with kind, title, messageType and earlier fields already set.
        start(record, layout.kind, layout.title);
        record.messageType = std::string("Q") + second;
        for (std::size_t i = 0; i < layout.columns.size(); ++i) {
            const std::string_view column = data.substr(i * 4, 4);
            const char what = layout.columns[i];
            // Any airport column that is not an ICAO code, or any time column that timeOfDay
            // rejects, rejects the whole message.
            if (what == 'S' || what == 'D') {
                if (!isIcao(column)) {
                    return false;
                }
                (what == 'S' ? record.origin : record.destination) = airportRef(input.tables, column);
                continue;
            }
            const auto time = timeOfDay(column);
            if (!time) {
                return false;
            }
            // Every letter other than O, F and N lands in inTime; in the table that is only 'I'.
            switch (what) {
            case 'O':
                record.outTime = time;
                break;
            case 'F':
                record.offTime = time;
                break;
            case 'N':
                record.onTime = time;
                break;
            default:
                record.inTime = time;
                break;
            }
        }
        return true;
    }
    // No row has this second character, for example "QT".
    return false;
}

} // namespace acars::decoders
