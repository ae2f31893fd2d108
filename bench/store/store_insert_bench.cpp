// Stored messages per second through DBInsert, which opens the store file, inserts one row and
// closes the file again for every message, next to a bare sqlite3 loop doing the same open,
// insert and close in the same run on the same file. Rounds alternate between the two so that
// the file's growth and the disk's moods fall on both alike; the median round counts.
//
// Also times the filling of a new store (706 reference rows, each committed by itself) next to
// the same rows written by one transaction.
//
// Usage: store_insert_bench [messages per round] [rounds]

#include "bench/bench_stats.h"
#include "store/database.h"
#include "store/reference/reference_data.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::seconds;

struct Message {
    std::string date, hour, mode, address, flight, label, bloc, msn, data;
};

Message messageNumber(int n) {
    char hour[16];
    std::snprintf(hour, sizeof hour, "%02d%02d%02d.%03d", (n / 3600000) % 24, (n / 60000) % 60,
                  (n / 1000) % 60, n % 1000);
    return {"240301",
            hour,
            "2",
            n % 2 == 0 ? "F-GHQA" : "D-AIKA",
            "AF1234",
            "H1",
            "3",
            "M12A",
            "#DFB/PER/POS N48123E002345,ALT 35000,FL350 SAT -52 WIND 270/085\r\nETA 1420 LFPG FUEL 0123 "
            "GW 1567"};
}

void bareInsert(const std::string& fileName, const Message& m) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(fileName.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* insert = nullptr;
        if (sqlite3_prepare_v2(
                db,
                "INSERT INTO Planes (Date, Hour, Mode, Address, Flight, Label, Bloc, Msn, Data) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);",
                -1, &insert, nullptr) == SQLITE_OK) {
            const std::string* values[] = {&m.date,  &m.hour, &m.mode, &m.address, &m.flight,
                                           &m.label, &m.bloc, &m.msn,  &m.data};
            for (int i = 0; i < 9; ++i) {
                sqlite3_bind_text(insert, i + 1, values[i]->data(), static_cast<int>(values[i]->size()),
                                  SQLITE_TRANSIENT);
            }
            sqlite3_step(insert);
        }
        sqlite3_finalize(insert);
    }
    sqlite3_close(db);
}


// The reference rows of a new store, all in one transaction, for comparison with the store's own
// one-commit-per-row filling.
double fillInOneTransaction(const acars::ReferenceTables& tables) {
    const std::string fileName = "OneTransaction.db";
    std::filesystem::remove(fileName);
    const auto start = Clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2(fileName.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db,
                 "Create Table Labels(Label TEXT PRIMARY KEY, SMI TEXT, Descr TEXT NOT NULL);"
                 "Create Table Codes(Code TEXT PRIMARY KEY, Descr TEXT NOT NULL);"
                 "Create Table Countries(ID INTEGER PRIMARY KEY, Country TEXT NOT NULL);"
                 "Create Table Airports(Airport TEXT PRIMARY KEY, ID INTEGER NOT NULL,Descr TEXT NOT NULL);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    auto run = [db](const char* sql, std::vector<std::string> values) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        for (std::size_t i = 0; i < values.size(); ++i) {
            sqlite3_bind_text(s, static_cast<int>(i + 1), values[i].data(),
                              static_cast<int>(values[i].size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(s);
        sqlite3_finalize(s);
    };
    for (const auto& r : tables.labels) {
        run("INSERT INTO Labels VALUES (?, ?, ?);", {r.label, r.smi, r.description});
    }
    for (const auto& r : tables.codes) {
        run("INSERT INTO Codes VALUES (?, ?);", {r.code, r.description});
    }
    for (std::size_t i = 0; i < tables.countries.size(); ++i) {
        run("INSERT INTO Countries VALUES (?, ?);", {std::to_string(i), tables.countries[i]});
    }
    for (const auto& r : tables.airports) {
        run("INSERT INTO Airports VALUES (?, ?, ?);", {r.icao, r.countryId, r.name});
    }
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return seconds(Clock::now() - start);
}

} // namespace

int main(int argc, char** argv) {
    const int perRound = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    // Work in a fresh directory of our own: the store file name has no directory part.
    std::string pattern = (std::filesystem::temp_directory_path() / "zarvex-store-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);

    acars::ReferenceTables tables;
    store::FillReferenceTables(tables);
    store::SilentProgress progress;
    struct : store::MainCaption {
        std::string caption() const override { return "Zarvex"; }
        void setCaption(const std::string&) override {}
    } caption;

    std::string name = "Zarvex";
    const auto fillStart = Clock::now();
    store::DBOpen(1, name, {tables, progress, caption});
    const double fill = seconds(Clock::now() - fillStart);
    const double fillOnce = fillInOneTransaction(tables);

    std::vector<double> storeRates;
    std::vector<double> bareRates;
    int n = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        for (int i = 0; i < perRound; ++i) {
            const Message m = messageNumber(n++);
            store::DBInsert(1, name, m.date, m.hour, m.mode, m.address, m.flight, m.label, m.bloc, m.msn,
                            m.data);
        }
        storeRates.push_back(perRound / seconds(Clock::now() - start));

        start = Clock::now();
        for (int i = 0; i < perRound; ++i) {
            bareInsert(name, messageNumber(n++));
        }
        bareRates.push_back(perRound / seconds(Clock::now() - start));
    }

    const double storeRate = median(storeRates);
    const double bareRate = median(bareRates);
    std::printf(
        "Store inserts: %d rounds of %d messages, file opened, one row inserted and closed per message\n",
        rounds, perRound);
    std::printf("  DBInsert (SQLite back end)  %10.0f messages/s  (median round)\n", storeRate);
    std::printf("  bare sqlite3 loop           %10.0f messages/s  (median round)\n", bareRate);
    std::printf("  DBInsert runs at %.1f %% of the bare loop (goal: within 10 %%)\n",
                100.0 * storeRate / bareRate);
    std::printf("New store: 706 reference rows, one commit each (DBOpen)  %8.1f ms\n", fill * 1000);
    std::printf("           the same rows in one transaction (bare)       %8.1f ms\n", fillOnce * 1000);

    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
    return 0;
}
