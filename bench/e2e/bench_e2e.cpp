// Messages per second through the whole chain, from the card-server simulator's socket to the four
// outputs (window, log in "log all data" mode, SQLite store, D-Bus with a client following), next
// to the bare sqlite3 loop that opens the same store file, inserts one row and closes it again, in
// the same run. The store opens and closes its file for every message, so that loop is the
// chain's limit; the goal is at least 95 % of it. A second baseline runs the same loop and also
// appends each text's log block to a file beside the store, as the chain's log does.
//
// The three runs of a round take turns on fresh store files, so that the file's growth and the
// disk's moods fall on all alike; the median round counts. On a busy machine the disk's rate
// drifts from one round to the next by more than the gap measured, so each round's ratios (the
// chain over the loops run right beside it) are printed too, with their medians, and the share of
// the round the store's thread sat waiting for a row: near 0 means the window's work is hidden
// behind the store's and the chain runs at the pace of the store's disk. The texts are all
// accepted ones (every text reaches the store), handed to the server as fast as the window takes
// them. The published items are counted while timing; the store and the log are compared with the
// texts after each round.
//
// Usage (inside a session bus): dbus-run-session -- bench_e2e [messages per round] [rounds]

#include "acars/acars_message.h"
#include "app/main_window.h"
#include "station/station.h"
#include "station/store_writer.h"
#include "tests/e2e/station.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <sqlite3.h>
#include <vector>

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

e2e::StationConfig benchConfig() {
    e2e::StationConfig config;
    config.recording.rejectEvery = 0;
    config.recording.aircraft = 400;
    // The simulator and the D-Bus client on threads of their own: the window's thread does the
    // program's work alone, as at a station where both are other processes.
    config.separateThreads = true;
    return config;
}

struct ChainRound {
    double rate = 0;      // messages per second; 0 on failure
    double storeIdle = 0; // share of the round the store's thread had nothing to write, in %
};

ChainRound chainRound(int messages) {
    e2e::Station station(benchConfig());
    station.check().setCountOnly(true);
    QString why;
    if (!station.start(&why) || !station.connectCard(&why)) {
        std::fprintf(stderr, "bench_e2e: %s\n", qPrintable(why));
        return {};
    }
    const station::StoreWriter& writer = station.window().station().storeWriter();
    const auto idleBefore = writer.idleTime();
    QElapsedTimer timer;
    timer.start();
    if (!station.feed(0, messages, 20, 600000, &why) || !station.waitForLive(60000)) {
        std::fprintf(stderr, "bench_e2e: %s\n", qPrintable(why));
        return {};
    }
    const qint64 ns = timer.nsecsElapsed();
    const auto idle = writer.idleTime() - idleBefore;
    station.checkOutputs();
    if (station.check().problemCount() != 0) {
        std::fprintf(stderr, "bench_e2e: outputs wrong: %s\n", qPrintable(station.check().summary()));
        return {};
    }
    return {messages / (double(ns) / 1e9), 100.0 * double(idle.count()) / double(ns)};
}

// The same rows, each by an open, a bound insert and a close of a new store file; with
// appendLog, each text's log block is also appended to a file beside the store, as the chain's log
// does. Messages per second; 0 on failure.
double bareRound(int messages, bool appendLog) {
    // A station makes the new store (five tables, reference rows) exactly as the chain's round has it.
    e2e::Station station(benchConfig());
    QString why;
    if (!station.start(&why)) {
        std::fprintf(stderr, "bench_e2e: %s\n", qPrintable(why));
        return 0;
    }
    const QByteArray file = QFile::encodeName(station.storeFile());
    std::vector<e2e::RecordedText> rows;
    rows.reserve(static_cast<std::size_t>(messages));
    for (int i = 0; i < messages; ++i) {
        rows.push_back(e2e::recordedText(benchConfig().recording, i));
    }
    const std::string date = "261216";
    std::vector<std::string> blocks;
    int logFile = -1;
    if (appendLog) {
        for (const e2e::RecordedText& m : rows) {
            const acars::ParseResult parsed =
                acars::ParseAcarsText(std::string_view(m.text.constData(), size_t(m.text.size())),
                                      {2026, 12, 16, 10, 0, 0, 0});
            blocks.push_back(acars::FormatLogBlock(parsed.message, ""));
        }
        const QByteArray logName = file + ".log";
        logFile = ::open(logName.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (logFile < 0) {
            return 0;
        }
    }
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < messages; ++i) {
        const e2e::RecordedText& m = rows[static_cast<std::size_t>(i)];
        const std::string hour = std::to_string(100000 + i % 100000) + ".000";
        const std::string* values[] = {&date,    &hour,   &m.mode, &m.address, &m.flight,
                                       &m.label, &m.bloc, &m.msn,  &m.data};
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return 0;
        }
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO Planes (Date, Hour, Mode, Address, Flight, Label, Bloc, Msn, Data) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);",
                           -1, &insert, nullptr);
        for (int c = 0; c < 9; ++c) {
            sqlite3_bind_text(insert, c + 1, values[c]->data(), static_cast<int>(values[c]->size()),
                              SQLITE_TRANSIENT);
        }
        const bool stored = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_finalize(insert);
        sqlite3_close(db);
        if (!stored) {
            return 0;
        }
        if (appendLog) {
            const std::string& block = blocks[static_cast<std::size_t>(i)];
            if (::write(logFile, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
                ::close(logFile);
                return 0;
            }
        }
    }
    const double rate = messages / (double(timer.nsecsElapsed()) / 1e9);
    if (logFile >= 0) {
        ::close(logFile);
    }
    return rate;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const int messages = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (messages <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: bench_e2e [messages per round] [rounds]\n");
        return 2;
    }

    std::vector<double> chain;
    std::vector<double> bare;
    std::vector<double> bareWithLog;
    std::vector<double> ratios;
    std::vector<double> ratiosWithLog;
    std::vector<double> idle;
    for (int round = 0; round < rounds; ++round) {
        // The three runs of a round in turn, each first in every third round.
        ChainRound c;
        double b = 0;
        double bl = 0;
        for (int step = 0; step < 3; ++step) {
            switch ((round + step) % 3) {
            case 0:
                c = chainRound(messages);
                break;
            case 1:
                b = bareRound(messages, false);
                break;
            default:
                bl = bareRound(messages, true);
                break;
            }
        }
        if (c.rate == 0 || b == 0 || bl == 0) {
            return 1;
        }
        chain.push_back(c.rate);
        bare.push_back(b);
        bareWithLog.push_back(bl);
        idle.push_back(c.storeIdle);
        ratios.push_back(100.0 * c.rate / b);
        ratiosWithLog.push_back(100.0 * c.rate / bl);
        std::printf("round %d: chain %.0f msg/s, bare sqlite3 loop %.0f msg/s (%.1f %%), the loop also "
                    "appending the log %.0f msg/s (%.1f %%); the store's thread waited for work %.1f %% "
                    "of the round\n",
                    round + 1, c.rate, b, ratios.back(), bl, ratiosWithLog.back(), idle.back());
        std::fflush(stdout);
    }
    const double chainRate = median(chain);
    const double bareRate = median(bare);
    std::printf("\nEnd to end, %d messages a round, median of %d rounds:\n", messages, rounds);
    std::printf("  simulator socket -> window, log, SQLite store, D-Bus   %10.0f msg/s\n", chainRate);
    std::printf("  bare sqlite3 open/insert/close loop (baseline)        %10.0f msg/s\n", bareRate);
    std::printf("  ratio %.1f %% of the baseline (goal: at least 95 %%)\n", 100.0 * chainRate / bareRate);
    std::printf("  median of the rounds' own ratios %.1f %%\n", median(ratios));
    std::printf("  the same loop also appending each log block to a file  %10.0f msg/s\n", median(bareWithLog));
    std::printf("  ratio %.1f %% of that loop; median of the rounds' own ratios %.1f %%\n",
                100.0 * chainRate / median(bareWithLog), median(ratiosWithLog));
    std::printf("  the store's thread waited for work %.1f %% of a round (median)\n", median(idle));
    return 0;
}
