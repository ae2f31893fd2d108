// Two figures of the Jet back end next to the SQLite back end in the same run:
//
// 1. History read time on a store of 100,000 messages (500 aircraft, a fifth of the texts long
//    enough for long value pages): ReadHistory of one aircraft, median of 20 reads, both kinds.
// 2. File size over a simulated month at a station's realistic rate: every day `perDay` messages
//    through InsertMessage (each opening and releasing the file, as the station does), from the
//    day's aircraft, and at the end of each day DeleteAircraft for every aircraft of the day
//    before. The file size is printed per day; it grows for the first two days and then stays
//    flat, because deleted rows' room (on data and long value pages) is used again.
//
// Usage: jet_month_bench [messages per day] [days] [folder]   (defaults 3000, 30, /dev/shm or /tmp)

#include "bench/bench_stats.h"
#include "store/jet/database_jet.h"
#include "store/jet/engine/jet_engine.h"
#include "store/reference/reference_data.h"
#include "store/sqlite/database_sql.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::seconds;

const std::string kDay = "240301";

std::string address(int aircraft) {
    char text[16];
    std::snprintf(text, sizeof text, "F-%05d", aircraft);
    return text;
}

std::string hour(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "%06d.000", i % 240000);
    return text;
}

// Texts as a station sees them: mostly short, a fifth over 64 characters (a long value page).
std::string text(int i) {
    const std::size_t length = (i % 5 == 0) ? 150 + static_cast<std::size_t>(i % 7) * 60 : 20 + static_cast<std::size_t>(i % 40);
    std::string t(length, 'A');
    for (std::size_t k = 0; k < t.size(); k += 7) {
        t[k] = static_cast<char>('0' + (i + static_cast<int>(k)) % 10);
    }
    return t;
}

void makeStore(store::StoreBackend& backend, const std::string& file) {
    std::filesystem::remove(file);
    backend.CreateFile(file);
    backend.CreateTables(file);
    acars::ReferenceTables tables;
    store::FillReferenceTables(tables);
    backend.InitTables(file, tables);
}

void fillJet(const std::string& file, int messages, int aircraft) {
    store::jet::JetConnection db(file, store::jet::JetConnection::Access::Write);
    std::vector<store::jet::ValueRow> rows;
    for (int i = 0; i < messages; ++i) {
        rows.push_back({kDay, hour(i), std::string("2"), address(i % aircraft), std::string("AF1234"),
                        std::string("H1"), std::string("3"), std::string("M12A"), text(i)});
    }
    db.insert("Planes", {"Date", "Hour", "Mode", "Address", "Flight", "Label", "Bloc", "MSN", "Data"}, rows);
}

void fillSqlite(const std::string& file, int messages, int aircraft) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Planes (Date, Hour, Mode, Address, Flight, Label, Bloc, MSN, Data) "
                       "VALUES (?, ?, '2', ?, 'AF1234', 'H1', '3', 'M12A', ?)",
                       -1, &st, nullptr);
    for (int i = 0; i < messages; ++i) {
        const std::string h = hour(i);
        const std::string a = address(i % aircraft);
        const std::string t = text(i);
        sqlite3_bind_text(st, 1, kDay.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, h.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, a.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, t.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

double historySeconds(store::StoreBackend& backend, const std::string& file, std::size_t& bytes) {
    std::vector<double> rounds;
    for (int r = 0; r < 20; ++r) {
        const auto start = Clock::now();
        bytes = backend.ReadHistory(file, address(123), kDay).size();
        rounds.push_back(seconds(Clock::now() - start));
    }
    return median(rounds);
}

std::uintmax_t sizeOf(const std::string& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int perDay = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int days = argc > 2 ? std::atoi(argv[2]) : 30;
    const std::filesystem::path folder =
        argc > 3 ? std::filesystem::path(argv[3]) : (std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp");
    const std::string jetFile = (folder / "zarvex-month-bench.mdb").string();
    const std::string sqlFile = (folder / "zarvex-month-bench.db").string();

    // 1. History at 100,000 messages.
    constexpr int kMessages = 100000;
    constexpr int kAircraft = 500;
    store::DatabaseJet jet;
    store::DatabaseSql sql;
    makeStore(jet, jetFile);
    fillJet(jetFile, kMessages, kAircraft);
    makeStore(sql, sqlFile);
    fillSqlite(sqlFile, kMessages, kAircraft);
    std::size_t jetBytes = 0;
    std::size_t sqlBytes = 0;
    const double jetHistory = historySeconds(jet, jetFile, jetBytes);
    const double sqlHistory = historySeconds(sql, sqlFile, sqlBytes);
    std::printf("history of one aircraft at %d messages (median of 20):\n", kMessages);
    std::printf("  Jet     %8.4f s  (%zu bytes of history, file %ju bytes)%s\n", jetHistory, jetBytes,
                sizeOf(jetFile), jet.lastError().empty() ? "" : "  ERROR");
    std::printf("  SQLite  %8.4f s  (%zu bytes of history, file %ju bytes)\n", sqlHistory, sqlBytes, sizeOf(sqlFile));
    {
        const auto start = Clock::now();
        jet.DeleteAircraft(jetFile, address(7));
        const double jetDelete = seconds(Clock::now() - start);
        const auto start2 = Clock::now();
        sql.DeleteAircraft(sqlFile, address(7));
        const double sqlDelete = seconds(Clock::now() - start2);
        std::printf("delete of one aircraft: Jet %.4f s, SQLite %.4f s\n", jetDelete, sqlDelete);
    }

    {
        // Each insert checks the message table's pages (and repairs its row count) first.
        const auto timeInserts = [](store::StoreBackend& backend, const std::string& file) {
            const auto start = Clock::now();
            for (int i = 0; i < 50; ++i) {
                (void)backend.InsertMessage(file, store::PlaneRow{kDay, hour(i), "2", address(9), "AF1234", "H1",
                                                                  "3", "M12A", text(i)});
            }
            return seconds(Clock::now() - start) / 50;
        };
        const double jetInsert = timeInserts(jet, jetFile);
        const double sqlInsert = timeInserts(sql, sqlFile);
        std::printf("one insert at %d messages (mean of 50): Jet %.4f s, SQLite %.4f s\n", kMessages, jetInsert,
                    sqlInsert);
    }

    // 2. A month of inserts and daily deletes.
    makeStore(jet, jetFile);
    const std::uintmax_t empty = sizeOf(jetFile);
    std::printf("\nsimulated month: %d messages a day from 300 aircraft a day, each day's aircraft deleted "
                "the day after\n  new store: %ju bytes\n",
                perDay, empty);
    int failures = 0;
    int serial = 0;
    double insertSeconds = 0;
    for (int day = 0; day < days; ++day) {
        const auto start = Clock::now();
        for (int i = 0; i < perDay; ++i) {
            const int aircraft = (day % 3) * 1000 + (i % 300);
            const store::PlaneRow row{kDay, hour(serial), "2", address(aircraft), "AF1234", "H1", "3", "M12A",
                                      text(serial)};
            ++serial;
            failures += jet.InsertMessage(jetFile, row).has_value() ? 1 : 0;
        }
        insertSeconds += seconds(Clock::now() - start);
        if (day > 0) {
            for (int i = 0; i < 300; ++i) {
                jet.DeleteAircraft(jetFile, address(((day - 1) % 3) * 1000 + i));
            }
        }
        std::printf("  day %2d: %9ju bytes\n", day + 1, sizeOf(jetFile));
    }
    std::printf("  %d messages stored, %d failed; %.2f ms per insert\n", serial - failures, failures,
                1000.0 * insertSeconds / serial);
    std::filesystem::remove(jetFile);
    std::filesystem::remove(sqlFile);
    return failures == 0 ? 0 : 1;
}
