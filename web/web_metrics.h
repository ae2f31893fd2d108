#pragma once
// WebMetrics: the counters the server itself keeps for GET /metrics (Prometheus text format,
// version 0.0.4): messages by label, requests and their latencies by route, the live stream's
// clients, frames and drops. What other parts of the station count (outputs, archive) is handed
// in as ready lines by the station when the page is asked for.
//
// Label values are bounded: at most kMaxLabels distinct message labels are counted by name, the
// rest as "other"; routes are the route patterns ("/api/aircraft/{key}/messages"), never raw
// paths.
//
// The station's counts (messages, rejected texts, frames the server's thread was too far behind to
// take) come from the station's thread while the server's thread renders the page: they are kept
// under a lock held for a counter's increment or a copy, never while the page is written. The
// rest is the server's own and touched on its thread only.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace web {

class WebMetrics {
public:
    static constexpr std::size_t kMaxLabels = 512;
    // Upper bounds of the latency buckets, seconds.
    static constexpr std::array<double, 10> kBuckets{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1.0};

    // One accepted message (label as UTF-8), or one text the message core rejected.
    void countMessage(const QString& label);
    void countRejected();
    // Frames of the live stream dropped before the server's thread took them (it was too far
    // behind); every client missed them.
    void countLiveBacklogDrop(std::uint64_t frames);
    void observeRequest(const QString& route, int status, double seconds);
    void setLiveClients(int count) { m_liveClients = count; }
    void countLiveFrame() { ++m_liveFrames; }
    void countLiveDrop() { ++m_liveDrops; }

    // This object's part of the page.
    [[nodiscard]] QByteArray render() const;

    // A label value as the format wants it: backslash, quote and line feed escaped.
    static QByteArray escapeLabel(const QString& value);

private:
    struct StationCounts {
        std::map<QString, std::uint64_t> byLabel;
        std::uint64_t rejected = 0;
        std::uint64_t backlogDrops = 0;
    };
    struct Latency {
        std::array<std::uint64_t, kBuckets.size()> buckets{};
        std::uint64_t count = 0;
        double sum = 0;
    };
    mutable std::mutex m_stationMutex;
    StationCounts m_station;
    std::map<QString, Latency> m_latency;
    std::map<std::pair<QString, int>, std::uint64_t> m_requests;
    int m_liveClients = 0;
    std::uint64_t m_liveFrames = 0;
    std::uint64_t m_liveDrops = 0;
};

} // namespace web
