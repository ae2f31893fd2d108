/*
 * Runs the store's inserts on a thread of its own and hands each row's outcome back in the order
 * the rows came. insert() puts a row in the memory queue or, when that is full or rows already
 * wait there, in the spool, and adds a pending entry to m_outcomes. run() takes jobs one at a
 * time, refills the queue from the spool, writes the row, marks it in the spool and settles the
 * first pending outcome. reportOutcomes(), posted to the creating thread, stops at the first
 * unsettled entry so calls keep row order. All shared state is under m_mutex; openSpool() comes
 * before the first insert, and stop() or the destructor ends the thread, leaving unwritten rows in
 * the spool.
 */
#include "station/store_writer.h"

#include "station/process_memory.h"
#include "store/database.h"

#include <iterator>
#include <utility>
#include <vector>

namespace station {

namespace {

// Sums only the text fields: this is the size that the queue allowance and the big-row threshold
// count.
std::size_t textBytes(const store::PlaneRow& row) {
    return row.date.size() + row.hour.size() + row.mode.size() + row.address.size() + row.flight.size() +
           row.label.size() + row.bloc.size() + row.msn.size() + row.data.size();
}

} // namespace

StoreWriter::StoreWriter(Outcome outcome, QObject* parent) : QObject(parent), m_outcome(std::move(outcome)) {}

StoreWriter::~StoreWriter() {
    // Unlike stop(), this reports none of the outcomes the join settles; after stop() it returns
    // at once.
    joinThread(kStopWait);
}

SpoolReport StoreWriter::openSpool(const std::string& path, std::int32_t DBType, const std::string& DBName) {
    SpoolReport report;
    report.file = path;
    auto spool = std::make_unique<StoreSpool>(path);
    StoreSpool::Leftover leftover;
    // On failure m_spool stays empty, and every later row takes the queue path alone.
    if (auto error = spool->open(leftover)) {
        report.error = std::move(*error);
        return report;
    }
    report.missedUnreported = leftover.missedUnreported;
    report.damagedLines = leftover.damagedLines;
    report.firstDamage = leftover.firstDamage;
    std::size_t first = 0;
    // Only the row the last run was writing when it ended may be in the store already.
    if (!leftover.waiting.empty()) {
        const std::optional<StoreSpool::Row> row = spool->read(leftover.waiting.front());
        // Only a row that is read back whole and found in the store is marked stored and skipped;
        // any other answer queues it again.
        if (row && store::storeHolds(DBType, DBName, row->row) == true) {
            spool->stored(row->id);
            report.alreadyStored = 1;
            first = 1;
        }
    }
    std::unique_lock lock(m_mutex);
    m_spool = std::move(spool);
    m_spoolDBType = DBType;
    m_spoolDBName = DBName;
    // Each requeued row gets a pending outcome (merged into one entry by addOutcome), so the
    // outcome function hears of it like any inserted row.
    for (std::size_t i = first; i < leftover.waiting.size(); ++i) {
        m_spilled.push_back(leftover.waiting[i]);
        addOutcome(Outcomes{});
        ++report.requeued;
    }
    // With nothing left, the file is cut back now; otherwise the thread is started here, since no
    // insert may come to start it.
    if (m_spilled.empty()) {
        m_spool->clear();
    } else {
        refillFromSpool();
        startThread();
        lock.unlock();
        m_work.notify_one();
    }
    return report;
}

void StoreWriter::startThread() {
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { run(); });
    }
}

void StoreWriter::insert(std::int32_t DBType, const std::string& DBName, store::PlaneRow row) {
    // Measured before the row is moved into a job or the spool.
    const std::size_t bytes = textBytes(row);
    {
        std::unique_lock lock(m_mutex);
        if (m_stopped) {
            missAtTheDoor(DBName + ": storing a message: the store writer has stopped");
            return;
        }
        startThread();
        // A row larger than the whole allowance still goes, alone.
        const auto room = [&] {
            // An empty queue always has room, so a row larger than kMaxQueuedBytes is taken alone
            // rather than never.
            return m_queue.empty() ||
                   (m_queue.size() < kMaxQueued && m_queuedBytes + bytes <= kMaxQueuedBytes);
        };
        // Only rows for the spool's own store may wait in it, because refillFromSpool() gives
        // every read-back row m_spoolDBType and m_spoolDBName.
        const bool spoolable = m_spool && DBType == m_spoolDBType && DBName == m_spoolDBName;
        // Made only for a row that is missed.
        const auto why = [&] {
            return DBName + ": storing a message: " +
                   (m_lockWaiting.load() ? std::string(store::kLockedReason)
                                         : std::string("the store is not keeping up"));
        };
        // Once a row waits in the spool, every later row goes behind it even when the queue has
        // room again. A spoolable row never waits for room.
        if (spoolable && (!m_spilled.empty() || !room())) {
            // Behind the rows already waiting in the spool, in their order.
            if (m_spilled.size() >= kMaxSpilled || m_spool->bytes() >= StoreSpool::kMaxBytes) {
                missAtTheDoor(why() + " (" + std::to_string(m_queue.size() + m_spilled.size()) +
                              " messages wait for it, the spool is full)");
                return;
            }
            const std::optional<StoreSpool::Place> place =
                m_spool->accepted(StoreSpool::Row{m_spool->nextId(), std::move(row)});
            // The failed write closed the spool; dropping it here sends every later row down the
            // queue path.
            if (!place) {
                m_spool.reset(); // a full disk: the writer goes on without it
                missAtTheDoor(DBName + ": storing a message: the spool cannot be written");
                return;
            }
            m_spilled.push_back(*place);
            addOutcome(Outcomes{});
            m_work.notify_one();
            return;
        }
        // Reached when the spool was dropped or the row is for another store; passing the waiting
        // rows would break the order.
        if (!m_spilled.empty()) {
            // Rows wait in a spool that can take no more: this one cannot pass them.
            missAtTheDoor(why() + " (" + std::to_string(m_queue.size() + m_spilled.size()) +
                          " messages wait for it)");
            return;
        }
        if (!room()) {
            // After one miss, the following rows do not each wait kMaxInsertWait. A stalled store
            // costs the first row 20 ms, and the next rows are missed at once until one finds room
            // and clears the flag.
            if (m_overflowing || !m_space.wait_for(lock, kMaxInsertWait, room)) {
                m_overflowing = true;
                missAtTheDoor(why() + " (" + std::to_string(m_queue.size()) + " messages wait for it)");
                return;
            }
        }
        m_overflowing = false;
        Job job{StoreSpool::Row{0, std::move(row)}, DBType, DBName, bytes, std::nullopt};
        // The + record is written before the job is queued; if that write fails, the row is still
        // queued, but without a spool from then on.
        if (spoolable) {
            job.spooled.id = m_spool->nextId();
            if (!m_spool->accepted(job.spooled)) {
                m_spool.reset();
            }
        }
        m_queue.push_back(std::move(job));
        m_queuedBytes += bytes;
        addOutcome(Outcomes{});
    }
    // Notified after the lock is released, so the woken writer does not block on it at once.
    m_work.notify_one();
}

void StoreWriter::refillFromSpool() {
    // Only the current bytes are compared, since a spilled row's size is known only once it is
    // read; the queue can therefore pass kMaxQueuedBytes by one row.
    while (!m_spilled.empty() &&
           (m_queue.empty() || (m_queue.size() < kMaxQueued && m_queuedBytes < kMaxQueuedBytes))) {
        const StoreSpool::Place place = m_spilled.front();
        m_spilled.pop_front();
        // The job keeps the place's id even when the read fails, so run() still marks that id
        // missed in the spool.
        Job job{StoreSpool::Row{place.id, {}}, m_spoolDBType, m_spoolDBName, 0, std::nullopt};
        std::optional<StoreSpool::Row> row = m_spool ? m_spool->read(place) : std::nullopt;
        if (row) {
            job.spooled = std::move(*row);
            job.bytes = textBytes(job.spooled.row);
        } else {
            // The spool failed, or the file changed under the writer (removed, cut): the row
            // cannot be had any more. It is missed in its turn.
            job.unreadable = m_spoolDBName + ": storing a message: it could not be read back from the spool";
        }
        m_queuedBytes += job.bytes;
        m_queue.push_back(std::move(job));
    }
}

void StoreWriter::addOutcome(Outcomes outcomes) {
    // Merges only alike entries: pending ones (not done, no failure) pile up as one, and so do
    // misses at the door with the same reason.
    if (!m_outcomes.empty()) {
        Outcomes& last = m_outcomes.back();
        if (last.done == outcomes.done && last.marked == outcomes.marked &&
            last.failure == outcomes.failure) {
            last.rows += outcomes.rows;
            return;
        }
    }
    m_outcomes.push_back(std::move(outcomes));
}

// Settles one row: the first unsettled entry loses a row, which either joins the done entry before
// it, when alike, or becomes its own done entry. With [stored x3][pending x2], a success gives
// [stored x4][pending x1] and a failure gives [stored x3][failed x1][pending x1].
void StoreWriter::settleFirstPending(std::optional<std::string> failure, bool marked) {
    auto pending = m_outcomes.begin();
    while (pending != m_outcomes.end() && pending->done) {
        ++pending;
    }
    if (pending == m_outcomes.end()) {
        return;
    }
    Outcomes settled{true, marked, std::move(failure), 1};
    if (pending != m_outcomes.begin()) {
        Outcomes& before = *std::prev(pending);
        if (before.marked == settled.marked && before.failure == settled.failure) {
            ++before.rows;
            if (--pending->rows == 0) {
                m_outcomes.erase(pending);
            }
            return;
        }
    }
    if (pending->rows == 1) {
        *pending = std::move(settled);
        return;
    }
    --pending->rows;
    m_outcomes.insert(pending, std::move(settled));
}

// Called under the lock. The missed row takes a fresh id, written only as a ! mark. Its done entry
// goes behind any pending ones, keeping the rows' order.
void StoreWriter::missAtTheDoor(const std::string& reason) {
    bool marked = false;
    if (m_spool) {
        marked = m_spool->missed(m_spool->nextId());
    }
    addOutcome(Outcomes{true, marked, reason, 1});
    queueReport();
}

bool StoreWriter::drain(std::chrono::milliseconds limit) {
    bool idle = false;
    {
        std::unique_lock lock(m_mutex);
        // Reporting follows outside the lock, on the caller's thread, even when the wait timed
        // out.
        idle = m_idle.wait_for(lock, limit, [this] { return this->idle(); });
    }
    reportOutcomes();
    return idle;
}

void StoreWriter::joinThread(std::chrono::milliseconds limit) {
    {
        std::unique_lock lock(m_mutex);
        if (m_stopped) {
            return;
        }
        // A store locked by another process will not take the rest in time: no use waiting for it.
        m_idle.wait_for(lock, limit, [this] { return idle() || m_lockWaiting.load(); });
        m_stopping = true;
        // m_giveUp is also the LockWait flag in run(), so a write that waits for another process's
        // lock gives up too.
        m_giveUp = true;
    }
    m_work.notify_all();
    if (m_thread.joinable()) {
        // Joined without the lock, which run() needs in order to finish.
        m_thread.join();
    }
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    // What is left stays in the spool for the next start.
    const std::string reason =
        ": storing a message: not stored before the station stopped" +
        (m_spool ? "; kept in " + m_spool->path() + " for the next start" : std::string());
    // Queued rows are settled first, then spilled ones, which is the order of the rows and of
    // their pending outcomes. None of them is marked in the spool, so their + lines stay for the
    // next start.
    for (const Job& job : m_queue) {
        settleFirstPending(job.DBName + reason, false);
    }
    for (std::size_t i = 0; i < m_spilled.size(); ++i) {
        settleFirstPending(m_spoolDBName + reason, false);
    }
    if (m_spool) {
        // Without a spool nothing is kept, though the rows are reported as missed all the same.
        m_kept = m_queue.size() + m_spilled.size();
    }
    m_queue.clear();
    m_spilled.clear();
    m_queuedBytes = 0;
}

void StoreWriter::stop(std::chrono::milliseconds limit) {
    joinThread(limit);
    reportOutcomes();
}

void StoreWriter::missedReported() {
    std::lock_guard lock(m_mutex);
    if (m_spool) {
        // m_markedReported counts the marked misses that reportOutcomes() passed on; the spool
        // records that many as reported.
        m_spool->missedReported(m_markedReported);
    }
    m_markedReported = 0;
}

std::uint64_t StoreWriter::keptForNextStart() const {
    std::lock_guard lock(m_mutex);
    return m_kept;
}

std::string StoreWriter::spoolFile() const {
    std::lock_guard lock(m_mutex);
    return m_spool ? m_spool->path() : std::string();
}

std::size_t StoreWriter::pending() const {
    std::lock_guard lock(m_mutex);
    // Rows waiting in the spool are not counted.
    return m_queue.size() + (m_writing ? 1 : 0);
}

std::chrono::nanoseconds StoreWriter::idleTime() const {
    std::lock_guard lock(m_mutex);
    return m_idleTime;
}

void StoreWriter::run() {
    // m_giveUp lets stop() end a wait for another process's lock; m_lockWaiting makes that wait
    // visible to insert() and joinThread().
    const store::LockWait lockWait{store::LockWait::kDefaultLimit, &m_giveUp, &m_lockWaiting};
    std::unique_lock lock(m_mutex);
    bool wroteBigRow = false;
    for (;;) {
        if (wroteBigRow) {
            // The row's megabytes (and SQLite's copies of them, made on this thread) are freed by
            // now: they go back to the system rather than stay with this thread's heap.
            wroteBigRow = false;
            // Memory is returned without the lock, so inserts are not held up meanwhile.
            lock.unlock();
            returnFreeMemory();
            lock.lock();
        }
        if (m_queue.empty() && !m_stopping) {
            const auto waitStart = std::chrono::steady_clock::now();
            m_work.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            m_idleTime += std::chrono::steady_clock::now() - waitStart;
        }
        // After a give-up, the rest stay queued for joinThread() to report and the spool to keep.
        if (m_queue.empty() || m_giveUp) {
            return; // everything written, or the rest left to the next start
        }
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        m_queuedBytes -= job.bytes;
        wroteBigRow = job.bytes >= kBigTextBytes;
        // Taking the front job made room, so the next spilled rows are read back now.
        refillFromSpool();
        m_writing = true;
        lock.unlock();
        // Wakes an insert() that waits in m_space for room.
        m_space.notify_one();

        std::unique_lock<std::timed_mutex> turn;
        // The shared turn is waited for at most kBigWriteTurnWait; the row is written whether or
        // not the turn was obtained.
        if (wroteBigRow) {
            turn = std::unique_lock(*m_bigWriteTurn, std::defer_lock);
            (void)turn.try_lock_for(kBigWriteTurnWait);
        }
        std::optional<std::string> failure =
            job.unreadable ? job.unreadable
                           : store::storeMessage(job.DBType, job.DBName, job.spooled.row, lockWait);
        if (turn.owns_lock()) {
            turn.unlock();
        }

        lock.lock();
        m_writing = false;
        // The row is put back unmarked and its outcome unsettled, so joinThread() reports it with
        // the rest and the spool keeps it.
        if (failure && m_giveUp) {
            // Given up at the stop: the row waits in the spool with the rest.
            m_queue.push_front(std::move(job));
            m_idle.notify_all();
            return;
        }
        bool marked = false;
        // Id 0 means the row was queued without a spool. marked tells reportOutcomes() that this
        // miss counts toward missedReported().
        if (m_spool && job.spooled.id != 0) {
            const bool written =
                failure ? (marked = m_spool->missed(job.spooled.id)) : m_spool->stored(job.spooled.id);
            if (!written) {
                m_spool.reset();
                marked = false;
            }
        }
        settleFirstPending(std::move(failure), marked);
        queueReport();
        // Nothing is queued, spilled or being written, so every row has its mark and the spool can
        // be cut back.
        if (idle()) {
            if (m_spool) {
                m_spool->clear();
            }
            m_idle.notify_all();
        } else if (m_spool && m_spilled.empty() && m_spool->bytes() > StoreSpool::kCompactBytes) {
            std::vector<const StoreSpool::Row*> waiting;
            waiting.reserve(m_queue.size());
            for (const Job& queued : m_queue) {
                waiting.push_back(&queued.spooled);
            }
            m_spool->compactIfLarge(waiting);
        }
    }
}

void StoreWriter::queueReport() {
    // One posted call at a time: the flag stays set until reportOutcomes() finds nothing ready, so
    // rows settled meanwhile are reported by that same call.
    if (!m_reportQueued) {
        m_reportQueued = true;
        QMetaObject::invokeMethod(this, &StoreWriter::reportOutcomes, Qt::QueuedConnection);
    }
}

void StoreWriter::reportOutcomes() {
    // One at a time, taken under the lock: a listener that lets events run (a message box, a
    // drain of its own) finds the rest still in order.
    for (;;) {
        std::optional<std::string> failure;
        {
            std::lock_guard lock(m_mutex);
            // Stops at the first unsettled row, so a later row's outcome never goes out before an
            // earlier one's.
            if (m_outcomes.empty() || !m_outcomes.front().done) {
                m_reportQueued = false;
                return;
            }
            Outcomes& front = m_outcomes.front();
            failure = front.failure;
            if (front.marked) {
                ++m_markedReported;
            }
            if (--front.rows == 0) {
                m_outcomes.pop_front();
            }
        }
        if (m_outcome) {
            // Called without the lock, so the outcome function may call insert() or drain() on
            // this writer.
            m_outcome(failure);
        }
    }
}

} // namespace station
