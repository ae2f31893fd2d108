// What the store's spool costs per message, next to the same work without a spool in the same run.
//
//   1. The station's side: StoreWriter::insert() for a store kind without a back end (so the
//      writer thread does nothing but its bookkeeping): with the spool, each message is one
//      write(2) of its line before it is queued, and the writer adds a mark and cuts the file back
//      once the queue is empty. Baseline: the same inserts without a spool.
//   2. The whole path into an SQLite store (open, insert, sync, close per message), messages per
//      second with and without the spool: the share of the spool in what a message costs.
//
// Rounds alternate between the two so that the machine's moods fall on both alike; the median
// round counts. Usage: store_spool_bench [messages per round] [rounds] [SQLite messages per round]

#include "bench/bench_stats.h"
#include "station/store_writer.h"
#include "store/database.h"
#include "store/sqlite/database_sql.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::seconds;

store::PlaneRow messageNumber(int n) {
    char hour[16];
    std::snprintf(hour, sizeof hour, "%02d%02d%02d.%03d", (n / 3600000) % 24, (n / 60000) % 60,
                  (n / 1000) % 60, n % 1000);
    return {
        "240301",
        hour,
        "2",
        ".N417ZX",
        "ZX0417",
        "H1",
        "3",
        "M01A",
        "#DFB A320 ENG 2 EGT 612 N1 84.2 N2 95.1 FF 2410 OIL 78 VIB 0.4 ALT 37000 MACH 0.78\r\nPOS N4812.3 "
        "E01133.9"};
}

// Seconds for `count` messages handed to a writer and written (drained).
double run(int count, std::int32_t DBType, const std::string& DBName, const std::string* spool) {
    station::StoreWriter writer([](const std::optional<std::string>&) {});
    if (spool != nullptr) {
        std::filesystem::remove(*spool);
        writer.openSpool(*spool, DBType, DBName);
    }
    std::vector<store::PlaneRow> rows;
    rows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        rows.push_back(messageNumber(i));
    }
    const auto start = Clock::now();
    for (store::PlaneRow& row : rows) {
        writer.insert(DBType, DBName, std::move(row));
    }
    writer.drain(std::chrono::minutes(10));
    return seconds(Clock::now() - start);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int messages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    const int sqliteMessages = argc > 3 ? std::max(1, std::atoi(argv[3])) : 100;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zarvex_spool_bench";
    std::filesystem::create_directories(dir);
    const std::string spool = (dir / "Zarvex.spool").string();
    const std::string line = station::StoreSpool::encodeRow(station::StoreSpool::Row{1, messageNumber(1)});

    // 1. The station's side. The queue never fills (messages per round up to its size), so no
    // message goes to the spool for want of room and none is missed.
    const int perRound = std::min<int>(messages, int(station::StoreWriter::kMaxQueued));
    std::vector<double> bare;
    std::vector<double> spooled;
    for (int round = 0; round < rounds; ++round) {
        bare.push_back(run(perRound, 0, "Zarvex", nullptr) / perRound);
        spooled.push_back(run(perRound, 0, "Zarvex", &spool) / perRound);
    }
    std::printf(
        "store writer, no store behind it (%d messages x %d rounds, %zu bytes of spool per message):\n",
        perRound, rounds, line.size() + station::StoreSpool::encodeMark('-', 1).size());
    std::printf("  without spool %8.2f us per message (baseline)\n", median(bare) * 1e6);
    std::printf("  with spool    %8.2f us per message (+%.2f us)\n", median(spooled) * 1e6,
                (median(spooled) - median(bare)) * 1e6);

    // 2. The whole path into SQLite.
    const std::string db = (dir / "Zarvex.db").string();
    std::filesystem::remove(db);
    store::DatabaseSql sql;
    sql.CreateFile(db);
    sql.CreateTables(db);
    const int sqliteRounds = std::max(1, rounds / 3);
    std::vector<double> sqlBare;
    std::vector<double> sqlSpooled;
    for (int round = 0; round < sqliteRounds; ++round) {
        sqlBare.push_back(run(sqliteMessages, 1, db, nullptr) / sqliteMessages);
        sqlSpooled.push_back(run(sqliteMessages, 1, db, &spool) / sqliteMessages);
    }
    std::printf("store writer into SQLite (%d messages x %d rounds):\n", sqliteMessages, sqliteRounds);
    std::printf("  without spool %8.1f messages/s, %8.1f us per message (baseline)\n", 1 / median(sqlBare),
                median(sqlBare) * 1e6);
    std::printf("  with spool    %8.1f messages/s, %8.1f us per message (%+.1f %%)\n", 1 / median(sqlSpooled),
                median(sqlSpooled) * 1e6, (median(sqlSpooled) / median(sqlBare) - 1) * 100);
    std::filesystem::remove_all(dir);
    return 0;
}
