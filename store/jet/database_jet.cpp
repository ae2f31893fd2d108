/*
 * Jet back end of the store. Creation goes through JetCatalog, while every other request opens its
 * own JetConnection on the named file with the lock wait given at construction, and releases it
 * when the request returns. Reference tables are written with bulk inserts and read back by
 * position into the in-memory tables. Message queries filter Planes with predicates that compare
 * Address and Date by Jet's general text sort key. Most methods clear m_lastError first and store
 * any exception text there. CreateFile, CreateTables and LoadTables also raise StoreError, and
 * InsertMessage and HoldsMessage return their outcome.
 */
#include "store/jet/database_jet.h"

#include "store/jet/engine/general_sort.h"
#include "store/jet/engine/jet_engine.h"
#include "store/jet/store_tables.h"
#include "store/reference/reference_data.h"

#include <charconv>
#include <unordered_map>

namespace store {

namespace {

using jet::JetConnection;
using jet::Recordset;
using jet::Value;
using jet::ValueRow;

// A loaded table's RecordCount minus one is a 16-bit signed integer.
constexpr std::size_t kMaxLoadedRows = 32768;

// The Planes columns in the order of PlaneRow's nine texts. They are used both to insert a message
// and to compare a stored row with one in HoldsMessage.
const std::vector<std::string> kPlanesColumns{"Date",  "Hour", "Mode", "Address", "Flight",
                                              "Label", "Bloc", "MSN",  "Data"};

// A field converted to text; a null field cannot be, and ends the load.
std::string fieldText(const ValueRow& row, std::size_t position) {
    // A row shorter than the position asked for is reported as Corrupt. LoadTables turns that into
    // a StoreError that names the file.
    if (position >= row.size()) {
        throw jet::JetError(jet::JetErrorKind::Corrupt, "record without field " + std::to_string(position));
    }
    const Value& v = row[position];
    if (const auto* text = std::get_if<std::string>(&v)) {
        return *text;
    }
    // An integer field is taken as its decimal text, so 42 gives "42".
    if (const auto* number = std::get_if<std::int64_t>(&v)) {
        return std::to_string(*number);
    }
    // A null or any other kind of value is also Corrupt, and it ends the load rather than yielding
    // an empty text.
    throw jet::JetError(jet::JetErrorKind::Corrupt, "field " + std::to_string(position) + " is not text");
}

const Recordset& checkedCount(const Recordset& rs) {
    // More than 32768 rows is refused, not reported as corrupt, so LoadTables falls back to the
    // built-in tables without raising StoreError.
    if (rs.rows.size() > kMaxLoadedRows) {
        throw jet::JetError(jet::JetErrorKind::Refused, "table too long for the in-memory tables");
    }
    return rs;
}

// The country ID as the provider would convert the decimal text of the insert: an integer or a
// failing statement.
std::optional<std::int64_t> toInteger(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    // The whole text must be a base-10 integer with an optional leading minus that fits in 32
    // bits. "12" gives 12, while "12a", " 12", an empty text and "3000000000" give nothing.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr != end || value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return value;
}

// The engine's texts do not always name the file; a report must.
std::string withFileName(const std::string& fileName, const std::string& action, const std::string& what) {
    if (what.rfind(fileName, 0) == 0) {
        return what;
    }
    return fileName + ": " + action + ": " + what;
}

// Whether `text` equals the text of `key` as Jet compares text; the few distinct texts of a table
// (aircraft, days) are compared once each.
bool sameText(std::unordered_map<std::string, bool>& known, const std::string& text, const jet::Bytes& key) {
    // Each distinct text is keyed once and then answered from the map, which matters when a table
    // repeats a few addresses and days over many rows.
    const auto it = known.find(text);
    if (it != known.end()) {
        return it->second;
    }
    // Equality is judged on the general sort keys, so two texts with different bytes but the same
    // key count as equal, as Jet's own comparison treats them.
    const bool same = jet::generalTextKey(text) == key;
    known.emplace(text, same);
    return same;
}

std::size_t fieldIndex(const Recordset& rs, const std::string& name) {
    // Columns are found by name in each result rather than at fixed positions, and a missing
    // column is reported as Corrupt.
    for (std::size_t i = 0; i < rs.fields.size(); ++i) {
        if (rs.fields[i] == name) {
            return i;
        }
    }
    throw jet::JetError(jet::JetErrorKind::Corrupt, "Planes has no column " + name);
}

} // namespace

void DatabaseJet::CreateFile(const std::string& fileName) {
    try {
        jet::JetCatalog::create(fileName);
    } catch (const jet::JetError& e) {
        // The engine's text is passed on unchanged and reaches DBOpen's caller through the open
        // sequence.
        throw StoreError(e.what());
    }
}

void DatabaseJet::CreateTables(const std::string& fileName) {
    try {
        jet::JetCatalog::appendTables(fileName, jetStoreTables());
    } catch (const jet::JetError& e) {
        throw StoreError(e.what());
    }
}

void DatabaseJet::InitTables(const std::string& fileName, const acars::ReferenceTables& tables) {
    m_lastError.clear();
    // An error ends the fill and is kept only in m_lastError. Nothing is thrown back to the open
    // sequence, and inserts that already ran stay in the file.
    try {
        JetConnection db(fileName, JetConnection::Access::Write, m_lockWait);
        std::vector<ValueRow> rows;
        for (const acars::LabelRow& r : tables.labels) {
            // Rows with an empty key are skipped. The same holds for codes, countries and airports
            // below.
            if (!r.label.empty()) {
                rows.push_back({r.label, r.smi, r.description});
            }
        }
        db.insert("Labels", {"Label", "SMI", "Descr"}, rows);

        rows.clear();
        for (const acars::CodeRow& r : tables.codes) {
            if (!r.code.empty()) {
                rows.push_back({r.code, r.description});
            }
        }
        db.insert("Codes", {"Code", "Descr"}, rows);

        rows.clear();
        for (std::size_t i = 0; i < tables.countries.size(); ++i) {
            if (!tables.countries[i].empty()) {
                // A country's ID is its index in tables.countries, so an empty entry leaves that
                // ID without a row.
                rows.push_back({static_cast<std::int64_t>(i), tables.countries[i]});
            }
        }
        db.insert("Countries", {"ID", "Country"}, rows);

        rows.clear();
        for (const acars::AirportRow& r : tables.airports) {
            if (r.icao.empty()) {
                continue;
            }
            // The airport's country ID is held as text and must convert as toInteger allows. An
            // airport whose ID does not convert is not written.
            const std::optional<std::int64_t> id = toInteger(r.countryId);
            if (!id) {
                continue; // the provider refuses text that is no number for an integer column
            }
            rows.push_back({r.icao, *id, r.name});
        }
        db.insert("Airports", {"Airport", "ID", "Descr"}, rows);
    } catch (const std::exception& e) {
        m_lastError = e.what();
    }
}

void DatabaseJet::LoadTables(const std::string& fileName, acars::ReferenceTables& tables) {
    m_lastError.clear();
    try {
        {
            // Messages go to Planes: a file that could not take them is reported now.
            jet::JetFile file(fileName, jet::OpenMode::Read, m_lockWait);
            // Reading the Planes table's definition and checking it lies within the file fails
            // early for a file that could not take messages. The JetFile closes at the brace,
            // before the connection opens.
            file.checkWithinFile(file.readTable(file.findTable("Planes")));
        }
        JetConnection db(fileName, JetConnection::Access::Read, m_lockWait);
        const Recordset labels = db.selectAll("Labels");
        // An empty Labels table, like an empty Codes or Countries table below, means the file
        // holds no reference data. The built-in tables are used instead and nothing is reported.
        if (checkedCount(labels).rows.empty()) {
            FillReferenceTables(tables);
            return;
        }
        acars::LabelTable labelTable;
        for (const ValueRow& row : labels.rows) {
            // Fields are taken by position, not by name, so the table's column order is relied on.
            // Each row's third member is left empty.
            labelTable.push_back(acars::LabelRow{fieldText(row, 1), fieldText(row, 3), {}});
        }
        const Recordset codes = db.selectAll("Codes");
        if (checkedCount(codes).rows.empty()) {
            FillReferenceTables(tables);
            return;
        }
        acars::CodeTable codeTable;
        for (const ValueRow& row : codes.rows) {
            codeTable.push_back(acars::CodeRow{fieldText(row, 1), fieldText(row, 2)});
        }
        const Recordset countries = db.selectAll("Countries");
        if (checkedCount(countries).rows.empty()) {
            FillReferenceTables(tables);
            return;
        }
        // The table has as many slots as rows, and each row's ID must index one of them. Three
        // rows with IDs 0, 1 and 2 fill every slot, while an ID of 3 is refused and the built-in
        // tables are used.
        acars::CountryTable countryTable(countries.rows.size());
        for (const ValueRow& row : countries.rows) {
            const auto* id = row.size() > 1 ? std::get_if<std::int64_t>(&row[1]) : nullptr;
            if (id == nullptr || *id < 0 || static_cast<std::size_t>(*id) >= countryTable.size()) {
                throw jet::JetError(jet::JetErrorKind::Refused, "country ID outside the table");
            }
            countryTable[static_cast<std::size_t>(*id)] = fieldText(row, 2);
        }
        // The caller's tables are replaced only after all three were read, so a failure part way
        // through never leaves some loaded tables in place.
        tables.labels = std::move(labelTable);
        tables.codes = std::move(codeTable);
        tables.countries = std::move(countryTable);
    } catch (const jet::JetError& e) {
        m_lastError = e.what();
        // The built-in data is filled in before the decision to throw, so the caller has usable
        // tables either way.
        FillReferenceTables(tables);
        // A file that is not a sound store of ours is reported, so that the program runs on
        // without it instead of writing into it; a value the tables refuse is not damage.
        if (e.kind() != jet::JetErrorKind::Refused) {
            throw StoreError(withFileName(fileName, "loading the tables", e.what()));
        }
    } catch (const std::exception& e) {
        // Any other exception falls back to the built-in tables without a report to the caller.
        m_lastError = e.what();
        FillReferenceTables(tables);
    }
}

std::optional<std::string> DatabaseJet::InsertMessage(const std::string& fileName, const PlaneRow& row) {
    m_lastError.clear();
    try {
        JetConnection db(fileName, JetConnection::Access::Write, m_lockWait);
        // Built in place: the initializer list of a braced row would copy each value once more.
        std::vector<ValueRow> rows(1);
        for (const std::string_view value :
             {std::string_view(row.date), std::string_view(row.hour), std::string_view(row.mode),
              std::string_view(row.address), std::string_view(row.flight), std::string_view(row.label),
              std::string_view(row.bloc), std::string_view(row.msn), row.data.view()}) {
            // The memo text goes in as one more string, the same as the eight short columns.
            rows.front().emplace_back(std::string(value));
        }
        const auto stored = db.insert("Planes", kPlanesColumns, std::move(rows));
        // No entry, or a false first entry, means the engine declined the row without throwing,
        // and it is reported like any error.
        if (stored.empty() || !stored.front()) {
            m_lastError = "the message was refused";
        }
    } catch (const std::exception& e) {
        m_lastError = e.what();
    }
    if (m_lastError.empty()) {
        return std::nullopt;
    }
    // Both a thrown error and a declined row come back as text that names the file and the action.
    return withFileName(fileName, "storing a message", m_lastError);
}

std::string DatabaseJet::ReadHistory(const std::string& fileName, const std::string& address,
                                     const std::string& today) {
    m_lastError.clear();
    std::string history;
    try {
        JetConnection db(fileName, JetConnection::Access::Read, m_lockWait);
        // Keys are computed once for the wanted address and day, and each row's texts are keyed at
        // most once per distinct value through the two caches.
        const jet::Bytes addressKey = jet::generalTextKey(address);
        const jet::Bytes todayKey = jet::generalTextKey(today);
        std::optional<std::size_t> addr;
        std::optional<std::size_t> date;
        std::unordered_map<std::string, bool> addressMatches;
        std::unordered_map<std::string, bool> dateMatches;
        // Address first (the rarer match), then the date; memos are read for the rows picked only.
        const jet::Selection picked =
            db.selectWhere("Planes", {"Address", "Date"}, [&](const Recordset& shape, const ValueRow& row) {
            // Column positions are taken from the shape on the first call and reused for every
            // later row.
            if (!addr || !date) {
                const std::size_t a = fieldIndex(shape, "Address");
                date = fieldIndex(shape, "Date");
                addr = a;
            }
            // A row too short for either column fails the test rather than being read past its
            // end.
            if (row.size() <= std::max(*addr, *date)) {
                return false;
            }
            const auto* a = std::get_if<std::string>(&row[*addr]);
            const auto* d = std::get_if<std::string>(&row[*date]);
            return a != nullptr && d != nullptr && sameText(addressMatches, *a, addressKey) &&
                   sameText(dateMatches, *d, todayKey);
        });
        const Recordset& planes = picked.records;
        const std::size_t hour = fieldIndex(planes, "Hour");
        const std::size_t flight = fieldIndex(planes, "Flight");
        const std::size_t data = fieldIndex(planes, "Data");
        for (const ValueRow& row : planes.rows) {
            const std::string text = jet::textOf(row[data]);
            // Rows with empty text are left out of the history.
            if (text.empty()) {
                continue;
            }
            // The Date value is a string, since the predicate passed only rows whose Date was
            // text. The remaining fields go through textOf.
            history += std::get<std::string>(row[*date]) + " " + jet::textOf(row[hour]) + ": " +
                       jet::textOf(row[flight]) + "\r\n" + text + "--\r\n";
        }
        // Damaged pages and unreadable rows were skipped by the selection. The history built from
        // the remaining rows is still returned, and the counts go only to m_lastError.
        if (picked.damagedPages != 0 || picked.unreadableRows != 0) {
            m_lastError = withFileName(fileName, "reading a history",
                                       std::to_string(picked.damagedPages) + " damaged page(s) and " +
                                           std::to_string(picked.unreadableRows) +
                                           " unreadable message(s) skipped, the first: " + picked.firstProblem);
        }
    } catch (const std::exception& e) {
        m_lastError = e.what();
    }
    return history;
}

std::optional<std::vector<PlaneRow>> DatabaseJet::ReadHistoryRows(const std::string& fileName,
                                                                  const std::string& address,
                                                                  const std::string& today) {
    m_lastError.clear();
    std::vector<PlaneRow> rows;
    try {
        JetConnection db(fileName, JetConnection::Access::Read, m_lockWait);
        // All of Planes is read, memos included, and filtered in this loop. Without the caches
        // used by ReadHistory, every row's address and date are keyed anew.
        const Recordset planes = db.selectAllUnchecked("Planes");
        const std::size_t date = fieldIndex(planes, "Date");
        const std::size_t hour = fieldIndex(planes, "Hour");
        const std::size_t addr = fieldIndex(planes, "Address");
        const std::size_t flight = fieldIndex(planes, "Flight");
        const std::size_t label = fieldIndex(planes, "Label");
        const std::size_t data = fieldIndex(planes, "Data");
        const jet::Bytes addressKey = jet::generalTextKey(address);
        const jet::Bytes todayKey = jet::generalTextKey(today);
        for (const ValueRow& row : planes.rows) {
            const auto* a = std::get_if<std::string>(&row[addr]);
            const auto* d = std::get_if<std::string>(&row[date]);
            if (a == nullptr || d == nullptr || jet::generalTextKey(*a) != addressKey ||
                jet::generalTextKey(*d) != todayKey) {
                continue;
            }
            PlaneRow picked;
            picked.data = jet::textOf(row[data]);
            if (picked.data.empty()) {
                // Rows with empty text are skipped, as in ReadHistory, and their other fields are
                // never read.
                continue;
            }
            picked.date = *d;
            picked.hour = jet::textOf(row[hour]);
            picked.flight = jet::textOf(row[flight]);
            picked.label = jet::textOf(row[label]);
            picked.address = *a;
            rows.push_back(std::move(picked));
        }
    } catch (const std::exception& e) {
        m_lastError = e.what();
    }
    // On an error, the rows gathered so far are still returned, not nullopt, and only m_lastError
    // records the failure.
    return rows;
}

void DatabaseJet::DeleteAircraft(const std::string& fileName, const std::string& address) {
    m_lastError.clear();
    try {
        JetConnection db(fileName, JetConnection::Access::Write, m_lockWait);
        const jet::Bytes addressKey = jet::generalTextKey(address);
        std::unordered_map<std::string, bool> addressMatches;
        std::optional<std::size_t> addr;
        // Only Address is read for the test, and a row whose Address is not text is kept.
        db.deleteWhere("Planes", {"Address"}, [&](const Recordset& shape, const ValueRow& row) {
            if (!addr) {
                addr = fieldIndex(shape, "Address");
            }
            const auto* a = *addr < row.size() ? std::get_if<std::string>(&row[*addr]) : nullptr;
            return a != nullptr && sameText(addressMatches, *a, addressKey);
        });
    } catch (const std::exception& e) {
        m_lastError = e.what();
    }
}

std::optional<bool> DatabaseJet::HoldsMessage(const std::string& fileName, const PlaneRow& row) {
    m_lastError.clear();
    try {
        JetConnection db(fileName, JetConnection::Access::Read, m_lockWait);
        // Date, hour (to the millisecond) and address pick the candidates; the memo is read for
        // those only.
        const std::vector<std::string> judgedBy{"Date", "Hour", "Address"};
        std::optional<std::array<std::size_t, 3>> judged;
        const jet::Selection picked =
            db.selectWhere("Planes", judgedBy, [&](const Recordset& shape, const ValueRow& values) {
                // Positions are found from the first row's shape, and a missing column throws, so
                // the answer becomes nullopt.
                if (!judged) {
                    judged = {fieldIndex(shape, "Date"), fieldIndex(shape, "Hour"),
                              fieldIndex(shape, "Address")};
                }
                const std::array<const std::string*, 3> wanted{&row.date, &row.hour, &row.address};
                for (std::size_t i = 0; i < judged->size(); ++i) {
                    const std::size_t at = (*judged)[i];
                    // The preselection compares exact text through textOf, not sort keys, so a row
                    // equal only under Jet's collation is not a candidate.
                    if (at >= values.size() || jet::textOf(values[at]) != *wanted[i]) {
                        return false;
                    }
                }
                return true;
            });
        const Recordset& planes = picked.records;
        std::vector<std::size_t> columns;
        // Every one of the nine columns must appear in the candidates' result, or the lookup
        // throws and the answer is nullopt.
        for (const std::string& name : kPlanesColumns) {
            columns.push_back(fieldIndex(planes, name));
        }
        const std::array<std::string_view, 9> wanted{row.date,  row.hour, row.mode, row.address, row.flight,
                                                     row.label, row.bloc, row.msn,  row.data};
        for (const ValueRow& values : planes.rows) {
            bool same = true;
            for (std::size_t i = 0; i < columns.size() && same; ++i) {
                // All nine texts must be byte-equal, and the first difference ends the inner loop
                // through `same`.
                same = columns[i] < values.size() && jet::textOf(values[columns[i]]) == wanted[i];
            }
            if (same) {
                return true;
            }
        }
        // false means no candidate matched in all nine texts, as distinct from nullopt when the
        // file could not be read.
        return false;
    } catch (const std::exception& e) {
        m_lastError = e.what();
        return std::nullopt;
    }
}

} // namespace store
