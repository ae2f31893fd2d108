/*
 * Builds the history window's text for one aircraft. Without ExtendedDecoding, or when the store
 * returns no rows object, it falls back to the store's own text. Otherwise each row is written as
 * date, blank, time, ": ", flight and CR LF, then its content, then "--" and CR LF.
 */
#include "station/history.h"

#include "acars/extended_decoding.h"
#include "acars/label_decoders.h"
#include "acars/message_processor.h"
#include "store/database.h"

namespace station {

std::string historyText(const acars::ReferenceTables& tables, std::int32_t DBType, const std::string& DBName,
                        const std::string& address, bool ExtendedDecoding,
                        std::chrono::system_clock::time_point now) {
    if (!ExtendedDecoding) {
        return store::DBHistory(DBType, DBName, address, now);
    }
    const std::optional<std::vector<store::PlaneRow>> rows =
        store::DBHistoryRows(DBType, DBName, address, now);
    if (!rows) {
        return store::DBHistory(DBType, DBName, address, now);
    }
    std::string history;
    // One message is reused for every row, and only Label and Data are set on it, so its other
    // fields keep their default values throughout.
    acars::AcarsMessage message;
    for (const store::PlaneRow& row : *rows) {
        history += row.date;
        history += ' ';
        history += row.hour;
        history += ": ";
        history += row.flight;
        history += "\r\n";
        // Stored rows are decoded again as the message core decoded them on arrival: the second
        // stage only where the label decoders recognise nothing.
        message.Label = row.label;
        message.Data = row.data;
        // handled is true when the label decoders recognise the row's content; DecodeAfterDesign
        // gets this so it can decode only what they left.
        const bool handled = acars::isHandled(acars::extractLabelContent(tables, row.label, row.data));
        if (const auto extended = acars::DecodeAfterDesign(tables, message, handled, true)) {
            // The summary goes above the content, and the content itself is still written
            // unchanged.
            acars::appendSummaryAboveContent(history, acars::FormatDecodedSummary(*extended), row.data);
        } else {
            history += row.data;
        }
        history += "--\r\n";
    }
    return history;
}

} // namespace station
