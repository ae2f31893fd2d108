#include "station/store_writer.h"

#include "store/database.h"

#include <utility>

namespace station {

namespace {

std::size_t textBytes(const store::PlaneRow& row) {
    return row.date.size() + row.hour.size() + row.mode.size() + row.address.size() + row.flight.size() +
           row.label.size() + row.bloc.size() + row.msn.size() + row.data.size();
}

} // namespace

StoreWriter::StoreWriter(Outcome outcome, QObject* parent) : QObject(parent), m_outcome(std::move(outcome)) {}

StoreWriter::~StoreWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_work.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void StoreWriter::insert(std::int32_t DBType, const std::string& DBName, store::PlaneRow row) {
    const std::size_t bytes = textBytes(row);
    {
        std::unique_lock lock(m_mutex);
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { run(); });
        }
        // A row larger than the whole allowance still goes, alone.
        m_space.wait(lock, [&] {
            return m_queue.empty() ||
                   (m_queue.size() < kMaxQueued && m_queuedBytes + bytes <= kMaxQueuedBytes);
        });
        m_queue.push_back(Job{DBType, DBName, std::move(row), bytes});
        m_queuedBytes += bytes;
    }
    m_work.notify_one();
}

void StoreWriter::drain() {
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_writing; });
    }
    reportOutcomes();
}

std::size_t StoreWriter::pending() const {
    std::lock_guard lock(m_mutex);
    return m_queue.size() + (m_writing ? 1 : 0);
}

std::chrono::nanoseconds StoreWriter::idleTime() const {
    std::lock_guard lock(m_mutex);
    return m_idleTime;
}

void StoreWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_queue.empty() && !m_stopping) {
            const auto waitStart = std::chrono::steady_clock::now();
            m_work.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            m_idleTime += std::chrono::steady_clock::now() - waitStart;
        }
        if (m_queue.empty()) {
            return; // stopping, and everything written
        }
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        m_queuedBytes -= job.bytes;
        m_writing = true;
        lock.unlock();
        m_space.notify_one();

        std::optional<std::string> failure = store::storeMessage(job.DBType, job.DBName, job.row);

        lock.lock();
        m_writing = false;
        m_outcomes.push_back(std::move(failure));
        if (!m_reportQueued) {
            m_reportQueued = true;
            QMetaObject::invokeMethod(this, &StoreWriter::reportOutcomes, Qt::QueuedConnection);
        }
        if (m_queue.empty()) {
            m_idle.notify_all();
        }
    }
}

void StoreWriter::reportOutcomes() {
    // One at a time, taken under the lock: a listener that lets events run (a message box, a
    // drain of its own) finds the rest still in order.
    for (;;) {
        std::optional<std::string> failure;
        {
            std::lock_guard lock(m_mutex);
            if (m_outcomes.empty()) {
                m_reportQueued = false;
                return;
            }
            failure = std::move(m_outcomes.front());
            m_outcomes.pop_front();
        }
        if (m_outcome) {
            m_outcome(failure);
        }
    }
}

} // namespace station
