// Retention and the upkeep of the index, as a pass of small steps: each step is one transaction of
// bounded work (a batch of deleted messages, a bounded merge of the full-text index), so that the
// writer takes new messages between any two of them. (The WAL is copied back by a thread of its
// own: archive.cpp.)
//
// Why the index needs folding: deleting a row of an external-content FTS5 table writes a delete
// marker into the newest segment; the marker and the entries it deletes only go when one merge
// takes both, and the entries of the oldest messages (the ones retention deletes) sit in the
// oldest, largest segment, which the index's own merging reaches seldom. Left alone, the index
// grows to several times its live size before that merge comes. So once the messages deleted
// since the last fold reach a share of the live ones, every segment is folded into one, in
// steps of a fixed number of pages.
#include "archive/archive_db.h"

#include "store/store_backend.h"

#include <sqlite3.h>

namespace archive::detail {

namespace {

std::int64_t cutoffId(std::int64_t nowMs, int days) {
    const std::int64_t cutoffMs = nowMs - static_cast<std::int64_t>(days) * kMsPerDay;
    return std::max<std::int64_t>(0, std::min(cutoffMs, kMaxTimeMs)) * kIdsPerMillisecond;
}

// Runs one DELETE batch in its own transaction; the number of messages it deleted.
std::int64_t deleteBatch(Connection& connection, Statement& batch, std::int64_t cutoff) {
    connection.execute("BEGIN IMMEDIATE", "prune the archive");
    try {
        batch.reset();
        batch.bindInt64(1, cutoff);
        batch.bindInt64(2, kPruneBatchRows);
        batch.step();
        const std::int64_t deleted = sqlite3_changes(connection.handle());
        batch.reset();
        connection.execute("COMMIT", "prune the archive");
        return deleted;
    } catch (...) {
        batch.reset();
        try {
            connection.execute("ROLLBACK", "prune the archive");
        } catch (const store::StoreError&) {
        }
        throw;
    }
}

// SQLite's variable-length integer (as FTS5 writes it): big-endian groups of 7 bits, the high bit
// set on all but the last, the ninth byte whole. False past the end of the record.
bool readVarint(const unsigned char*& p, const unsigned char* end, std::uint64_t& value) {
    value = 0;
    for (int i = 0; i < 9; ++i) {
        if (p == end) {
            return false;
        }
        const unsigned char byte = *p++;
        if (i == 8) {
            value = (value << 8) | byte;
            return true;
        }
        value = (value << 7) | (byte & 0x7f);
        if ((byte & 0x80) == 0) {
            return true;
        }
    }
    return true;
}

} // namespace

// Messages past ArchiveDays without a hit. Primary key range; alert_hits_message for the check.
// The trigger takes their index entries and positions with them.
const char* const kPrunePlainSql =
    "DELETE FROM messages WHERE id IN (SELECT id FROM messages WHERE id < ?1 AND NOT EXISTS "
    "(SELECT 1 FROM alert_hits WHERE message_id = messages.id) ORDER BY id LIMIT ?2)";
// Every message past AlertKeepDays. Primary key range.
const char* const kPruneAllSql =
    "DELETE FROM messages WHERE id IN (SELECT id FROM messages WHERE id < ?1 ORDER BY id LIMIT ?2)";

std::optional<IndexShape> readIndexShape(Connection& connection) {
    // The structure record of the index (row 10 of its data table): a 4-byte cookie, then the
    // number of levels, of segments and the write counter, then per level the number of segments
    // in its running merge, its number of segments, and per segment its id, first and last page.
    // Newer SQLite versions mark a second form with FF 00 00 01 after the cookie, which adds one
    // counter to the header and five to each segment.
    Statement read(connection, "SELECT block FROM messages_fts_data WHERE id = 10", "read the index's structure");
    if (!read.step()) {
        return IndexShape{};
    }
    const std::string block = read.columnText(0);
    const auto* p = reinterpret_cast<const unsigned char*>(block.data());
    const unsigned char* end = p + block.size();
    if (block.size() < 4) {
        return std::nullopt;
    }
    p += 4;
    bool second = false;
    if (end - p >= 4 && p[0] == 0xff && p[1] == 0 && p[2] == 0 && p[3] == 1) {
        second = true;
        p += 4;
    }
    std::uint64_t levels = 0;
    std::uint64_t segments = 0;
    std::uint64_t skip = 0;
    if (!readVarint(p, end, levels) || !readVarint(p, end, segments) || !readVarint(p, end, skip) ||
        (second && !readVarint(p, end, skip)) || levels > 64 || segments > 100000) {
        return std::nullopt;
    }
    IndexShape shape;
    for (std::uint64_t level = 0; level < levels; ++level) {
        std::uint64_t merging = 0;
        std::uint64_t count = 0;
        if (!readVarint(p, end, merging) || !readVarint(p, end, count) || count > segments || merging > count) {
            return std::nullopt;
        }
        for (std::uint64_t s = 0; s < count; ++s) {
            std::uint64_t id = 0;
            std::uint64_t first = 0;
            std::uint64_t last = 0;
            if (!readVarint(p, end, id) || !readVarint(p, end, first) || !readVarint(p, end, last)) {
                return std::nullopt;
            }
            for (int extra = 0; second && extra < 5; ++extra) {
                if (!readVarint(p, end, skip)) {
                    return std::nullopt;
                }
            }
            if (last >= first) {
                shape.pages += static_cast<std::int64_t>(last - first + 1);
            }
        }
        shape.segments += static_cast<int>(count);
        if (count > 0) {
            shape.topLevelMerging = merging > 0;
        }
    }
    return shape;
}

Maintenance::Maintenance(Connection& connection, const Retention& retention)
    : m_connection(connection), m_retention(retention),
      m_prunePlain(connection, kPrunePlainSql, "prune the archive"),
      m_pruneAll(connection, kPruneAllSql, "prune the archive"),
      // Index aircraft_last.
      m_pruneAircraft(connection, "DELETE FROM aircraft WHERE last_ms < ?1", "prune the aircraft list"),
      m_merge(connection, "INSERT INTO messages_fts(messages_fts, rank) VALUES('merge', ?1)", "merge the index") {}

void Maintenance::start(std::int64_t nowMs) {
    if (m_phase == Phase::Idle) {
        m_nowMs = nowMs;
        m_phase = Phase::PrunePlain;
    }
}

void Maintenance::startPruneOnly(std::int64_t nowMs) {
    if (m_phase == Phase::Idle) {
        m_nowMs = nowMs;
        m_phase = Phase::PrunePlain;
        m_pruneOnly = true;
    }
}

MaintenanceStep Maintenance::step(std::int64_t liveMessages) {
    MaintenanceStep done;
    switch (m_phase) {
    case Phase::Idle:
        break;
    case Phase::PrunePlain:
        if (m_retention.archiveDays <= 0) {
            m_phase = Phase::PruneRest;
            break;
        }
        done.deleted = deleteBatch(m_connection, m_prunePlain, cutoffId(m_nowMs, m_retention.archiveDays));
        done.batch = true;
        if (done.deleted < kPruneBatchRows) {
            m_phase = Phase::PruneAlertKept;
        }
        break;
    case Phase::PruneAlertKept:
        if (m_retention.alertKeepDays <= 0) {
            m_phase = Phase::PruneRest;
            break;
        }
        done.deleted = deleteBatch(m_connection, m_pruneAll,
                                   cutoffId(m_nowMs, std::max(m_retention.alertKeepDays, m_retention.archiveDays)));
        done.batch = true;
        if (done.deleted < kPruneBatchRows) {
            m_phase = Phase::PruneRest;
        }
        break;
    case Phase::PruneRest:
        // A few rows each: the aircraft not heard within ArchiveDays, minute statistics past
        // their days.
        if (m_retention.archiveDays > 0) {
            m_pruneAircraft.reset();
            m_pruneAircraft.bindInt64(1, m_nowMs - static_cast<std::int64_t>(m_retention.archiveDays) * kMsPerDay);
            m_pruneAircraft.step();
            m_pruneAircraft.reset();
        }
        if (m_retention.statsDays > 0) {
            pruneStats(m_connection, m_nowMs - static_cast<std::int64_t>(m_retention.statsDays) * kMsPerDay);
        }
        m_phase = m_pruneOnly ? Phase::Idle : Phase::Merge;
        m_pruneOnly = false;
        break;
    case Phase::Merge:
        mergeStep(liveMessages);
        break;
    }
    m_deletedSinceFold += done.deleted;
    return done;
}

void Maintenance::mergeStep(std::int64_t liveMessages) {
    if (!m_folding) {
        if (m_deletedSinceFold == 0 || m_deletedSinceFold * kFoldShare < std::max<std::int64_t>(liveMessages, 1)) {
            m_phase = Phase::Idle;
            return;
        }
        // A negative count gathers every segment into one merge first.
        m_folding = true;
        ++m_folds;
        runMerge(-kMergePagesPerStep);
    } else {
        // A positive count goes on with the running merge.
        runMerge(kMergePagesPerStep);
    }
    const std::optional<IndexShape> shape = readIndexShape(m_connection);
    // A structure this version cannot read: the fold ends after kMaxBlindFoldSteps steps.
    const bool folded = shape ? !shape->topLevelMerging : ++m_blindSteps > kMaxBlindFoldSteps;
    if (folded) {
        m_folding = false;
        m_blindSteps = 0;
        m_deletedSinceFold = 0;
        m_phase = Phase::Idle;
    }
}

void Maintenance::runMerge(int pages) {
    m_merge.reset();
    m_merge.bindInt64(1, pages);
    m_merge.step();
    m_merge.reset();
}

void checkpoint(Connection& connection) {
    // A reader inside a long query keeps its part of the WAL; the next checkpoint gets it.
    sqlite3_wal_checkpoint_v2(connection.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

std::int64_t countMessages(Connection& connection) {
    Statement statement(connection, "SELECT count(*) FROM messages", "count messages");
    return statement.step() ? statement.columnInt64(0) : 0;
}

} // namespace archive::detail
