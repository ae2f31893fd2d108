#include "archive/archive.h"

#include "acars/message_outputs.h" // latin1ToUtf8
#include "archive/archive_db.h"
#include "store/store_backend.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <sqlite3.h>
#include <thread>

namespace archive {

using detail::Connection;

namespace {

constexpr std::int64_t kMaxPositionsPerQuery = 100000;
constexpr std::int64_t kMaxStatsRows = 200000;
constexpr std::size_t kMaxAlertTerms = 1000;
constexpr std::chrono::seconds kAircraftFlushInterval(2);
// A message text from this size on is written with the writer's cache made small for it.
constexpr std::size_t kBigMessageBytes = 1024 * 1024;

// The writer's cache sized for a batch holding a message of megabytes, and back once it is
// written or has failed.
class BigMessageCache {
public:
    BigMessageCache(Connection& connection, bool bigMessage)
        : m_connection(bigMessage ? &connection : nullptr) {
        resize(true);
    }
    ~BigMessageCache() { resize(false); }
    BigMessageCache(const BigMessageCache&) = delete;
    BigMessageCache& operator=(const BigMessageCache&) = delete;

private:
    void resize(bool bigMessage) {
        if (m_connection == nullptr) {
            return;
        }
        try {
            detail::sizeWriterCache(*m_connection, bigMessage);
        } catch (const store::StoreError&) {
            // A connection that fails here fails the batch's own statements too, which report it.
        }
    }

    Connection* m_connection;
};

std::int64_t systemNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

QueryError badQuery(std::string message) {
    return {QueryError::Kind::BadQuery, std::move(message)};
}

std::optional<QueryError> checkTime(std::optional<std::int64_t> ms, const char* name) {
    if (ms && (*ms < 0 || *ms > detail::kMaxTimeMs)) {
        return badQuery(std::string(name) + " is not a time this archive holds");
    }
    return std::nullopt;
}

std::optional<QueryError> checkMessageQuery(const MessageQuery& query) {
    if (query.limit < 1 || query.limit > kMaxPageSize) {
        return badQuery("limit is a number from 1 to " + std::to_string(kMaxPageSize));
    }
    if (query.text.size() > kMaxSearchLength) {
        return badQuery("the search is longer than " + std::to_string(kMaxSearchLength) + " bytes");
    }
    for (const std::string* filter : {&query.tail, &query.flight, &query.address, &query.label, &query.stationId}) {
        if (filter->size() > kMaxFilterLength) {
            return badQuery("a filter is longer than " + std::to_string(kMaxFilterLength) + " bytes");
        }
    }
    if (query.before && *query.before < 0) {
        return badQuery("before is not a message id");
    }
    if (auto error = checkTime(query.fromMs, "from")) {
        return error;
    }
    return checkTime(query.toMs, "to");
}

struct Rejected {
    std::int64_t timeMs = 0;
};
using Task = std::function<void()>;
using Item = std::variant<Message, Rejected, Task>;

// Copies the WAL back into the file on a thread of its own, so that the sync this costs does not
// hold up the writer (whose commits, WAL and synchronous=NORMAL, do not sync). The writer's
// commits wake it once the WAL holds kWalPages pages (SQLite's own checkpoint at commit is off).
// A checkpoint runs beside the writer and the readers, and the writer starts the WAL over from
// its beginning once everything in it has been copied; the file is then cut back to
// journal_size_limit. Should the copying fall behind a flood of writes until the WAL holds
// kMaxWalPages, the writer copies and truncates it itself before going on: the WAL stays bounded
// whatever the disk.
class Checkpointer {
public:
    static constexpr int kWalPages = 1000;
    static constexpr int kMaxWalPages = 16384; // 64 MiB of 4 KiB pages

    Checkpointer(const std::string& fileName, const std::atomic<bool>& giveUp)
        : m_connection(fileName, store::sqlite::OpenMode::ExistingOnly,
                       store::LockWait{.limit = std::chrono::seconds(1), .giveUp = &giveUp}),
          m_thread([this] { run(); }) {}
    ~Checkpointer() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // sqlite3_wal_hook's callback on the writer's connection, after each commit.
    static int walHook(void* self, sqlite3* db, const char* /*name*/, int pages) {
        if (pages >= kMaxWalPages) {
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        } else if (pages >= kWalPages) {
            auto* checkpointer = static_cast<Checkpointer*>(self);
            {
                const std::lock_guard lock(checkpointer->m_mutex);
                checkpointer->m_due = true;
            }
            checkpointer->m_wake.notify_one();
        }
        return SQLITE_OK;
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_due || m_stopping; });
            if (m_stopping) {
                return;
            }
            m_due = false;
            lock.unlock();
            // A checkpoint that another one (the writer's own, after a flood) holds off is tried
            // again at the next commit.
            sqlite3_wal_checkpoint_v2(m_connection.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
        }
    }

    Connection m_connection;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_due = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace

class Archive::Impl {
public:
    Impl(ArchiveOptions options, ArchiveListener* listener)
        : m_options(std::move(options)), m_listener(listener),
          m_write(m_options.fileName, store::sqlite::OpenMode::CreateNew,
                  store::LockWait{.limit = m_options.busyTimeout, .giveUp = &m_giveUp}) {
        if (!m_options.nowMs) {
            m_options.nowMs = systemNowMs;
        }
        detail::configureConnection(m_write, true);
        detail::createSchema(m_write);
        m_writer.emplace(m_write);
        m_maintenance.emplace(m_write, m_options.retention);
        m_matcher.setTerms(detail::loadTerms(m_write));
        m_messageCount = detail::countMessages(m_write);
        m_read = std::make_unique<Connection>(m_options.fileName, store::sqlite::OpenMode::ExistingOnly, m_options.busyTimeout);
        m_checkpointer = std::make_unique<Checkpointer>(m_options.fileName, m_giveUp);
        sqlite3_wal_hook(m_write.handle(), &Checkpointer::walHook, m_checkpointer.get());
        detail::configureConnection(*m_read, false);
        m_lastMaintenanceMs = m_options.nowMs();
        m_thread = std::thread([this] { run(); });
    }

    // Writes what is queued for at most stopLimit; then a write waiting for a lock gives up, and
    // what is still queued is counted missed.
    ~Impl() {
        const auto deadline = std::chrono::steady_clock::now() + m_options.stopLimit;
        {
            std::unique_lock lock(m_mutex);
            m_stopping = true;
            m_stopDeadline = deadline;
            m_wake.notify_all();
            if (!m_stopped.wait_until(lock, deadline, [this] { return m_done; })) {
                m_giveUp = true;
            }
        }
        m_thread.join();
        sqlite3_wal_hook(m_write.handle(), nullptr, nullptr);
        m_checkpointer.reset();
        if (!m_giveUp) {
            detail::checkpoint(m_write);
        }
    }

    void enqueue(Item item) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_queue.size() < m_options.queueLimit || std::holds_alternative<Task>(item)) {
                m_queue.push_back(std::move(item));
                m_wake.notify_one();
                return;
            }
        }
        ++m_missed;
        if (m_listener != nullptr) {
            m_listener->writeFailed(m_options.fileName + ": the archive's queue is full (" +
                                        std::to_string(m_options.queueLimit) + " messages waiting)",
                                    1);
        }
    }

    // Runs work on the writer thread and waits for it.
    template <typename F>
    auto onWriter(F work) -> decltype(work()) {
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto result = task.get_future();
        enqueue(Task([&task] { task(); }));
        return result.get();
    }

    template <typename T, typename F>
    Result<T> read(F query, bool userSyntax = false) const {
        const std::lock_guard lock(m_readMutex);
        try {
            return query(*m_read);
        } catch (const store::StoreError& error) {
            // SQLITE_ERROR on a statement that prepared is the search expression's own fault
            // (FTS5 syntax, an unknown column); anything else is the file's.
            if (userSyntax && sqlite3_errcode(m_read->handle()) == SQLITE_ERROR) {
                return badQuery(std::string("the search cannot be read: ") + sqlite3_errmsg(m_read->handle()));
            }
            return QueryError{QueryError::Kind::Unavailable, error.what()};
        }
    }

    // One maintenance step, timed: the longest is how long the writer held up new messages.
    void maintenanceStep() {
        const auto start = std::chrono::steady_clock::now();
        detail::MaintenanceStep done;
        try {
            done = m_maintenance->step(m_messageCount);
        } catch (const store::StoreError&) {
            // Tried again at the next pass; a file that fails for good fails the next batch of
            // messages too, and that is reported.
            m_maintenance->abandon();
        }
        m_messageCount -= done.deleted;
        m_passDeleted += done.deleted;
        m_passBatches += done.batch ? 1 : 0;
        m_folds = m_maintenance->folds();
        const auto took =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        if (took > m_longestStepUs) {
            m_longestStepUs = took;
        }
    }

    // Finishes the pass under way, then runs one started by `start` to its end.
    PruneResult runPass(bool pruneOnly) {
        while (m_maintenance->running()) {
            maintenanceStep();
        }
        m_passDeleted = 0;
        m_passBatches = 0;
        const std::int64_t now = m_options.nowMs();
        if (pruneOnly) {
            m_maintenance->startPruneOnly(now);
        } else {
            m_lastMaintenanceMs = now;
            m_maintenance->start(now);
        }
        while (m_maintenance->running()) {
            maintenanceStep();
        }
        return {m_passDeleted, m_passBatches};
    }

    ArchiveOptions m_options;
    ArchiveListener* m_listener;
    Connection m_write;
    std::unique_ptr<Connection> m_read;
    std::unique_ptr<Checkpointer> m_checkpointer;
    mutable std::mutex m_readMutex;
    std::optional<detail::MessageWriter> m_writer;
    std::optional<detail::Maintenance> m_maintenance;
    detail::StatsCounter m_stats;
    detail::AlertMatcher m_matcher;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Item> m_queue;
    bool m_stopping = false;
    std::chrono::steady_clock::time_point m_stopDeadline;
    bool m_done = false;
    std::condition_variable m_stopped;
    std::atomic<bool> m_giveUp{false};
    std::thread m_thread;

    std::atomic<std::int64_t> m_messageCount{0};
    std::atomic<std::uint64_t> m_appended{0};
    std::atomic<std::uint64_t> m_written{0};
    std::atomic<std::uint64_t> m_missed{0};
    std::atomic<std::uint64_t> m_duplicates{0};
    bool m_failing = false;
    std::int64_t m_lastMaintenanceMs = 0;
    std::int64_t m_passDeleted = 0;
    std::int64_t m_passBatches = 0;
    std::atomic<std::int64_t> m_longestStepUs{0};
    std::atomic<std::uint64_t> m_folds{0};
    std::chrono::steady_clock::time_point m_lastAircraftFlush;

private:
    void run() {
        std::vector<Item> batch;
        bool caughtUp = false;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                // While a maintenance pass is under way, its next step runs whenever no message
                // waits; otherwise the writer sleeps until one comes (or a second for the clock).
                if (!m_maintenance->running() || m_stopping) {
                    m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return !m_queue.empty() || m_stopping; });
                }
                if (m_stopping && (m_queue.empty() || std::chrono::steady_clock::now() >= m_stopDeadline)) {
                    dropQueue(lock);
                    m_done = true;
                    m_stopped.notify_all();
                    return;
                }
                // Messages up to the batch size, or one task on its own.
                caughtUp = false;
                while (!m_queue.empty() && batch.size() < m_options.batchSize) {
                    const bool task = std::holds_alternative<Task>(m_queue.front());
                    if (task && !batch.empty()) {
                        break;
                    }
                    batch.push_back(std::move(m_queue.front()));
                    m_queue.pop_front();
                    if (task) {
                        break;
                    }
                }
                caughtUp = m_queue.empty() || std::holds_alternative<Task>(m_queue.front());
            }
            if (!batch.empty() && std::holds_alternative<Task>(batch.front())) {
                std::get<Task>(batch.front())();
            } else if (!batch.empty()) {
                writeBatch(batch, caughtUp);
            }
            batch.clear();
            if (!m_giveUp) {
                maintainWhenDue();
            }
        }
    }

    // The station stopped before these were written: counted missed, and told.
    void dropQueue(std::unique_lock<std::mutex>& lock) {
        std::uint64_t left = 0;
        for (const Item& item : m_queue) {
            left += std::holds_alternative<Message>(item) ? 1 : 0;
        }
        m_queue.clear();
        lock.unlock();
        if (left > 0) {
            m_missed += left;
            if (m_listener != nullptr) {
                m_listener->writeFailed(m_options.fileName + ": not written before the archive had to close", left);
            }
        }
        lock.lock();
    }

    // Starts a pass when one is due, and runs the next step of the pass under way.
    void maintainWhenDue() {
        if (!m_maintenance->running() && m_options.maintenanceInterval.count() > 0 &&
            m_options.nowMs() - m_lastMaintenanceMs >= m_options.maintenanceInterval.count()) {
            m_lastMaintenanceMs = m_options.nowMs();
            m_maintenance->start(m_lastMaintenanceMs);
        }
        if (m_maintenance->running()) {
            maintenanceStep();
        }
    }

    // caughtUp: nothing waits behind this batch. The aircraft list is brought up to date then, or
    // every kAircraftFlushInterval under a steady flood: an update per aircraft per batch
    // would cost a fifth of the ingest rate.
    void writeBatch(std::vector<Item>& batch, bool caughtUp) {
        struct Archived {
            StoredMessage stored;
            std::vector<AlertHit> hits;
        };
        std::vector<Archived> archived;
        archived.reserve(batch.size());
        const bool bigMessage = std::any_of(batch.begin(), batch.end(), [](const Item& item) {
            const auto* message = std::get_if<Message>(&item);
            return message != nullptr && message->text.size() >= kBigMessageBytes;
        });
        std::unique_lock<std::timed_mutex> turn;
        if (bigMessage && m_options.bigWriteTurn) {
            turn = std::unique_lock(*m_options.bigWriteTurn, std::defer_lock);
            (void)turn.try_lock_for(m_options.bigWriteTurnWait);
        }
        const BigMessageCache cache(m_write, bigMessage);
        const auto messages = static_cast<std::uint64_t>(
            std::count_if(batch.begin(), batch.end(), [](const Item& item) { return std::holds_alternative<Message>(item); }));
        std::uint64_t duplicates = 0;
        try {
            m_write.execute("BEGIN IMMEDIATE", "archive messages");
            try {
                m_writer->refreshLastId();
                for (Item& item : batch) {
                    if (const auto* rejected = std::get_if<Rejected>(&item)) {
                        m_stats.countRejected(rejected->timeMs);
                        continue;
                    }
                    Message& message = std::get<Message>(item);
                    if (message.textIsLatin1) {
                        message.text = acars::latin1ToUtf8(message.text);
                        message.textIsLatin1 = false;
                    }
                    const std::optional<std::int64_t> inserted = m_writer->insert(message);
                    if (!inserted) {
                        ++duplicates;
                        continue;
                    }
                    const std::int64_t id = *inserted;
                    m_stats.countAccepted(message);
                    std::vector<AlertHit> hits;
                    for (const AlertTerm& term : m_matcher.match(message)) {
                        AlertHit hit;
                        hit.id = detail::insertHit(m_write, id, message.timeMs, term);
                        hit.messageId = id;
                        hit.timeMs = message.timeMs;
                        hit.term = term;
                        hits.push_back(std::move(hit));
                    }
                    if (m_listener != nullptr) {
                        archived.push_back({StoredMessage{id, std::move(message)}, std::move(hits)});
                    }
                }
                const auto now = std::chrono::steady_clock::now();
                if (caughtUp || now - m_lastAircraftFlush >= kAircraftFlushInterval) {
                    m_writer->flushAircraft();
                    m_lastAircraftFlush = now;
                }
                m_stats.flush(m_write);
                m_write.execute("COMMIT", "archive messages");
            } catch (...) {
                try {
                    m_write.execute("ROLLBACK", "archive messages");
                } catch (const store::StoreError&) {
                }
                throw;
            }
        } catch (const store::StoreError& error) {
            m_writer->discardPending();
            m_stats.clear();
            m_missed += messages;
            m_failing = true;
            if (m_listener != nullptr && messages > 0) {
                m_listener->writeFailed(error.what(), messages);
            }
            return;
        }
        m_written += messages - duplicates;
        m_duplicates += duplicates;
        m_messageCount += static_cast<std::int64_t>(messages - duplicates);
        if (m_listener == nullptr) {
            return;
        }
        if (m_failing && messages > 0) {
            m_failing = false;
            m_listener->writeRecovered();
        }
        for (Archived& a : archived) {
            std::string json = formatMessageJson(a.stored);
            for (AlertHit& hit : a.hits) {
                hit.messageJson = json;
            }
            m_listener->messageArchived(a.stored, std::move(json));
            for (const AlertHit& hit : a.hits) {
                m_listener->alertHit(hit);
            }
        }
    }
};

Archive::Archive(ArchiveOptions options, ArchiveListener* listener)
    : m_impl(std::make_unique<Impl>(std::move(options), listener)) {}

Archive::~Archive() = default;

void Archive::append(Message message) {
    ++m_impl->m_appended;
    m_impl->enqueue(std::move(message));
}

void Archive::countRejected(std::int64_t timeMs) {
    m_impl->enqueue(Rejected{timeMs});
}

void Archive::drain() {
    m_impl->onWriter([] { return 0; });
}

PruneResult Archive::prune() {
    return m_impl->onWriter([this] { return m_impl->runPass(true); });
}

void Archive::maintain() {
    m_impl->onWriter([this] { return m_impl->runPass(false); });
}

Result<MessagePage> Archive::messages(const MessageQuery& query) const {
    if (auto error = checkMessageQuery(query)) {
        return *error;
    }
    return m_impl->read<MessagePage>([&](Connection& c) { return detail::queryMessages(c, query, {}); },
                                     !query.text.empty());
}

Result<StoredMessage> Archive::message(std::int64_t id) const {
    return m_impl->read<StoredMessage>([&](Connection& c) -> Result<StoredMessage> {
        if (auto stored = detail::queryMessage(c, id)) {
            return std::move(*stored);
        }
        return QueryError{QueryError::Kind::NotFound, "no message " + std::to_string(id)};
    });
}

Result<std::vector<Aircraft>> Archive::aircraft(const AircraftQuery& query) const {
    if (query.limit < 1 || query.limit > kMaxPageSize) {
        return badQuery("limit is a number from 1 to " + std::to_string(kMaxPageSize));
    }
    if (auto error = checkTime(query.fromMs, "from")) {
        return *error;
    }
    if (auto error = checkTime(query.toMs, "to")) {
        return *error;
    }
    return m_impl->read<std::vector<Aircraft>>([&](Connection& c) { return detail::queryAircraft(c, query); });
}

Result<MessagePage> Archive::aircraftMessages(std::string_view tailOrAddress, const MessageQuery& query) const {
    if (tailOrAddress.find_first_not_of('.') == std::string_view::npos || tailOrAddress.size() > kMaxFilterLength) {
        return badQuery("no tail or address");
    }
    if (auto error = checkMessageQuery(query)) {
        return *error;
    }
    return m_impl->read<MessagePage>([&](Connection& c) { return detail::queryMessages(c, query, tailOrAddress); },
                                     !query.text.empty());
}

Result<Stats> Archive::stats(const StatsQuery& query) const {
    if (auto error = checkTime(query.fromMs, "from")) {
        return *error;
    }
    if (auto error = checkTime(query.toMs, "to")) {
        return *error;
    }
    if (query.toMs <= query.fromMs) {
        return badQuery("to is not after from");
    }
    const std::int64_t size = query.bucket == Bucket::Minute ? detail::kMsPerMinute
                              : query.bucket == Bucket::Hour ? detail::kMsPerHour
                                                             : detail::kMsPerDay;
    if ((query.toMs - query.fromMs) / size > kMaxStatsRows) {
        return badQuery("more than " + std::to_string(kMaxStatsRows) + " buckets: take a larger bucket");
    }
    return m_impl->read<Stats>([&](Connection& c) { return detail::queryStats(c, query); });
}

Result<std::vector<PositionReport>> Archive::positions(const PositionQuery& query) const {
    if (query.limit < 1 || query.limit > kMaxPositionsPerQuery) {
        return badQuery("limit is a number from 1 to " + std::to_string(kMaxPositionsPerQuery));
    }
    if (query.tail.size() > kMaxFilterLength) {
        return badQuery("a filter is longer than " + std::to_string(kMaxFilterLength) + " bytes");
    }
    if (auto error = checkTime(query.fromMs, "from")) {
        return *error;
    }
    if (auto error = checkTime(query.toMs, "to")) {
        return *error;
    }
    return m_impl->read<std::vector<PositionReport>>([&](Connection& c) { return detail::queryPositions(c, query); });
}

Result<std::vector<AlertTerm>> Archive::alertTerms() const {
    return m_impl->read<std::vector<AlertTerm>>([](Connection& c) { return detail::loadTerms(c); });
}

Result<AlertTerm> Archive::addAlertTerm(const AlertTerm& term) {
    if (term.value.empty() || term.value.size() > kMaxFilterLength) {
        return badQuery("a term has 1 to " + std::to_string(kMaxFilterLength) + " bytes");
    }
    return m_impl->onWriter([this, &term]() -> Result<AlertTerm> {
        try {
            if (m_impl->m_matcher.terms().size() >= kMaxAlertTerms) {
                return badQuery("the archive holds " + std::to_string(kMaxAlertTerms) + " terms already");
            }
            AlertTerm added = detail::insertTerm(m_impl->m_write, term);
            m_impl->m_matcher.setTerms(detail::loadTerms(m_impl->m_write));
            return added;
        } catch (const store::StoreError& error) {
            return QueryError{QueryError::Kind::Unavailable, error.what()};
        }
    });
}

Result<bool> Archive::removeAlertTerm(std::int64_t id) {
    return m_impl->onWriter([this, id]() -> Result<bool> {
        try {
            if (!detail::deleteTerm(m_impl->m_write, id)) {
                return QueryError{QueryError::Kind::NotFound, "no alert term " + std::to_string(id)};
            }
            m_impl->m_matcher.setTerms(detail::loadTerms(m_impl->m_write));
            return true;
        } catch (const store::StoreError& error) {
            return QueryError{QueryError::Kind::Unavailable, error.what()};
        }
    });
}

Result<HitPage> Archive::alertHits(const HitQuery& query) const {
    if (query.limit < 1 || query.limit > kMaxPageSize) {
        return badQuery("limit is a number from 1 to " + std::to_string(kMaxPageSize));
    }
    return m_impl->read<HitPage>([&](Connection& c) { return detail::queryHits(c, query); });
}

ArchiveCounts Archive::counts() const {
    ArchiveCounts counts;
    counts.messages = m_impl->m_messageCount;
    std::error_code error;
    const auto size = std::filesystem::file_size(m_impl->m_options.fileName, error);
    counts.fileBytes = error ? 0 : static_cast<std::int64_t>(size);
    const auto wal = std::filesystem::file_size(m_impl->m_options.fileName + "-wal", error);
    counts.walBytes = error ? 0 : static_cast<std::int64_t>(wal);
    counts.appended = m_impl->m_appended;
    counts.written = m_impl->m_written;
    counts.missed = m_impl->m_missed;
    counts.duplicates = m_impl->m_duplicates;
    counts.longestMaintenanceStepUs = m_impl->m_longestStepUs;
    counts.indexFolds = m_impl->m_folds;
    return counts;
}

const std::string& Archive::fileName() const {
    return m_impl->m_options.fileName;
}

} // namespace archive
