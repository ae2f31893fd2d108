// Stored messages per second through DBInsert on the Jet back end (DBType 2), next to the SQLite
// back end (DBType 1) in the same run: each insert opens the store file, stores one row and
// releases the file. Rounds alternate between the two kinds so that the files' growth and the
// disk's moods fall on both alike; the median round counts. Also times creating and filling a
// new store, a history read and an aircraft delete on the grown stores.
//
// Usage: jet_insert_bench [messages per round] [rounds]

#include "bench/bench_stats.h"
#include "store/database.h"
#include "store/reference/reference_data.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::seconds;

class NoCaption final : public store::MainCaption {
public:
    std::string caption() const override { return {}; }
    void setCaption(const std::string&) override {}
};


struct Kind {
    std::int32_t dbType;
    const char* label;
    std::string name;
    std::vector<double> rates;
};

double openStore(Kind& kind) {
    acars::ReferenceTables tables;
    store::FillReferenceTables(tables);
    store::SilentProgress progress;
    NoCaption caption;
    kind.name = "Zarvex";
    const auto start = Clock::now();
    store::DBOpen(kind.dbType, kind.name, {tables, progress, caption});
    return seconds(Clock::now() - start);
}

double insertRound(const Kind& kind, int first, int count) {
    const auto start = Clock::now();
    for (int n = first; n < first + count; ++n) {
        char hour[16];
        std::snprintf(hour, sizeof hour, "%02d%02d%02d.%03d", (n / 3600000) % 24, (n / 60000) % 60,
                      (n / 1000) % 60, n % 1000);
        store::DBInsert(
            kind.dbType, kind.name, "240301", hour, "2", n % 2 == 0 ? "F-GHQA" : "D-AIKA", "AF1234", "H1",
            "3", "M12A",
            "#DFB/PER/POS N48123E002345,ALT 35000,FL350 SAT -52 WIND 270/085\r\nETA 1420 LFPG FUEL "
            "0123 GW 1567");
    }
    return count / seconds(Clock::now() - start);
}

} // namespace

int main(int argc, char** argv) {
    const int perRound = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zarvex-jet-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);

    Kind jet{2, "Jet (DBType 2)", {}, {}};
    Kind sqlite{1, "SQLite (DBType 1)", {}, {}};
    std::printf("new store, created and filled with 706 rows: Jet %.3f s, SQLite %.3f s\n", openStore(jet),
                openStore(sqlite));
    for (int r = 0; r < rounds; ++r) {
        jet.rates.push_back(insertRound(jet, r * perRound, perRound));
        sqlite.rates.push_back(insertRound(sqlite, r * perRound, perRound));
    }
    std::printf("inserted messages per second, median of %d rounds of %d:\n", rounds, perRound);
    for (const Kind* kind : {&jet, &sqlite}) {
        std::printf("  %-18s %10.0f /s\n", kind->label, median(kind->rates));
    }
    // The UTC day the messages carry (240301).
    const auto now = std::chrono::sys_days{std::chrono::year{2024} / 3 / 1} + std::chrono::hours{12};
    for (const Kind* kind : {&jet, &sqlite}) {
        auto start = Clock::now();
        const std::string history = store::DBHistory(kind->dbType, kind->name, "F-GHQA", now);
        const double read = seconds(Clock::now() - start);
        start = Clock::now();
        store::DBDelete(kind->dbType, kind->name, "D-AIKA");
        std::printf("  %-18s history of %d messages %.3f s (%zu bytes), delete of half %.3f s\n", kind->label,
                    rounds * perRound, read, history.size(), seconds(Clock::now() - start));
    }
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
    return 0;
}
