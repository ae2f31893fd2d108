#include "store/sqlite/database_sql.h"

#include "store/reference/reference_data.h"
#include "store/sqlite/sqlite_connection.h"
#include "store/sqlite/text_encoding.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace store {

using sqlite::Connection;
using sqlite::latin1ToUtf8;
using sqlite::OpenMode;
using sqlite::Statement;
using sqlite::utf8ToLatin1;

namespace {

// The five tables, created in this order. Names and types are the store's file format.
constexpr std::array<std::string_view, 5> kCreateStatements = {
    "Create Table Labels(Label TEXT PRIMARY KEY, SMI TEXT, Descr TEXT NOT NULL);",
    "Create Table Codes(Code TEXT PRIMARY KEY, Descr TEXT NOT NULL);",
    "Create Table Countries(ID INTEGER PRIMARY KEY, Country TEXT NOT NULL);",
    "Create Table Airports(Airport TEXT PRIMARY KEY, ID INTEGER NOT NULL,Descr TEXT NOT NULL);",
    "Create Table Planes(Date TEXT,Hour TEXT,Mode TEXT,Address TEXT,Flight TEXT,Label TEXT,Bloc TEXT,"
    "Msn TEXT,Data TEXT);",
};

constexpr std::string_view kInsertPlane =
    "INSERT INTO Planes (Date, Hour, Mode, Address, Flight, Label, Bloc, "
    "Msn, Data) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);";
constexpr std::string_view kSelectHistory =
    "SELECT Date, Hour, Flight, Data FROM Planes WHERE Address = ? AND Date = ?;";
constexpr std::string_view kSelectHistoryRows =
    "SELECT Date, Hour, Flight, Label, Data FROM Planes WHERE Address = ? AND Date = ?;";
constexpr std::string_view kDeletePlane = "DELETE FROM Planes WHERE Address = ?;";
constexpr std::string_view kSelectSamePlane =
    "SELECT 1 FROM Planes WHERE Date = ? AND Hour = ? AND Mode = ? AND Address = ? AND Flight = ? "
    "AND Label = ? AND Bloc = ? AND Msn = ? AND Data = ? LIMIT 1;";

std::array<std::string_view, 9> planeValues(const PlaneRow& row) {
    return {row.date, row.hour, row.mode, row.address, row.flight, row.label, row.bloc, row.msn, row.data};
}

// Writes one reference table, one insert statement per row, each committed by itself (no
// enclosing transaction). rowAt(i) gives the row's texts in column order; a row whose text in
// keyColumn is empty is not written. Any failing row ends the filling.
template <std::size_t N, typename RowAt>
void insertRows(Connection& db, const std::string& table, const std::string& columns, std::size_t rowCount,
                std::size_t keyColumn, RowAt rowAt) {
    std::string sql = "INSERT INTO " + table + " (" + columns + ") VALUES (?";
    for (std::size_t i = 1; i < N; ++i) {
        sql += ", ?";
    }
    sql += ");";
    Statement insert(db, sql, "filling table " + table);
    for (std::size_t i = 0; i < rowCount; ++i) {
        const std::array<std::string, N> values = rowAt(i);
        if (values[keyColumn].empty()) {
            continue;
        }
        for (std::size_t column = 0; column < N; ++column) {
            insert.bindText(static_cast<int>(column + 1), latin1ToUtf8(values[column]));
        }
        insert.step();
        insert.reset();
    }
}

// Reads every row of one reference table with "SELECT * FROM <table>;" (columns by position),
// handing each to takeRow. The row count must fit the tables' 16-bit row numbers.
template <typename TakeRow> void readTable(Connection& db, const std::string& table, TakeRow takeRow) {
    const std::string action = "reading table " + table;
    Statement select(db, "SELECT * FROM " + table + ";", action);
    std::size_t count = 0;
    while (select.step()) {
        if (count == acars::kMaxTableRows) {
            db.fail(action, "the table holds more than " + std::to_string(acars::kMaxTableRows) + " rows");
        }
        takeRow(select);
        ++count;
    }
}

} // namespace

DatabaseSql::DatabaseSql(std::chrono::milliseconds busyTimeout)
    : m_busyTimeout(LockWait{.limit = busyTimeout}) {}

DatabaseSql::DatabaseSql(const LockWait& lockWait) : m_busyTimeout(lockWait) {}

void DatabaseSql::CreateFile(const std::string& fileName) {
    // Opening with the create flag makes the file; a zero-length file is an empty SQLite
    // database, which is all this step leaves behind.
    Connection db(fileName, OpenMode::CreateNew);
}

void DatabaseSql::CreateTables(const std::string& fileName) {
    Connection db(fileName, OpenMode::ExistingOnly, m_busyTimeout);
    for (std::string_view create : kCreateStatements) {
        db.execute(create, "creating the tables");
    }
}

void DatabaseSql::InitTables(const std::string& fileName, const acars::ReferenceTables& tables) {
    Connection db(fileName, OpenMode::ExistingOnly, m_busyTimeout);
    insertRows<3>(db, "Labels", "Label, SMI, Descr", tables.labels.size(), 0, [&](std::size_t i) {
        const acars::LabelRow& row = tables.labels[i];
        return std::array<std::string, 3>{row.label, row.smi, row.description};
    });
    insertRows<2>(db, "Codes", "Code, Descr", tables.codes.size(), 0, [&](std::size_t i) {
        const acars::CodeRow& row = tables.codes[i];
        return std::array<std::string, 2>{row.code, row.description};
    });
    // The index as decimal text; the INTEGER column stores it as a number. The key is the name.
    insertRows<2>(db, "Countries", "ID, Country", tables.countries.size(), 1, [&](std::size_t i) {
        return std::array<std::string, 2>{std::to_string(i), tables.countries[i]};
    });
    insertRows<3>(db, "Airports", "Airport, ID, Descr", tables.airports.size(), 0, [&](std::size_t i) {
        const acars::AirportRow& row = tables.airports[i];
        return std::array<std::string, 3>{row.icao, row.countryId, row.name};
    });
}

void DatabaseSql::LoadTables(const std::string& fileName, acars::ReferenceTables& tables) {
    Connection db(fileName, OpenMode::ExistingOnly, m_busyTimeout);

    // The stored tables are read into tables of our own and replace the program's only when all
    // three are read: a store that fails half-way leaves the built-in tables in place. SMI is not
    // read back; Airports is never read (the built-in airports stay).
    acars::LabelTable labels;
    readTable(db, "Labels", [&](const Statement& row) {
        labels.push_back({utf8ToLatin1(row.columnText(0)), utf8ToLatin1(row.columnText(2)), {}});
    });
    if (labels.empty()) {
        FillReferenceTables(tables);
        return;
    }

    acars::CodeTable codes;
    readTable(db, "Codes", [&](const Statement& row) {
        codes.push_back({utf8ToLatin1(row.columnText(0)), utf8ToLatin1(row.columnText(1))});
    });
    if (codes.empty()) {
        FillReferenceTables(tables);
        return;
    }

    const std::string countriesAction = "reading table Countries";
    std::vector<std::pair<std::int64_t, std::string>> countryRows;
    readTable(db, "Countries", [&](const Statement& row) {
        if (!row.columnIsInteger(0)) {
            db.fail(countriesAction, "a country ID is not a whole number");
        }
        countryRows.emplace_back(row.columnInt64(0), utf8ToLatin1(row.columnText(1)));
    });
    if (countryRows.empty()) {
        FillReferenceTables(tables);
        return;
    }
    // The table has as many entries as the store has rows; each row names the entry of its ID.
    const auto count = static_cast<std::int64_t>(countryRows.size());
    acars::CountryTable countries(countryRows.size());
    for (auto& [id, name] : countryRows) {
        if (id < 0 || id >= count) {
            db.fail(countriesAction,
                    "country ID " + std::to_string(id) + " lies outside 0 to " + std::to_string(count - 1));
        }
        countries[static_cast<std::size_t>(id)] = std::move(name);
    }

    tables.labels = std::move(labels);
    tables.codes = std::move(codes);
    tables.countries = std::move(countries);
}

std::optional<std::string> DatabaseSql::InsertMessage(const std::string& fileName, const PlaneRow& row) {
    try {
        // The texts in UTF-8 outlive the statement: SQLite reads them in place rather than taking a
        // copy of its own (a message's text may be megabytes). A text all in ASCII is UTF-8
        // already and is bound as it is.
        std::array<std::string, 9> utf8;
        Connection db(fileName, OpenMode::ExistingOnly, m_busyTimeout);
        Statement insert(db, kInsertPlane, "storing a message");
        const std::array<std::string_view, 9> values = planeValues(row);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (acars::isAscii(values[i])) {
                insert.bindTextInPlace(static_cast<int>(i + 1), values[i]);
            } else {
                utf8[i] = latin1ToUtf8(values[i]);
                insert.bindTextInPlace(static_cast<int>(i + 1), utf8[i]);
            }
        }
        insert.step();
    } catch (const StoreError& error) {
        // Missing file, lock held past the busy timeout, file or folder read-only, statement
        // refused: the message is dropped.
        return std::string(error.what());
    }
    return std::nullopt;
}

std::string DatabaseSql::ReadHistory(const std::string& fileName, const std::string& address,
                                     const std::string& today) {
    std::string history;
    try {
        Connection db(fileName, OpenMode::ExistingOnly, m_busyTimeout);
        Statement select(db, kSelectHistory, "reading a history");
        select.bindText(1, latin1ToUtf8(address));
        select.bindText(2, latin1ToUtf8(today));
        // Rows in the order the store returns them; a row without text is left out.
        while (select.step()) {
            const std::string data = select.columnText(3);
            if (data.empty()) {
                continue;
            }
            history += utf8ToLatin1(select.columnText(0));
            history += ' ';
            history += utf8ToLatin1(select.columnText(1));
            history += ": ";
            history += utf8ToLatin1(select.columnText(2));
            history += "\r\n";
            history += utf8ToLatin1(data);
            history += "--\r\n";
        }
    } catch (const StoreError&) {
        // The text built before the failure.
    }
    return history;
}

std::optional<std::vector<PlaneRow>> DatabaseSql::ReadHistoryRows(const std::string& fileName,
                                                                  const std::string& address,
                                                                  const std::string& today) {
    std::vector<PlaneRow> rows;
    try {
        Connection db(fileName, OpenMode::ExistingOnly, m_busyTimeout);
        Statement select(db, kSelectHistoryRows, "reading a history");
        select.bindText(1, latin1ToUtf8(address));
        select.bindText(2, latin1ToUtf8(today));
        while (select.step()) {
            PlaneRow row;
            row.data = utf8ToLatin1(select.columnText(4));
            if (row.data.empty()) {
                continue;
            }
            row.date = utf8ToLatin1(select.columnText(0));
            row.hour = utf8ToLatin1(select.columnText(1));
            row.flight = utf8ToLatin1(select.columnText(2));
            row.label = utf8ToLatin1(select.columnText(3));
            row.address = address;
            rows.push_back(std::move(row));
        }
    } catch (const StoreError&) {
        // The rows read before the failure.
    }
    return rows;
}

void DatabaseSql::DeleteAircraft(const std::string& fileName, const std::string& address) {
    try {
        Connection db(fileName, OpenMode::ExistingOnly, m_busyTimeout);
        Statement remove(db, kDeletePlane, "deleting an aircraft");
        remove.bindText(1, latin1ToUtf8(address));
        remove.step();
    } catch (const StoreError&) {
        // Missing or locked file: nothing is deleted.
    }
}

std::optional<bool> DatabaseSql::HoldsMessage(const std::string& fileName, const PlaneRow& row) {
    try {
        Connection db(fileName, OpenMode::ExistingOnly, m_busyTimeout);
        Statement select(db, kSelectSamePlane, "looking for a message");
        const std::array<std::string_view, 9> values = planeValues(row);
        for (std::size_t i = 0; i < values.size(); ++i) {
            select.bindText(static_cast<int>(i + 1), latin1ToUtf8(values[i]));
        }
        return select.step();
    } catch (const StoreError&) {
        return std::nullopt;
    }
}

} // namespace store
