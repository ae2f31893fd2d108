// Statistics: counts per minute, hour and day, gathered in memory for a batch and added to the
// table in its transaction. Rows: kind (total, label, frequency, station, level), bucket
// (minute, hour, day), the bucket's start, the key.
#include "archive/archive_db.h"

#include <cmath>

namespace archive::detail {

namespace {

enum Kind : int { kTotal = 0, kLabel = 1, kFrequency = 2, kStation = 3, kLevel = 4 };

constexpr std::int64_t kBucketMs[] = {kMsPerMinute, kMsPerHour, kMsPerDay};

std::int64_t bucketStart(std::int64_t timeMs, std::int64_t size) {
    const std::int64_t remainder = timeMs % size;
    return timeMs - (remainder < 0 ? remainder + size : remainder);
}

int kindOf(StatsBy by) {
    switch (by) {
    case StatsBy::Total:
        return kTotal;
    case StatsBy::Label:
        return kLabel;
    case StatsBy::Frequency:
        return kFrequency;
    case StatsBy::Station:
        return kStation;
    }
    return kTotal;
}

} // namespace

void StatsCounter::add(int kind, std::int64_t timeMs, const std::string& key, bool accepted) {
    for (int bucket = 0; bucket < 3; ++bucket) {
        Counts& counts = m_counts[{kind, bucket, bucketStart(timeMs, kBucketMs[bucket]), key}];
        ++(accepted ? counts.accepted : counts.rejected);
    }
}

void StatsCounter::countAccepted(const Message& message) {
    static const std::string kNoKey;
    add(kTotal, message.timeMs, kNoKey, true);
    add(kLabel, message.timeMs, message.label, true);
    add(kFrequency, message.timeMs, std::to_string(message.frequencyHz), true);
    add(kStation, message.timeMs, message.stationId, true);
    if (message.level && std::isfinite(*message.level) && std::fabs(*message.level) < 1e6) {
        add(kLevel, message.timeMs, std::to_string(std::lround(std::floor(*message.level))), true);
    }
}

void StatsCounter::countRejected(std::int64_t timeMs) {
    add(kTotal, timeMs, std::string(), false);
}

void StatsCounter::flush(Connection& connection) {
    if (m_counts.empty()) {
        return;
    }
    // Primary key of stats.
    Statement upsert(connection,
                     "INSERT INTO stats(kind, bucket, start_ms, key, accepted, rejected) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
                     "ON CONFLICT(kind, bucket, start_ms, key) DO UPDATE SET accepted = accepted + excluded.accepted, "
                     "rejected = rejected + excluded.rejected",
                     "count statistics");
    for (const auto& [key, counts] : m_counts) {
        upsert.reset();
        upsert.bindInt64(1, std::get<0>(key));
        upsert.bindInt64(2, std::get<1>(key));
        upsert.bindInt64(3, std::get<2>(key));
        upsert.bindText(4, std::get<3>(key));
        upsert.bindInt64(5, counts.accepted);
        upsert.bindInt64(6, counts.rejected);
        upsert.step();
    }
    m_counts.clear();
}

// Primary key of stats: kind, bucket, then the range of starts.
const char* const kStatsRowsSql = "SELECT start_ms, key, accepted, rejected FROM stats WHERE kind = ?1 AND bucket = ?2 "
                                  "AND start_ms >= ?3 AND start_ms < ?4 ORDER BY start_ms, key";
// Primary key of stats; the sum runs over the buckets of the range.
const char* const kStatsLevelsSql =
    "SELECT CAST(key AS INTEGER) AS level, sum(accepted) FROM stats WHERE kind = ?1 AND bucket = ?2 "
    "AND start_ms >= ?3 AND start_ms < ?4 GROUP BY level ORDER BY level";

Stats queryStats(Connection& connection, const StatsQuery& query) {
    const int bucket = query.bucket == Bucket::Minute ? 0 : query.bucket == Bucket::Hour ? 1 : 2;
    Stats stats;
    Statement rows(connection, kStatsRowsSql, "read statistics");
    rows.bindInt64(1, kindOf(query.by));
    rows.bindInt64(2, bucket);
    rows.bindInt64(3, bucketStart(query.fromMs, kBucketMs[bucket]));
    rows.bindInt64(4, query.toMs);
    while (rows.step()) {
        stats.rows.push_back({rows.columnInt64(0), rows.columnText(1), rows.columnInt64(2), rows.columnInt64(3)});
    }
    // The histogram of the whole range, from the coarsest rows that cover it: whole days from
    // day rows, the hours at either end from hour rows (and minutes from minute rows when the
    // range starts or ends inside an hour). Thirty days cost 30 + 48 bucket reads per level,
    // not 720.
    Statement levels(connection, kStatsLevelsSql, "read signal levels");
    std::map<int, std::int64_t> histogram;
    const auto sum = [&](int size, std::int64_t from, std::int64_t to) {
        if (from >= to) {
            return;
        }
        levels.reset();
        levels.bindInt64(1, kLevel);
        levels.bindInt64(2, size);
        levels.bindInt64(3, from);
        levels.bindInt64(4, to);
        while (levels.step()) {
            histogram[static_cast<int>(levels.columnInt64(0))] += levels.columnInt64(1);
        }
    };
    const std::int64_t from = bucketStart(query.fromMs, kBucketMs[bucket]);
    const std::int64_t to = query.toMs;
    const auto ceilTo = [](std::int64_t t, std::int64_t size) {
        const std::int64_t start = bucketStart(t, size);
        return start == t ? t : start + size;
    };
    // [from, to) = minutes | hours | days | hours | minutes, each part aligned to its rows.
    const std::int64_t hourFrom = std::min(to, ceilTo(from, kMsPerHour));
    const std::int64_t hourTo = std::max(hourFrom, bucketStart(to, kMsPerHour));
    const std::int64_t dayFrom = std::min(hourTo, ceilTo(hourFrom, kMsPerDay));
    const std::int64_t dayTo = std::max(dayFrom, bucketStart(hourTo, kMsPerDay));
    sum(0, from, hourFrom);
    sum(1, hourFrom, dayFrom);
    sum(2, dayFrom, dayTo);
    sum(1, dayTo, hourTo);
    sum(0, hourTo, to);
    for (const auto& [level, count] : histogram) {
        stats.levels.push_back({level, count});
    }
    return stats;
}

void pruneStats(Connection& connection, std::int64_t cutoffMs) {
    // Primary key of stats, per kind.
    Statement prune(connection, "DELETE FROM stats WHERE kind = ?1 AND bucket = 0 AND start_ms < ?2",
                    "prune statistics");
    for (int kind = kTotal; kind <= kLevel; ++kind) {
        prune.reset();
        prune.bindInt64(1, kind);
        prune.bindInt64(2, cutoffMs);
        prune.step();
    }
}

} // namespace archive::detail
