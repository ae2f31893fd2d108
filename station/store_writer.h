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
// Nothing is dropped: the queue holds at most kMaxQueued rows (and about kMaxQueuedBytes of text);
// when it is full, insert() waits until the writer has taken one. So the memory stays bounded
// however slow the disk is, and at the end of the run drain() has at most that many rows to write.
//
// What became of each row (stored, or the reason it was not) comes back on the thread that made
// the writer, in the order of the rows, through the outcome function: exactly one call per row,
// as if the insert had been made there.

#include "store/store_backend.h" // PlaneRow

#include <QObject>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace station {

class StoreWriter final : public QObject {
    Q_OBJECT

public:
    // `failure`: the reason a row was not stored (file and cause); nothing when it was.
    using Outcome = std::function<void(const std::optional<std::string>& failure)>;

    static constexpr std::size_t kMaxQueued = 32;
    static constexpr std::size_t kMaxQueuedBytes = std::size_t{1} << 20;

    explicit StoreWriter(Outcome outcome, QObject* parent = nullptr);
    // Writes what is still queued (without reporting it) and stops the thread.
    ~StoreWriter() override;
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // Queues one row for the store of kind DBType in file DBName. Waits while the queue is full.
    void insert(std::int32_t DBType, const std::string& DBName, store::PlaneRow row);

    // Waits until every row queued so far is written, then reports the outcomes not yet reported.
    // Afterwards the store file holds every row inserted before the call.
    void drain();

    // Rows queued or being written.
    [[nodiscard]] std::size_t pending() const;

    // How long the writer has sat with nothing to write since it started: the share of a run it
    // spent waiting shows whether the store kept pace with the station or the station with it.
    [[nodiscard]] std::chrono::nanoseconds idleTime() const;

private:
    struct Job {
        std::int32_t DBType;
        std::string DBName;
        store::PlaneRow row;
        std::size_t bytes;
    };

    void run();
    void reportOutcomes();

    Outcome m_outcome;
    mutable std::mutex m_mutex;
    std::condition_variable m_work;  // a job queued, or the end
    std::condition_variable m_space; // a job taken off the queue
    std::condition_variable m_idle;  // the queue is empty and no job is being written
    std::deque<Job> m_queue;
    std::size_t m_queuedBytes = 0;
    bool m_writing = false;
    bool m_stopping = false;
    std::deque<std::optional<std::string>> m_outcomes;
    bool m_reportQueued = false;
    std::chrono::nanoseconds m_idleTime{0};
    std::thread m_thread; // started with the first row
};

} // namespace station
