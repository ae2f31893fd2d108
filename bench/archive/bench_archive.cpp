// The archive's figures, each beside a bare SQLite FTS5 table (the messages' columns and an
// external-content FTS5 index over the same columns, nothing else) doing the same in the same run:
//
//   ingest     messages per second through Archive::append with the full-text index,
//              statistics, positions and the aircraft list, against batched inserts into the
//              bare table
//   search     a million archived messages: word search (q=), tail search, combined filters
//              (word + label + a week), first page of 50, p50 and p95 over varied terms; stats
//              for 30 days by hour; opening the archive
//   retention  60 simulated days at 50 messages a second with ArchiveDays 30: at the end of each
//              simulated day the file, its WAL, the full-text index (its segments' pages), the
//              index folds so far and the longest maintenance step so far (the longest the writer
//              held up new messages for retention). The writer runs its passes as the station
//              does (every 10 simulated minutes, one step between batches); each day ends with
//              one pass run to its end. --scale shortens a day's messages (the rate is the same,
//              the simulated clock runs faster): 0.01 (the default, 43,200 messages a day) runs
//              the 60 days in some minutes; --scale 1 is the full rate, about an hour a day.
//
// Usage: bench_archive [--messages N] [--ingest N] [--batch N: the archive's and the bare table's
//                      transaction size in the ingest] [--scale S] [--days D] [--only ingest|search|retention]
//                      [--dir DIR] [--reuse 1: search the archive a previous run filled]
#include "archive/archive.h"
#include "archive/archive_db.h"
#include "bench/bench_stats.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::seconds;

constexpr std::int64_t kStartMs = 1767225600000; // 2026-01-01 00:00:00 UTC
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// Traffic of the shape a station hears: a few thousand aircraft, labels weighted as real traffic
// is (H1 and Q0 most), texts of free words with codes and numbers.
class Traffic {
public:
    explicit Traffic(std::uint64_t seed) : m_random(seed) {
        const char* syllables[] = {"ka", "ro", "mi", "te", "su", "na", "vo", "li", "pe", "da", "zu", "go",
                                   "fi", "ba", "ne", "tor", "lan", "pos", "wind", "fuel"};
        for (int i = 0; i < 3000; ++i) {
            std::string word;
            // Each word joins two to four syllables drawn from the 20 above, so a word is at least
            // four characters long. Two draws can build the same word, so the 3000 entries may
            // hold repeats.
            const int parts = 2 + static_cast<int>(m_random() % 3);
            for (int p = 0; p < parts; ++p) {
                word += syllables[m_random() % std::size(syllables)];
            }
            m_words.push_back(word);
        }
        // Both lists follow from i alone. For example, i = 27 gives tail "N127BB" and flight
        // "BB1027". Two tails can only match when their i values differ by a multiple of both 900
        // and 26, which means at least 11700 apart, so all 4000 tails differ. Each flight ends in
        // 1000 + i, so the flights differ too.
        for (int i = 0; i < 4000; ++i) {
            m_tails.push_back("N" + std::to_string(100 + i % 900) + char('A' + i % 26) + char('A' + (i / 26) % 26));
            m_flights.push_back(std::string(1, char('A' + i % 20)) + char('A' + (i / 20) % 20) +
                                std::to_string(1000 + i));
        }
    }

    // Builds one message stamped at timeMs from the shared generator. The result depends on the
    // seed and on every earlier call, because each field takes its own draw in a fixed order.
    archive::Message next(std::int64_t timeMs) {
        // Repeated entries set the weights. H1 fills 3 of the 14 slots and Q0 fills 2, so a draw
        // picks H1 three times as often as a label listed once.
        static const char* labels[] = {"H1", "H1", "H1", "Q0", "Q0", "_d", "5Z", "SA", "10", "80", "B9", "15", "2Z", "44"};
        static const char* airports[] = {"KSFO", "KSEA", "KJFK", "EGLL", "EDDF", "LFPG", "KORD", "KLAX"};
        archive::Message m;
        m.timeMs = timeMs;
        // One message in four comes from the second station.
        m.stationId = m_random() % 4 == 0 ? "ZRV-2" : "ZRV-1";
        m.channel = static_cast<int>(m_random() % 4);
        // Four channels 25 kHz apart: 131.550, 131.575, 131.600 or 131.625 MHz.
        m.frequencyHz = 131550000 + 25000 * (m_random() % 4);
        // Levels run from -10.0 down to -39.9, in steps of 0.1.
        m.level = -10.0 - static_cast<double>(m_random() % 300) / 10.0;
        m.mode = "2";
        m.label = labels[m_random() % std::size(labels)];
        m.blockId = std::string(1, char('0' + m_random() % 10));
        m.ack = "!";
        // One draw picks the aircraft, so its tail and flight always belong together.
        const std::size_t aircraft = zipf();
        m.tail = m_tails[aircraft];
        m.flight = m_flights[aircraft];
        m.msgno = "M" + std::to_string(10 + m_random() % 90) + "A";
        // Q0 and _d messages carry no text, which leaves them out of word searches.
        if (m.label != "Q0" && m.label != "_d") {
            std::string text;
            // The text holds 6 to 30 items. Each item is a number below 100000 (3 in 100), an
            // airport code (2 in 100) or a skewed word (the other 95).
            const int words = 6 + static_cast<int>(m_random() % 25);
            for (int w = 0; w < words; ++w) {
                if (!text.empty()) {
                    text += ' ';
                }
                const auto pick = m_random() % 100;
                if (pick < 3) {
                    text += std::to_string(m_random() % 100000);
                } else if (pick < 5) {
                    text += airports[m_random() % std::size(airports)];
                } else {
                    text += m_words[zipfWord()];
                }
            }
            // About one message in 20000 gets the alert term that retention() registers.
            if (m_random() % 20000 == 0) {
                text += " MAYDAY";
            }
            m.text = std::move(text);
        }
        // About a third of H1 messages carry a route and one position. That position has
        // coordinates within 30..49.99 and -120..-80.01 and an integer below 40000. Origin and
        // destination are drawn independently, so they can be the same airport.
        if (m.label == "H1" && m_random() % 3 == 0) {
            m.origin = airports[m_random() % std::size(airports)];
            m.destination = airports[m_random() % std::size(airports)];
            m.positions.push_back({30 + static_cast<double>(m_random() % 2000) / 100.0,
                                   -120 + static_cast<double>(m_random() % 4000) / 100.0,
                                   static_cast<int>(m_random() % 40000)});
            m.decodedJson = R"({"title":"Position report","altitude_ft":35000})";
        }
        return m;
    }

    // Indices wrap modulo the list size, so callers may pass any number. For example, word(3000)
    // returns word(0).
    const std::string& word(std::size_t i) const { return m_words[i % m_words.size()]; }
    const std::string& tail(std::size_t i) const { return m_tails[i % m_tails.size()]; }
    std::mt19937_64& random() { return m_random; }

private:
    // Some aircraft and words far more often than others.
    std::size_t zipf() { return static_cast<std::size_t>(std::pow(double(m_random() % 10000) / 10000.0, 2.0) * 4000); }
    // Cubing skews harder than squaring. Half of all picks land on the first 375 of the 3000
    // words, and about 58% land on the first 600, because u³ < 0.2 when u < 0.585.
    std::size_t zipfWord() { return static_cast<std::size_t>(std::pow(double(m_random() % 10000) / 10000.0, 3.0) * 3000); }

    std::mt19937_64 m_random;
    std::vector<std::string> m_words;
    std::vector<std::string> m_tails;
    std::vector<std::string> m_flights;
};

// --- The bare baseline: one table, one external-content FTS5 index, batched inserts.
class Bare {
public:
    // Starts from an empty file each time, although only the main file is removed here. The table
    // mirrors the archive's message columns. The FTS5 index is external-content over the table's
    // id, so the index holds no copy of the text and reads rows back from m.
    explicit Bare(const std::string& file) {
        std::filesystem::remove(file);
        sqlite3_open(file.c_str(), &m_db);
        // WAL with synchronous=NORMAL matches the journaling that the comparison assumes for the
        // archive, so commit cost is alike on both sides.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("CREATE TABLE m(id INTEGER PRIMARY KEY, time_ms, station_id, channel, freq_hz, level, error, mode, label, "
             "sublabel, block_id, ack, tail, address, flight, msgno, text, decoded, summary, origin, destination)");
        exec("CREATE VIRTUAL TABLE f USING fts5(text, tail, flight, address, label, origin, destination, "
             "content='m', content_rowid='id', tokenize='unicode61 remove_diacritics 2')");
        sqlite3_prepare_v2(m_db,
                           "INSERT INTO m VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
                           "?17, ?18, ?19, ?20, ?21)",
                           -1, &m_insert, nullptr);
        sqlite3_prepare_v2(m_db, "INSERT INTO f(rowid, text, tail, flight, address, label, origin, destination) "
                                 "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)", -1, &m_index, nullptr);
    }
    ~Bare() {
        sqlite3_finalize(m_insert);
        sqlite3_finalize(m_index);
        sqlite3_close(m_db);
    }
    // Failures are printed with their SQL and otherwise ignored, so the bench keeps running.
    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "bare: %s: %s\n", sql, error);
            sqlite3_free(error);
        }
    }
    // Writes one message twice: into the table, then into the FTS5 index under the same rowid. An
    // external-content FTS5 table is not filled from its content table on its own, so each insert
    // must add its index row itself.
    void insert(std::int64_t id, const archive::Message& m) {
        // SQLITE_STATIC does not copy the text. This is sound here because the bound strings
        // belong to m and outlive both steps within this call.
        const auto text = [](sqlite3_stmt* s, int i, std::string_view v) {
            sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
        };
        // The statement is reset before rebinding, so it is reused for every row without being
        // prepared again.
        sqlite3_reset(m_insert);
        sqlite3_bind_int64(m_insert, 1, id);
        sqlite3_bind_int64(m_insert, 2, m.timeMs);
        text(m_insert, 3, m.stationId);
        // A missing channel or level is stored as 0.
        sqlite3_bind_int(m_insert, 4, m.channel.value_or(0));
        sqlite3_bind_int64(m_insert, 5, static_cast<std::int64_t>(m.frequencyHz));
        sqlite3_bind_double(m_insert, 6, m.level.value_or(0));
        sqlite3_bind_int(m_insert, 7, m.error ? 1 : 0);
        text(m_insert, 8, m.mode);
        text(m_insert, 9, m.label);
        text(m_insert, 10, m.sublabel);
        text(m_insert, 11, m.blockId);
        text(m_insert, 12, m.ack);
        text(m_insert, 13, m.tail);
        text(m_insert, 14, m.address);
        text(m_insert, 15, m.flight);
        text(m_insert, 16, m.msgno);
        text(m_insert, 17, m.text);
        text(m_insert, 18, m.decodedJson);
        text(m_insert, 19, m.summary);
        text(m_insert, 20, m.origin);
        text(m_insert, 21, m.destination);
        sqlite3_step(m_insert);
        sqlite3_reset(m_index);
        sqlite3_bind_int64(m_index, 1, id);
        text(m_index, 2, m.text);
        text(m_index, 3, m.tail);
        text(m_index, 4, m.flight);
        text(m_index, 5, m.address);
        text(m_index, 6, m.label);
        text(m_index, 7, m.origin);
        text(m_index, 8, m.destination);
        sqlite3_step(m_index);
    }
    // The first page of a search: rowids newest first from the index, rows by their key.
    int page(const char* match, std::int64_t low, std::int64_t high) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(m_db,
                           "SELECT m.* FROM f JOIN m ON m.id = f.rowid WHERE f MATCH ?1 AND f.rowid >= ?2 AND "
                           "f.rowid < ?3 ORDER BY f.rowid DESC LIMIT 51",
                           -1, &s, nullptr);
        sqlite3_bind_text(s, 1, match, -1, SQLITE_STATIC);
        sqlite3_bind_int64(s, 2, low);
        sqlite3_bind_int64(s, 3, high);
        int rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < 21; ++c) {
                sqlite3_column_text(s, c); // read every column, as the archive does
            }
            ++rows;
        }
        sqlite3_finalize(s);
        return rows;
    }
    sqlite3* db() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_index = nullptr;
};

struct Percentiles {
    double p50 = 0;
    double p95 = 0;
};

// The vector is taken by value, so sorting does not reorder the caller's samples. For 200 samples,
// p50 is element 100 and p95 is element 190. For 50 samples, they are elements 25 and 47. An empty
// vector gives zeros.
Percentiles percentiles(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
        return {};
    }
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

double msSince(Clock::time_point start) {
    return seconds(Clock::now() - start) * 1000.0;
}

// Returns 0 when the file is missing, for example a WAL that was checkpointed away, so callers can
// add sizes without checking.
std::int64_t fileSize(const std::string& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

// Options shared by every section: a zero maintenance interval, zero archive days and a queue
// limit of 2^30. retention() replaces all three.
archive::ArchiveOptions options(const std::string& file) {
    archive::ArchiveOptions o;
    o.fileName = file;
    o.queueLimit = 1u << 30;
    o.maintenanceInterval = std::chrono::milliseconds::zero();
    o.retention.archiveDays = 0;
    return o;
}

// Deletes the database together with its WAL and shared-memory files. Removing a file that does
// not exist is not an error, so this is safe to call before and after each run.
void removeArchive(const std::string& file) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(file + suffix);
    }
}

// --- ingest
void ingest(const std::string& dir, int count, std::size_t batchSize) {
    // The messages are generated before either clock starts, so neither rate includes generation.
    // Timestamps are 20 ms apart, which is 50 messages a second.
    std::printf("== ingest: %d messages, batches of up to %zu\n", count, batchSize);
    Traffic traffic(1);
    std::vector<archive::Message> messages;
    messages.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        messages.push_back(traffic.next(kStartMs + i * 20LL));
    }
    // The archive takes its messages over (as the station hands them on); the bare table reads
    // its own copy.
    const std::vector<archive::Message> bareMessages = messages;
    const std::string file = dir + "/ingest.db";
    removeArchive(file);
    double archiveRate = 0;
    {
        // The batch size passed here is the one the bare loop uses for its transactions, so both
        // sides commit equally often.
        archive::ArchiveOptions o = options(file);
        o.batchSize = batchSize;
        archive::Archive a(o);
        const auto start = Clock::now();
        for (auto& m : messages) {
            a.append(std::move(m));
        }
        // The archive's timing ends only after drain(), so the rate counts messages written, not
        // just queued.
        a.drain();
        archiveRate = count / seconds(Clock::now() - start);
    }
    double bareRate = 0;
    {
        Bare bare(dir + "/ingest-bare.db");
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            // Commits and begins a new transaction every batchSize rows. For example, 200000
            // messages with batches of 500 make 400 transactions. The final COMMIT after the loop
            // closes the last, possibly shorter, one.
            if (i % static_cast<int>(batchSize) == 0) {
                if (i > 0) {
                    bare.exec("COMMIT");
                }
                bare.exec("BEGIN");
            }
            // The bare rowids are consecutive from the first message's id. In the ingest, time
            // ranges are never used on the bare side.
            bare.insert(kStartMs * archive::kIdsPerMillisecond + i, bareMessages[static_cast<std::size_t>(i)]);
        }
        bare.exec("COMMIT");
        bareRate = count / seconds(Clock::now() - start);
    }
    std::printf("  archive (FTS, label index, stats, positions, aircraft)%9.0f messages/s\n", archiveRate);
    // A ratio above 1 means the archive ingested faster than the bare table.
    std::printf("  bare table + FTS5                                            %9.0f messages/s  (archive %.2fx)\n",
                bareRate, archiveRate / bareRate);
    removeArchive(file);
    removeArchive(dir + "/ingest-bare.db");
}

// --- search
void search(const std::string& dir, int count, bool reuse) {
    std::printf("== search: %d messages over 30 days\n", count);
    const std::string file = dir + "/million.db";
    const std::string bareFile = dir + "/million-bare.db";
    Traffic traffic(2);
    const std::int64_t span = 30 * kDayMs;
    // The messages are spread evenly over 30 days. With the default million, step is 2592 ms. The
    // clamp in main keeps count at or below the span, so step is at least 1.
    const std::int64_t step = span / count;
    // Reuse requires both files to exist. Otherwise both are rebuilt, so the archive and the bare
    // table always hold the same messages.
    if (reuse && std::filesystem::exists(file) && std::filesystem::exists(bareFile)) {
        std::printf("  reusing %s and %s\n", file.c_str(), bareFile.c_str());
    } else {
        removeArchive(file);
        Bare bare(bareFile);
        archive::Archive a(options(file));
        const auto start = Clock::now();
        bare.exec("BEGIN");
        for (int i = 0; i < count; ++i) {
            archive::Message m = traffic.next(kStartMs + i * step);
            // The bare table commits just before rows 1999, 3999 and so on. The first transaction
            // therefore holds 1999 rows and each later one holds 2000.
            if (i % 2000 == 1999) {
                bare.exec("COMMIT");
                bare.exec("BEGIN");
            }
            // The bare rowid is the message time times kIdsPerMillisecond. A time range can
            // therefore become a rowid range, as the week filter below relies on.
            bare.insert((kStartMs + i * step) * archive::kIdsPerMillisecond, m);
            a.append(std::move(m));
            if (i % 100000 == 99999) {
                // The queue is drained every 100000 messages, so the backlog of undelivered
                // messages never grows past that.
                a.drain();
            }
        }
        bare.exec("COMMIT");
        a.drain();
        std::printf("  filled both in %.1f s; archive %.0f MB, bare %.0f MB\n", seconds(Clock::now() - start),
                    double(fileSize(file) + fileSize(file + "-wal")) / 1e6,
                    double(fileSize(bareFile) + fileSize(bareFile + "-wal")) / 1e6);
    }

    // Times opening an archive that already holds all the messages.
    const auto openStart = Clock::now();
    archive::Archive a(options(file));
    const double openMs = msSince(openStart);
    Bare* bare = nullptr;
    sqlite3* bareDb = nullptr;
    sqlite3_open(bareFile.c_str(), &bareDb);
    static_cast<void>(bare);

    // Prepares the statement on every call, so each bare timing includes the prepare.
    // SQLITE_TRANSIENT makes SQLite copy the match text.
    const auto bareSearch = [&](const std::string& match, std::int64_t low, std::int64_t high) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(bareDb,
                           "SELECT m.* FROM f JOIN m ON m.id = f.rowid WHERE f MATCH ?1 AND f.rowid >= ?2 AND "
                           "f.rowid < ?3 ORDER BY f.rowid DESC LIMIT 51",
                           -1, &s, nullptr);
        sqlite3_bind_text(s, 1, match.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 2, low);
        sqlite3_bind_int64(s, 3, high);
        int rows = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < 21; ++c) {
                sqlite3_column_text(s, c);
            }
            ++rows;
        }
        sqlite3_finalize(s);
        return rows;
    };

    constexpr int kRounds = 200;
    struct Row {
        const char* name;
        std::vector<double> archiveMs;
        std::vector<double> bareMs;
        std::size_t found = 0;
    };
    std::vector<Row> rows{{"q= one word (prefix)", {}, {}}, {"q= two words", {}, {}}, {"tail=", {}, {}},
                          {"q= + label= + one week", {}, {}}};
    // A fixed seed of its own gives the same query terms on every run, apart from the traffic
    // generator.
    std::mt19937_64 pick(7);
    const std::int64_t endMs = kStartMs + span;
    for (int round = 0; round < kRounds; ++round) {
        // Words come from the first 600 of the 3000, the frequent end of the skew, so most queries
        // find matches. Tails come from all 4000.
        const std::string w1 = traffic.word(pick() % 600);
        const std::string w2 = traffic.word(pick() % 600);
        const std::string tail = traffic.tail(pick() % 4000);
        // The week ends 0 to 19 days before the end of the span. Its start is therefore at least 4
        // days after kStartMs, so the whole week lies inside the data.
        const std::int64_t weekEnd = endMs - static_cast<std::int64_t>(pick() % 20) * kDayMs;
        const std::int64_t weekStart = weekEnd - 7 * kDayMs;
        // Runs the archive call first and then the bare call, in the same order every round. Only
        // the archive's row count is summed into found.
        const auto time = [&](Row& row, auto archiveCall, auto bareCall) {
            auto start = Clock::now();
            const std::size_t found = archiveCall();
            row.archiveMs.push_back(msSince(start));
            start = Clock::now();
            bareCall();
            row.bareMs.push_back(msSince(start));
            row.found += found;
        };
        // std::get throws std::bad_variant_access if the query returned anything other than a
        // page.
        const auto found = [](const archive::Result<archive::MessagePage>& r) {
            return std::get<archive::MessagePage>(r).messages.size();
        };
        archive::MessageQuery q;
        // Drops the last character to test a prefix. Words are at least four characters long, so
        // the prefix keeps three or more. The bare side matches it as a quoted prefix phrase.
        q.text = w1.substr(0, w1.size() - 1);
        time(rows[0], [&] { return found(a.messages(q)); },
             [&] { return bareSearch("\"" + q.text + "\"*", 0, INT64_MAX); });
        // In the bare query, the two quoted prefixes are joined by FTS5's implicit AND.
        q.text = w1 + " " + w2;
        time(rows[1], [&] { return found(a.messages(q)); },
             [&] { return bareSearch("\"" + w1 + "\"* \"" + w2 + "\"*", 0, INT64_MAX); });
        q = {};
        q.tail = tail;
        time(rows[2], [&] { return found(a.messages(q)); },
             [&] { return bareSearch("tail:\"" + tail + "\"", 0, INT64_MAX); });
        q = {};
        q.text = w1;
        q.label = "H1";
        q.fromMs = weekStart;
        q.toMs = weekEnd;
        time(rows[3], [&] { return found(a.messages(q)); },
             [&] {
                 // Because rowids are times scaled by kIdsPerMillisecond, this rowid range is
                 // exactly the archive's week.
                 return bareSearch("\"" + w1 + "\"* AND label:\"H1\"", weekStart * archive::kIdsPerMillisecond,
                                   weekEnd * archive::kIdsPerMillisecond);
             });
    }
    std::printf("  first page of 50, %d varied queries each:     archive p50 / p95       bare FTS5 p50 / p95   "
                "p95 ratio   mean rows\n",
                kRounds);
    for (const Row& row : rows) {
        const Percentiles ours = percentiles(row.archiveMs);
        const Percentiles base = percentiles(row.bareMs);
        // The ratio compares the two p95 values. Above 1 means the archive was slower at the 95th
        // percentile. Mean rows is the archive's total found divided by the 200 rounds.
        std::printf("  %-28s                 %6.2f / %6.2f ms     %6.2f / %6.2f ms      %5.2fx     %5.1f\n", row.name,
                    ours.p50, ours.p95, base.p50, base.p95, ours.p95 / base.p95, double(row.found) / kRounds);
    }

    std::vector<double> statsMs;
    std::vector<double> bareStatsMs;
    for (int round = 0; round < 50; ++round) {
        archive::StatsQuery sq;
        sq.fromMs = kStartMs;
        sq.toMs = kStartMs + span;
        sq.bucket = archive::Bucket::Hour;
        // Even rounds group by label and odd rounds ask for totals, so the archive's percentiles
        // mix both kinds. Only round 0's row count is printed.
        sq.by = round % 2 == 0 ? archive::StatsBy::Label : archive::StatsBy::Total;
        auto start = Clock::now();
        const auto result = a.stats(sq);
        statsMs.push_back(msSince(start));
        if (round == 0) {
            std::printf("  stats 30 days by hour by label: %zu rows\n", std::get<archive::Stats>(result).rows.size());
        }
        // The bare table can only count its rows: the same answer from the messages themselves.
        start = Clock::now();
        sqlite3_stmt* s = nullptr;
        // Integer division turns each time into an hour number. The query has no time bounds, and
        // it groups by hour and label in every round, whichever grouping the archive was asked
        // for.
        sqlite3_prepare_v2(bareDb, "SELECT time_ms / 3600000, label, count(*) FROM m GROUP BY 1, 2", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
        }
        sqlite3_finalize(s);
        bareStatsMs.push_back(msSince(start));
    }
    const Percentiles stats = percentiles(statsMs);
    const Percentiles bareStats = percentiles(bareStatsMs);
    std::printf("  stats 30 days by hour                         %6.2f / %6.2f ms     %6.2f / %6.2f ms (GROUP BY over the "
                "rows)\n",
                stats.p50, stats.p95, bareStats.p50, bareStats.p95);

    auto start = Clock::now();
    sqlite3* reopened = nullptr;
    sqlite3_open(bareFile.c_str(), &reopened);
    // sqlite3_open does not read the schema; the first statement does. This query makes the bare
    // open time include loading the schema.
    sqlite3_exec(reopened, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    sqlite3_close(reopened);
    std::printf("  open the archive: %.1f ms (bare file: %.1f ms)\n", openMs, msSince(start));
    sqlite3_close(bareDb);

    std::printf("  plans:\n");
    {
        store::sqlite::Connection c(file, store::sqlite::OpenMode::ExistingOnly);
        for (const auto& [name, plan] : archive::detail::queryPlans(c)) {
            std::string oneLine = plan;
            // Newlines become '|', so each plan prints on one line beside its name.
            for (char& ch : oneLine) {
                if (ch == '\n') {
                    ch = '|';
                }
            }
            std::printf("    %-28s %s\n", name.c_str(), oneLine.c_str());
        }
    }
}

// --- retention
void retention(const std::string& dir, double scale, int days) {
    constexpr double kRate = 50; // messages per second
    // At the default scale of 0.01, a day has 43200 messages spaced 2000 simulated ms apart: 43200
    // × 2000 ms is exactly one day. At scale 1 they are 20 ms apart.
    const double perDay = 86400 * kRate * scale;
    const double stepMs = 1000.0 / (kRate * scale);
    std::printf("== retention: %d simulated days at %.0f messages/s, scale %.3g (%.0f messages a simulated day), "
                "ArchiveDays 30\n",
                days, kRate, scale, perDay);
    const std::string file = dir + "/retention.db";
    removeArchive(file);
    std::int64_t now = kStartMs;
    archive::ArchiveOptions o = options(file);
    o.retention.archiveDays = 30;
    o.retention.alertKeepDays = 365;
    // The archive reads the simulated clock through this reference, so its retention ages messages
    // by simulated time, not wall time.
    o.nowMs = [&now] { return now; };
    o.maintenanceInterval = std::chrono::minutes(10);
    o.queueLimit = 200000;
    Traffic traffic(3);
    archive::Archive a(o);
    // The term's result is discarded. Matching messages fall under alertKeepDays (365) rather than
    // the 30 archive days.
    static_cast<void>(a.addAlertTerm({0, archive::AlertField::Text, "MAYDAY", false}));
    // A separate read connection on the same file, used only to measure the index's shape after
    // each day.
    store::sqlite::Connection reader(file, store::sqlite::OpenMode::ExistingOnly);
    std::printf("  day   messages   file MB   WAL MB   index MB  folds  longest step ms   s/day\n");
    double totalSeconds = 0;
    for (int day = 1; day <= days; ++day) {
        const auto start = Clock::now();
        const std::int64_t dayStart = kStartMs + (day - 1) * kDayMs;
        const auto count = static_cast<std::int64_t>(perDay);
        for (std::int64_t i = 0; i < count; ++i) {
            // The time is computed from i rather than accumulated, so rounding error in stepMs
            // does not build up over the day.
            const std::int64_t t = dayStart + static_cast<std::int64_t>(static_cast<double>(i) * stepMs);
            a.append(traffic.next(t));
            if (i % 20000 == 19999) {
                a.drain(); // keeps the simulated clock beside the writer
            }
            // The clock moves forward only after the append, so the archive never sees a clock
            // earlier than the message it is taking.
            now = t;
        }
        a.drain();
        // The day's last pass (the writer started one every 10 simulated minutes, one step
        // between batches), run to its end.
        now = dayStart + kDayMs;
        // maintain() runs with the clock at the day's end, so anything older than 30 days by then
        // is due.
        a.maintain();
        // took covers the day's appends, drains and final pass, so s/day is real seconds per
        // simulated day.
        const double took = seconds(Clock::now() - start);
        totalSeconds += took;
        const archive::ArchiveCounts counts = a.counts();
        const auto shape = archive::detail::readIndexShape(reader);
        std::printf("  %3d  %9lld  %8.1f  %7.1f  %8.1f  %5llu  %15.1f  %6.1f\n", day,
                    static_cast<long long>(counts.messages), double(counts.fileBytes) / 1e6,
                    double(counts.walBytes) / 1e6, shape ? double(shape->pages) * 4050 / 1e6 : 0.0,
                    static_cast<unsigned long long>(counts.indexFolds), double(counts.longestMaintenanceStepUs) / 1000,
                    took);
        std::fflush(stdout);
    }
    std::printf("  %d days in %.0f s; the longest maintenance step (the longest the writer held up new messages "
                "for retention): %.1f ms\n",
                days, totalSeconds, double(a.counts().longestMaintenanceStepUs) / 1000);
}

} // namespace

int main(int argc, char** argv) {
    int messages = 1000000;
    int ingestCount = 200000;
    std::size_t batchSize = archive::ArchiveOptions{}.batchSize;
    double scale = 0.01;
    int days = 60;
    std::string only;
    bool reuse = false;
    std::string dir = std::filesystem::temp_directory_path() / "bench_archive";
    // Arguments are read as name/value pairs. A trailing name without a value and any unknown name
    // are ignored. std::stoi and std::stod throw on non-numeric values.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--messages") {
            // Every numeric option is clamped, so out-of-range input is moved to the nearest bound
            // rather than rejected. For example, --messages 10 runs 1000.
            messages = std::max(1000, std::stoi(value));
        } else if (name == "--ingest") {
            ingestCount = std::max(1000, std::stoi(value));
        } else if (name == "--batch") {
            batchSize = static_cast<std::size_t>(std::clamp(std::stoi(value), 1, 100000));
        } else if (name == "--scale") {
            scale = std::clamp(std::stod(value), 0.0001, 1.0);
        } else if (name == "--days") {
            days = std::clamp(std::stoi(value), 1, 400);
        } else if (name == "--only") {
            only = value;
        } else if (name == "--reuse") {
            // Only the exact value "1" turns reuse on.
            reuse = value == "1";
        } else if (name == "--dir") {
            dir = value;
        }
    }
    std::filesystem::create_directories(dir);
    std::printf("SQLite %s\n", sqlite3_libversion());
    // The sections run in a fixed order: ingest, search, retention. Any --only value other than
    // the three names runs none of them.
    if (only.empty() || only == "ingest") {
        ingest(dir, ingestCount, batchSize);
    }
    if (only.empty() || only == "search") {
        search(dir, messages, reuse);
    }
    if (only.empty() || only == "retention") {
        retention(dir, scale, days);
    }
    return 0;
}
