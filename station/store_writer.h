#pragma once
// StoreWriter: the store's inserts on a thread of their own, so that the station's thread handles
// the next decoded text while the store opens its file, inserts a row, syncs it to disk and
// releases it again (about a millisecond per message on a good disk, far more on a busy one).
//
// The store front end is not made for more than one caller at a time, so this writer is the only
// one that inserts: it takes the rows strictly in the order they came and writes them one by one,
// each with the store's own open, insert and close. Reads and deletes stay on the station's thread
// and wait first (drain()) for every insert queued before them, so the history shows every message
// received before it was asked for, and a delete removes every one of them.
//
// The station's thread never waits on the store for more than a moment. The queue in memory holds
// at most kMaxQueued rows (and about kMaxQueuedBytes of text); when it is full, the rows wait in
// the spool file instead (StoreSpool, bounded in size) and are read back in order as the queue
// empties. A row that finds the spool full too (or, without a spool, the queue full for
// kMaxInsertWait) is counted as missed with the reason: the store locked by another process, or
// the store not keeping up. Each write waits for another process's lock on the file at most
// LockWait::kDefaultLimit.
//
// Nothing accepted is lost without a word when the process dies: each row goes to the spool
// before it is queued and is marked there once stored or counted as missed; the next start stores
// what the spool still holds (openSpool). At the end of the run, stop() gives the store a bounded
// time; the rows it has not written by then are reported as missed by this run and stay in the
// spool, where the next start stores them.
//
// What became of each row (stored, or the reason it was not) comes back on the thread that made
// the writer, in the order of the rows, through the outcome function: exactly one call per row,
// as if the insert had been made there.

#include "station/store_spool.h"
#include "store/store_backend.h" // PlaneRow

#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace station {

// What the spool held at start and became of it.
struct SpoolReport {
    std::string file;
    std::string error; // the spool could not be read or written: the writer runs without it
    // Rows the last run accepted and did not store, queued again now.
    std::uint64_t requeued = 0;
    // The row the last run was writing when it ended was found in the store already.
    std::uint64_t alreadyStored = 0;
    // Missed by the last run after its last report: it ended before it could say.
    std::uint64_t missedUnreported = 0;
    // Lines that were not sound records (each at most one row, missed).
    std::uint64_t damagedLines = 0;
    std::string firstDamage;
    [[nodiscard]] bool anything() const {
        return !error.empty() || requeued != 0 || alreadyStored != 0 || missedUnreported != 0 ||
               damagedLines != 0;
    }
};

class StoreWriter final : public QObject {
    Q_OBJECT

public:
    // `failure`: the reason a row was not stored (file and cause); nothing when it was.
    using Outcome = std::function<void(const std::optional<std::string>& failure)>;

    // Some seconds of a busy channel: a burst, or a store that stalls for a moment, costs nothing.
    static constexpr std::size_t kMaxQueued = 256;
    static constexpr std::size_t kMaxQueuedBytes = std::size_t{4} << 20;
    // The longest insert() waits for room in a full queue.
    static constexpr std::chrono::milliseconds kMaxInsertWait{20};
    // The longest drain() waits: a read barrier for the history, bounded like everything else.
    static constexpr std::chrono::milliseconds kMaxDrainWait{30000};
    // Rows waiting in the spool beyond the queue (their places are kept in memory).
    static constexpr std::size_t kMaxSpilled = 200000;
    // What stop() gives the store at the end of the run by default: well inside the five seconds
    // a stop may take, the unit's TimeoutStopSec above them.
    static constexpr std::chrono::milliseconds kStopWait{2000};
    static constexpr std::chrono::milliseconds kBigWriteTurnWait{2000};

    explicit StoreWriter(Outcome outcome, QObject* parent = nullptr);
    // stop(kStopWait), when stop() has not been called.
    ~StoreWriter() override;
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // Opens the spool file `path` for the store of kind DBType in file DBName: what the last run
    // left there is queued first (the row it may have been writing when it died only when the
    // store does not hold it already), then every row inserted is spooled before it is queued.
    // Call before the first insert.
    SpoolReport openSpool(const std::string& path, std::int32_t DBType, const std::string& DBName);
    // Held while a row of a megabyte or more is written (waited for at most kBigWriteTurnWait, then
    // written all the same), for another writer of the station to share (the archive's): SQLite's
    // copies of one big text are then never made by both at the same moment.
    [[nodiscard]] std::shared_ptr<std::timed_mutex> bigWriteTurn() const { return m_bigWriteTurn; }

    // Queues one row for the store of kind DBType in file DBName, in memory or in the spool;
    // counts it as missed when neither has room.
    void insert(std::int32_t DBType, const std::string& DBName, store::PlaneRow row);

    // Waits until every row queued so far is written (at most `limit`), then reports the outcomes
    // not yet reported. True when the store file then holds every row inserted before the call.
    bool drain(std::chrono::milliseconds limit = kMaxDrainWait);

    // The end of the run: writes what it can within `limit`, then gives up any wait for a lock;
    // every row still queued is reported as missed and stays in the spool. The writer takes
    // nothing more afterwards (later rows are missed).
    void stop(std::chrono::milliseconds limit = kStopWait);

    // The store's spell of failures has been reported with its count: the spool no longer needs
    // to keep the missed rows for a report of the next start.
    void missedReported();

    // Rows that stop() left in the spool for the next start, and the spool ("" without one).
    [[nodiscard]] std::uint64_t keptForNextStart() const;
    [[nodiscard]] std::string spoolFile() const;

    // Rows queued or being written.
    [[nodiscard]] std::size_t pending() const;
    // The row being written waits for another process's lock on the store file.
    [[nodiscard]] bool waitingForLock() const { return m_lockWaiting.load(); }

    // How long the writer has sat with nothing to write since it started: the share of a run it
    // spent waiting shows whether the store kept pace with the station or the station with it.
    [[nodiscard]] std::chrono::nanoseconds idleTime() const;

private:
    struct Job {
        StoreSpool::Row spooled; // the id is 0 without a spool
        std::int32_t DBType;
        std::string DBName;
        std::size_t bytes;
        std::optional<std::string> unreadable; // a row the spool could not give back
    };
    // The outcomes in the order of the rows, a run of rows alike as one entry.
    struct Outcomes {
        bool done = false;
        bool marked = false; // missed and marked so in the spool
        std::optional<std::string> failure;
        std::uint64_t rows = 1;
    };

    void run();
    void startThread();
    void queueReport();
    void reportOutcomes();
    void addOutcome(Outcomes outcomes);
    void settleFirstPending(std::optional<std::string> failure, bool marked);
    void missAtTheDoor(const std::string& reason);
    void refillFromSpool();
    void joinThread(std::chrono::milliseconds limit);
    [[nodiscard]] bool idle() const { return m_queue.empty() && m_spilled.empty() && !m_writing; }

    Outcome m_outcome;
    mutable std::mutex m_mutex;
    std::condition_variable m_work;  // a job queued, or the end
    std::condition_variable m_space; // a job taken off the queue
    std::condition_variable m_idle;  // the queue is empty and no job is being written
    std::deque<Job> m_queue;
    std::size_t m_queuedBytes = 0;
    // Rows beyond the queue, waiting in the spool, for the spool's own store.
    std::deque<StoreSpool::Place> m_spilled;
    std::int32_t m_spoolDBType = 0;
    std::string m_spoolDBName;
    bool m_writing = false;
    bool m_stopping = false;
    bool m_stopped = false;
    std::uint64_t m_kept = 0;
    // The queue was full and a row was missed: the rows that follow do not wait for room.
    bool m_overflowing = false;
    std::deque<Outcomes> m_outcomes;
    bool m_reportQueued = false;
    // Rows marked missed in the spool whose outcome has reached the outcome function.
    std::uint64_t m_markedReported = 0;
    std::chrono::nanoseconds m_idleTime{0};
    std::atomic<bool> m_giveUp{false};
    std::atomic<bool> m_lockWaiting{false};
    std::unique_ptr<StoreSpool> m_spool;
    const std::shared_ptr<std::timed_mutex> m_bigWriteTurn = std::make_shared<std::timed_mutex>();
    std::thread m_thread; // started with the first row
};

} // namespace station
