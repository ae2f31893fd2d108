#pragma once
// StoreSpool: the store writer's record of the rows it accepted and has not yet written, in a
// small append-only file beside the store ("Zarvex.spool"), so that a station killed at any moment
// (kill -9, a crash, systemd's SIGKILL) loses no row without a word: the next start stores what the
// spool still holds, or counts it as missed.
//
// Each line is one record, written with one plain write(2) on a file opened O_APPEND. No fsync:
// what a process has written stays in the kernel's page cache when the process dies, which is the
// failure this guards against (a power cut may still cost the last seconds, as it costs the log's).
//
//   +<id> <check> <date>\t<hour>\t<mode>\t<address>\t<flight>\t<label>\t<bloc>\t<msn>\t<data>
//                        a row accepted for the store, before it is queued
//   -<id> <check>        that row is in the store
//   !<id> <check>        that row (or one beyond the full queue) is counted as missed
//   =<n> <check>         n of the rows marked missed have been reported (a spell ended)
//   #<n> <check>         n rows missed and not yet reported (first line of a rewritten spool)
//
// <id> (or <n>) is a decimal number, one per row, rising through the file and from one run to the next;
// <check> a 64-bit FNV-1a of the rest of the line in hex, so a line cut short or damaged is told
// from a sound one. Tab, line feed, carriage return and backslash inside a text are written \t,
// \n, \r and \\; every other byte of the card's 8-bit text as it is.
//
// The spool is also where rows wait when the writer's queue in memory is full (a store locked by
// another process, a disk slower than the channel for a while): they are read back in order when
// the queue has room again. Its size is bounded (kMaxBytes); a row that finds it full is missed.
// The file stays small otherwise: once nothing is waiting for the store it is cut back to nothing,
// and when it grows past kCompactBytes with rows still waiting, all of them in memory, it is
// rewritten with those rows alone (a new file renamed over the old one, so a kill in between
// leaves one or the other whole).
//
// Plain C++ and POSIX; one caller at a time (the store writer holds its lock around each call).

#include "store/store_backend.h" // PlaneRow

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace station {

class StoreSpool {
public:
    // The file is rewritten once it passes this size and holds more than twice what still waits.
    static constexpr std::size_t kCompactBytes = std::size_t{4} << 20;
    // No row is added past this size: the rows that wait for the store, and their marks.
    static constexpr std::size_t kMaxBytes = std::size_t{32} << 20;
    // A spool larger than this at start is read this far; the rest is reported as damaged.
    static constexpr std::size_t kMaxReadBytes = 2 * kMaxBytes;

    struct Row {
        std::uint64_t id = 0;
        store::PlaneRow row;
    };
    // Where a row's line lies in the file.
    struct Place {
        std::uint64_t id = 0;
        std::uint64_t offset = 0;
        std::size_t length = 0;
    };

    // What the last run left in the spool.
    struct Leftover {
        // Rows accepted and neither stored nor counted as missed, in the order they came. Only the
        // first may have reached the store (the writer takes rows strictly in order and records
        // each outcome before it takes the next).
        std::vector<Place> waiting;
        // Rows the last run counted as missed after its last report: it ended before it could say.
        std::uint64_t missedUnreported = 0;
        // Lines that are not sound records (cut short, damaged, not ours), and the bytes past the
        // read limit; each such line stands for at most one row.
        std::uint64_t damagedLines = 0;
        std::string firstDamage; // what the first damaged line looked like, for the report
        [[nodiscard]] bool empty() const {
            return waiting.empty() && missedUnreported == 0 && damagedLines == 0;
        }
    };

    explicit StoreSpool(std::string path);
    ~StoreSpool();
    StoreSpool(const StoreSpool&) = delete;
    StoreSpool& operator=(const StoreSpool&) = delete;

    // Reads what the last run left and opens the file for this run, rewritten with the waiting
    // rows alone. The reason when the file cannot be read or written (the writer then runs
    // without a spool).
    std::optional<std::string> open(Leftover& leftover);
    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    [[nodiscard]] const std::string& path() const { return m_path; }

    // A new row's id: above every id the file has held.
    std::uint64_t nextId() { return m_nextId++; }

    // One record each. False when the write failed (disk full, say): the spool is then closed
    // and the writer goes on without it. A row's place, for reading it back.
    std::optional<Place> accepted(const Row& row);
    // A row written before; nothing when the file no longer holds it whole.
    [[nodiscard]] std::optional<Row> read(const Place& place) const;
    bool stored(std::uint64_t id);
    bool missed(std::uint64_t id);
    bool missedReported(std::uint64_t rows);

    // Nothing waits for the store any more: the file is cut back to nothing (to the count of
    // rows missed and not yet reported, when there are any).
    void clear();
    // Rewrites the file with `waiting` alone when it has grown past its bound.
    void compactIfLarge(const std::vector<const Row*>& waiting);
    // Rewrites the file with `waiting` alone, now.
    bool rewrite(const std::vector<const Row*>& waiting);

    [[nodiscard]] std::uint64_t bytes() const { return m_bytes; }

    // The line for one record, newline included (exposed for the tests of damaged spools).
    static std::string encodeRow(const Row& row);
    static std::string encodeMark(char kind, std::uint64_t id);

private:
    bool writeLine(const std::string& line);
    void close();

    std::string m_path;
    int m_fd = -1;
    std::uint64_t m_bytes = 0;
    std::uint64_t m_nextId = 1;
    std::uint64_t m_unreported = 0; // rows marked missed and not yet reported
};

} // namespace station
