#pragma once
// The seven operations every message store back end offers to the store front end. Each operation
// takes the full store file name (base name plus the back end's extension), opens the file,
// does its work and releases the file again: no back end keeps a store open between calls.
//
// Texts are the card's 8-bit text, one byte per character (Latin-1); a back end converts them to
// its file's own encoding and back.
//
// Only CreateFile may make a file: every other operation opens an existing file and treats a
// missing one as a failure, so a store removed while the program runs is not silently re-created.
// Back ends are stateless; the front end makes one per request (store/backend_choice.h).

#include "acars/reference_tables.h"
#include "acars/shared_text.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace store {

// One row of the Planes table: the nine texts of one accepted message, in column order.
struct PlaneRow {
    std::string date; // yymmdd, UTC
    std::string hour; // hhmmss.mmm, UTC
    std::string mode;
    std::string address; // as received, without the padding dots
    std::string flight;
    std::string label;
    std::string bloc;
    std::string msn;
    acars::SharedText data; // shares the message's content: a row in a queue holds no copy of it
};

// Raised by the operations that pass their failures to the caller of the open sequence. The text
// names the file and the reason, ready for a message box.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StoreBackend {
public:
    virtual ~StoreBackend() = default;

    virtual void CreateFile(const std::string& fileName) = 0;
    virtual void CreateTables(const std::string& fileName) = 0;
    // Writes the four reference tables, one statement per row, skipping rows with an empty key.
    virtual void InitTables(const std::string& fileName, const acars::ReferenceTables& tables) = 0;
    // Replaces the label, code and country tables with the stored ones, or all four with the
    // built-in tables (store::FillReferenceTables) when one of the three stored tables is empty.
    virtual void LoadTables(const std::string& fileName, acars::ReferenceTables& tables) = 0;
    // Never throws: a message that cannot be stored is dropped, and the reason (file and cause) is
    // returned; nothing when the row was stored.
    virtual std::optional<std::string> InsertMessage(const std::string& fileName, const PlaneRow& row) = 0;
    // History of one aircraft for the given day (yymmdd); empty when there is none or on failure.
    virtual std::string ReadHistory(const std::string& fileName, const std::string& address,
                                    const std::string& today) = 0;
    // The rows behind ReadHistory (date, hour, flight, label and data filled; rows without text
    // left out), for a history that shows more than the stored text. nullopt from a back end that
    // cannot list them; the rows read before a failure otherwise.
    virtual std::optional<std::vector<PlaneRow>>
    ReadHistoryRows(const std::string& fileName, const std::string& address, const std::string& today) {
        static_cast<void>(fileName);
        static_cast<void>(address);
        static_cast<void>(today);
        return std::nullopt;
    }
    // Never reports a failure.
    virtual void DeleteAircraft(const std::string& fileName, const std::string& address) = 0;
    // Whether the table holds a row equal to `row` in all nine texts: what a message that may or
    // may not have been stored when the station was killed is checked against. nullopt when the
    // store cannot be read (or the back end cannot tell).
    virtual std::optional<bool> HoldsMessage(const std::string& fileName, const PlaneRow& row) {
        static_cast<void>(fileName);
        static_cast<void>(row);
        return std::nullopt;
    }
};

} // namespace store
