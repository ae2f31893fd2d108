#pragma once
// WebServer: the station's HTTP and WebSocket API on one port, a thin edge: routing,
// authentication and JSON are here, the answers come from the archive (archive/archive.h) and the
// station (StationView). Routes (every /api route but login needs a session when a password is
// set; see WebAuth):
//
//   GET    /healthz                              {"status":"ok"} (no login needed)
//   GET    /metrics                              Prometheus text
//   POST   /api/login   POST /api/logout
//   GET    /api/status                           card, messages today, outputs failing and why,
//                                                 the map's tile URL ("map_tiles", "" for none)
//   GET    /api/messages?q=&tail=&flight=&address=&label=&station=&from=&to=&limit=&before=
//   GET    /api/messages/{id}
//   GET    /api/aircraft?from=&to=&limit=
//   GET    /api/aircraft/{tail or address}/messages?(the filters of /api/messages)
//   GET    /api/stats?from=&to=&bucket=minute|hour|day&by=total|label|freq|station
//   GET    /api/positions?from=&to=&tail=&limit=
//   GET    /api/alerts   POST /api/alerts   DELETE /api/alerts/{id}
//   GET    /api/alerts/hits?limit=&before=
//   GET    /api/live                             WebSocket (LiveHub)
//   GET    anything else                         the pages (StaticFiles)
//
// Messages are the archive's one rendering (the feed's object plus "id"); pages of messages are
// {"messages":[...],"next":<id or null>}: pass next as before= for the following page. Errors are
// {"error":"..."} with 400 (the request), 401 (no session), 404, 405, 413 (too large), 429 (too
// many logins), 503 (the archive is off). Times in answers are milliseconds since 1970 UTC.
//
// A single-threaded object: everything of it runs on the thread it was made on, the archive's
// queries on the archive's reading connection. The station runs it on a thread of its own
// (WebServerThread); tests run it on theirs.

#include "web/http_adapter.h"
#include "web/live_hub.h"
#include "web/static_files.h"
#include "web/web_auth.h"
#include "web/web_metrics.h"
#include "web/web_settings.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace archive {
class Archive;
}

namespace web {

// What the station tells the server about itself.
struct OutputStatus {
    QString name; // "store", "log", "feed", ...
    bool failing = false;
    QString where;
    QString reason;
    quint64 delivered = 0;
    quint64 missedTotal = 0;
    quint64 missedInSpell = 0;
};

struct StationStatus {
    bool cardConnected = false;
    qint64 messagesToday = 0; // accepted since 00:00 UTC
    qint64 lastMessageMs = 0; // 0: none yet
    std::vector<OutputStatus> outputs;
};

// Asked on the server's thread: a station on another thread answers from a snapshot it keeps
// under a lock.
class StationView {
public:
    virtual ~StationView() = default;
    [[nodiscard]] virtual StationStatus status() const = 0;
};

class WebServer final : public QObject {
    Q_OBJECT

public:
    explicit WebServer(QObject* parent = nullptr);
    ~WebServer() override;

    // Either may be null: archive routes answer 503, /api/status tells no outputs. Both must
    // outlive the server's run; the station view is asked on the server's thread.
    void setArchive(archive::Archive* archive) { m_archive = archive; }
    void setStation(const StationView* station) { m_station = station; }
    void setStaticFiles(const StaticFiles& files) { m_files = files; }

    // Listens as the settings say. False with the reason (port taken, certificate unreadable,
    // the settings' own error).
    bool start(const WebSettings& settings, QString* error);
    void stop();
    [[nodiscard]] bool isRunning() const { return m_http.isListening(); }
    [[nodiscard]] quint16 port() const { return m_http.port(); }
    // "http://127.0.0.1:8480/"; "" while not running.
    [[nodiscard]] QString url() const;

    // The live stream.
    void publishMessage(const QByteArray& json);
    void publishHit(const QByteArray& json);

    HttpAdapter& http() { return m_http; }
    LiveHub& live() { return m_live; }
    WebMetrics& metrics() { return m_metrics; }

private:
    using Handler = std::function<HttpResponse(const HttpRequest&, const QStringList&)>;
    struct Route {
        HttpMethod method;
        QString pattern; // "/api/messages/{}"
        QStringList parts;
        bool open = false; // no login needed
        Handler handler;
    };

    void addRoute(HttpMethod method, const QString& pattern, Handler handler, bool open = false);
    HttpResponse handle(const HttpRequest& request);
    std::optional<HttpResponse> checkUpgrade(const HttpRequest& request);
    bool sameOrigin(const HttpRequest& request) const;

    [[nodiscard]] archive::Archive* openArchive() const { return m_archive; }

    HttpResponse healthz(const HttpRequest&, const QStringList&);
    HttpResponse metricsPage(const HttpRequest&, const QStringList&);
    HttpResponse status(const HttpRequest&, const QStringList&);
    HttpResponse messages(const HttpRequest&, const QStringList&);
    HttpResponse message(const HttpRequest&, const QStringList&);
    HttpResponse aircraft(const HttpRequest&, const QStringList&);
    HttpResponse aircraftMessages(const HttpRequest&, const QStringList&);
    HttpResponse stats(const HttpRequest&, const QStringList&);
    HttpResponse positions(const HttpRequest&, const QStringList&);
    HttpResponse alerts(const HttpRequest&, const QStringList&);
    HttpResponse addAlert(const HttpRequest&, const QStringList&);
    HttpResponse removeAlert(const HttpRequest&, const QStringList&);
    HttpResponse hits(const HttpRequest&, const QStringList&);

    HttpAdapter m_http;
    LiveHub m_live;
    WebMetrics m_metrics;
    StaticFiles m_files;
    std::unique_ptr<WebAuth> m_auth;
    WebSettings m_settings;
    archive::Archive* m_archive = nullptr;
    const StationView* m_station = nullptr;
    std::vector<Route> m_routes;
};

} // namespace web
