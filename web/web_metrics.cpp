/*
 * Collects counters for the station and the HTTP server and writes them in the Prometheus text
 * format. The station counts (message labels, rejected texts, backlog drops) are guarded by
 * m_stationMutex; render copies them under that lock and formats them after releasing it.
 * observeRequest keeps request counts per route and status and latency histograms per route.
 */
#include "web/web_metrics.h"

namespace web {

QByteArray WebMetrics::escapeLabel(const QString& value) {
    QByteArray out;
    // Works on UTF-8 bytes; no byte of a multi-byte character equals one of the three escaped
    // ASCII characters, so such bytes pass unchanged.
    for (const char c : value.toUtf8()) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

void WebMetrics::countMessage(const QString& label) {
    const std::lock_guard lock(m_stationMutex);
    auto& byLabel = m_station.byLabel;
    auto it = byLabel.find(label);
    if (it == byLabel.end()) {
        // Once kMaxLabels labels exist, each new label is counted under "other", so the number of
        // series stays bounded; labels already present keep their own count.
        if (byLabel.size() >= kMaxLabels) {
            ++byLabel[QStringLiteral("other")];
            return;
        }
        it = byLabel.emplace(label, 0).first;
    }
    ++it->second;
}

void WebMetrics::countRejected() {
    const std::lock_guard lock(m_stationMutex);
    ++m_station.rejected;
}

void WebMetrics::countLiveBacklogDrop(std::uint64_t frames) {
    const std::lock_guard lock(m_stationMutex);
    m_station.backlogDrops += frames;
}

void WebMetrics::observeRequest(const QString& route, int status, double seconds) {
    Latency& latency = m_latency[route];
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
        // Buckets are cumulative, as Prometheus histograms require: 0.03 s is counted in every
        // bucket whose bound is 0.03 or more.
        if (seconds <= kBuckets[i]) {
            ++latency.buckets[i];
        }
    }
    ++latency.count;
    latency.sum += seconds;
    // Each route and status pair is its own counter series, for example one route answered with
    // 200 and with 400.
    ++m_requests[{route, status}];
}

QByteArray WebMetrics::render() const {
    StationCounts station;
    {
        const std::lock_guard lock(m_stationMutex);
        // The copy lets the formatting below run without holding the station's lock.
        station = m_station;
    }
    QByteArray out;
    out += "# HELP zarvex_messages_total Messages the station accepted, by label.\n"
           "# TYPE zarvex_messages_total counter\n";
    for (const auto& [label, count] : station.byLabel) {
        out += "zarvex_messages_total{label=\"" + escapeLabel(label) + "\"} " + QByteArray::number(count) + '\n';
    }
    out += "# HELP zarvex_rejected_texts_total Decoded texts the message core did not accept.\n"
           "# TYPE zarvex_rejected_texts_total counter\n"
           "zarvex_rejected_texts_total " +
           QByteArray::number(station.rejected) + '\n';
    out += "# HELP zarvex_http_requests_total HTTP requests answered, by route and status.\n"
           "# TYPE zarvex_http_requests_total counter\n";
    for (const auto& [key, count] : m_requests) {
        out += "zarvex_http_requests_total{route=\"" + escapeLabel(key.first) + "\",status=\"" +
               QByteArray::number(key.second) + "\"} " + QByteArray::number(count) + '\n';
    }
    out += "# HELP zarvex_http_request_duration_seconds Time from a complete request to its response.\n"
           "# TYPE zarvex_http_request_duration_seconds histogram\n";
    for (const auto& [route, latency] : m_latency) {
        const QByteArray name = "zarvex_http_request_duration_seconds";
        const QByteArray routeLabel = "route=\"" + escapeLabel(route) + '"';
        for (std::size_t i = 0; i < kBuckets.size(); ++i) {
            out += name + "_bucket{" + routeLabel + ",le=\"" + QByteArray::number(kBuckets[i]) + "\"} " +
                   QByteArray::number(latency.buckets[i]) + '\n';
        }
        // The +Inf bucket equals the total count, since every request falls within it.
        out += name + "_bucket{" + routeLabel + ",le=\"+Inf\"} " + QByteArray::number(latency.count) + '\n';
        // Nine significant digits replace the default six-digit rounding of the sum.
        out += name + "_sum{" + routeLabel + "} " + QByteArray::number(latency.sum, 'g', 9) + '\n';
        out += name + "_count{" + routeLabel + "} " + QByteArray::number(latency.count) + '\n';
    }
    out += "# HELP zarvex_live_clients WebSocket clients of /api/live.\n"
           "# TYPE zarvex_live_clients gauge\n"
           "zarvex_live_clients " +
           QByteArray::number(m_liveClients) + '\n';
    out += "# HELP zarvex_live_frames_total Frames sent to live clients.\n"
           "# TYPE zarvex_live_frames_total counter\n"
           "zarvex_live_frames_total " +
           QByteArray::number(m_liveFrames) + '\n';
    out += "# HELP zarvex_live_dropped_clients_total Live clients dropped for reading too slowly.\n"
           "# TYPE zarvex_live_dropped_clients_total counter\n"
           "zarvex_live_dropped_clients_total " +
           QByteArray::number(m_liveDrops) + '\n';
    out += "# HELP zarvex_live_backlog_dropped_frames_total Frames no live client got: the server's thread "
           "was too "
           "far behind the station to take them.\n"
           "# TYPE zarvex_live_backlog_dropped_frames_total counter\n"
           "zarvex_live_backlog_dropped_frames_total " +
           QByteArray::number(station.backlogDrops) + '\n';
    return out;
}

} // namespace web
