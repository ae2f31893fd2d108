/*
 * Turns HTTP requests from the adapter into answers: static pages for non-API paths, a route table
 * for the JSON API, /metrics and /healthz, and a gate for WebSocket upgrades to the live stream.
 * The constructor wires the adapter's handler and upgrade check to handle() and checkUpgrade(),
 * hands accepted sockets to LiveHub, and feeds the hub's signals into m_metrics. handle() matches
 * the path against m_routes in registration order, checks login and same origin, runs the handler,
 * and records the latency under the route pattern. start() must create m_auth before listening,
 * because handle() dereferences it for every route that is not open.
 */
#include "web/web_server.h"

#include "archive/archive.h"
#include "feed/json_message.h"
#include "web/query_params.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QWebSocket>
#include <exception>
#include <limits>

namespace web {

namespace {

// Upper bound for "before" cursors and term ids: the largest signed 64-bit value.
constexpr std::int64_t kMaxId = std::numeric_limits<std::int64_t>::max();
// 86,400,000 ms; the default width of range() and the bucket width of "day" stats.
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
// The most buckets one stats answer may hold (a year by the hour is 8,784).
constexpr std::int64_t kMaxBuckets = 20000;
// Serves as both the default and the cap for the positions route's "limit".
constexpr int kMaxPositions = 10000;
// Checked against the UTF-8 encoding of the {key} segment, so 20 four-byte characters count as 80
// bytes and are refused.
constexpr std::size_t kMaxKeyBytes = 64;

// Passing the size keeps any embedded NUL bytes instead of stopping at the first one.
QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

HttpResponse jsonObject(int status, const QJsonObject& object) {
    return HttpResponse::json(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// BadQuery becomes 400 and NotFound 404. Unavailable breaks out of the switch, as any kind not
// listed would, and ends at 503.
HttpResponse queryError(const archive::QueryError& error) {
    switch (error.kind) {
    case archive::QueryError::Kind::BadQuery:
        return HttpResponse::error(400, fromUtf8(error.message));
    case archive::QueryError::Kind::NotFound:
        return HttpResponse::error(404, fromUtf8(error.message));
    case archive::QueryError::Kind::Unavailable:
        break;
    }
    return HttpResponse::error(503, fromUtf8(error.message));
}

// Every archive route answers this when openArchive() returns null.
HttpResponse archiveOff() {
    return HttpResponse::error(503, QStringLiteral("the archive is off"));
}

// Zero or negative times become JSON null. An absent lastPositionMs reaches here as value_or(0),
// so it shows as null too.
QJsonValue optionalMs(std::int64_t ms) {
    return ms > 0 ? QJsonValue(qint64(ms)) : QJsonValue(QJsonValue::Null);
}

// lat and lon are always written; altitude is null when altitudeFeet holds no value.
QJsonObject positionObject(const archive::Position& position) {
    QJsonObject object{{QStringLiteral("lat"), position.latitude}, {QStringLiteral("lon"), position.longitude}};
    object.insert(QStringLiteral("altitude"),
                  position.altitudeFeet ? QJsonValue(*position.altitudeFeet) : QJsonValue(QJsonValue::Null));
    return object;
}

// The items are already JSON text and are spliced in unparsed, so the result is valid only if each
// item is. For member "hits", two items and next 42 the result is
// {"hits":[item1,item2],"next":42}; with no next it ends in "next":null.
QByteArray pageJson(const char* member, const std::vector<std::string>& items, std::optional<std::int64_t> next) {
    QByteArray out = "{\"" + QByteArray(member) + "\":[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out.append(items[i].data(), qsizetype(items[i].size()));
    }
    out += "],\"next\":" + (next ? QByteArray::number(qint64(*next)) : QByteArray("null")) + '}';
    return out;
}

// Either the archive's error mapped to a status, or a 200 page whose items come from
// archive::formatMessageJson in archive order.
HttpResponse messagePage(const archive::Result<archive::MessagePage>& result) {
    if (const auto* error = std::get_if<archive::QueryError>(&result)) {
        return queryError(*error);
    }
    const auto& page = std::get<archive::MessagePage>(result);
    std::vector<std::string> items;
    items.reserve(page.messages.size());
    for (const archive::StoredMessage& stored : page.messages) {
        items.push_back(archive::formatMessageJson(stored));
    }
    return HttpResponse::json(200, pageJson("messages", items, page.next));
}

// The filters /api/messages and /api/aircraft/{key}/messages share.
archive::MessageQuery messageQuery(QueryParams& params) {
    // Reads every filter without returning early. Callers check params.ok() only after this
    // returns, so one failure still yields a full query that is then discarded.
    archive::MessageQuery query;
    query.text = params.text("q", archive::kMaxSearchLength);
    query.tail = params.text("tail", archive::kMaxFilterLength);
    query.flight = params.text("flight", archive::kMaxFilterLength);
    query.address = params.text("address", archive::kMaxFilterLength);
    query.label = params.text("label", archive::kMaxFilterLength);
    query.stationId = params.text("station", archive::kMaxFilterLength);
    query.fromMs = params.time("from");
    query.toMs = params.time("to");
    // Defaults to kDefaultPageSize and is bounded to 1..kMaxPageSize.
    query.limit = int(params.integer("limit", archive::kDefaultPageSize, 1, archive::kMaxPageSize));
    query.before = params.optionalInteger("before", 1, kMaxId);
    // Checked only when both ends are given. fail() records the error, and the query is still
    // returned.
    if (query.fromMs && query.toMs && *query.fromMs > *query.toMs) {
        params.fail(QStringLiteral("\"from\" is after \"to\""));
    }
    return query;
}

// from and to of the routes that need a range: the last day when absent.
std::pair<std::int64_t, std::int64_t> range(QueryParams& params) {
    // "to" defaults to now and "from" to one day before the end. With to=1,000,000,000 and no
    // from, start = 1,000,000,000 − 86,400,000 = 913,600,000. A lone "from" later than now fails.
    const std::optional<std::int64_t> to = params.time("to");
    const std::optional<std::int64_t> from = params.time("from");
    const std::int64_t end = to.value_or(QDateTime::currentMSecsSinceEpoch());
    const std::int64_t start = from.value_or(end - kDayMs);
    // start equal to end is allowed; only a reversed range fails.
    if (start > end) {
        params.fail(QStringLiteral("\"from\" is after \"to\""));
    }
    return {start, end};
}

// Reads at most 1 MiB from each file. Only PEM is accepted, and the key is tried as RSA first,
// then as EC.
std::optional<QSslConfiguration> loadTls(const WebSettings& settings, QString* error) {
    QFile certificateFile(settings.certificateFile);
    QFile keyFile(settings.keyFile);
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1 or %2").arg(settings.certificateFile, settings.keyFile);
        return std::nullopt;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certificateFile.read(1024 * 1024), QSsl::Pem);
    const QByteArray keyPem = keyFile.read(1024 * 1024);
    // No passphrase is given, so an encrypted key stays null under both tries.
    QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull()) {
        key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    }
    // When both are bad, the certificate's message is reported.
    if (chain.isEmpty() || key.isNull()) {
        *error = chain.isEmpty() ? QStringLiteral("%1 holds no PEM certificate").arg(settings.certificateFile)
                                 : QStringLiteral("%1 holds no unencrypted PEM key (RSA or EC)").arg(settings.keyFile);
        return std::nullopt;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    // Clients are not asked for certificates. Login is left to WebAuth.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    return configuration;
}

} // namespace

// m_http and m_live are parented to this object. The three hub signals are connected with this as
// context, so the metric updates run on this object's thread, the server's thread that WebMetrics
// expects for its own counts.
WebServer::WebServer(QObject* parent) : QObject(parent), m_http(this), m_live(this) {
    m_http.setHandler([this](const HttpRequest& request) { return handle(request); });
    m_http.setUpgradeCheck([this](const HttpRequest& request) { return checkUpgrade(request); });
    connect(&m_http, &HttpAdapter::webSocketConnected, &m_live, &LiveHub::addClient);
    connect(&m_live, &LiveHub::clientsChanged, this, [this](int count) { m_metrics.setLiveClients(count); });
    connect(&m_live, &LiveHub::frameSent, this, [this] { m_metrics.countLiveFrame(); });
    connect(&m_live, &LiveHub::clientDropped, this, [this] { m_metrics.countLiveDrop(); });

    using M = HttpMethod;
    // Wraps a member function pointer into a route handler that calls it on this object.
    const auto bind = [this](HttpResponse (WebServer::*member)(const HttpRequest&, const QStringList&)) {
        return [this, member](const HttpRequest& request, const QStringList& args) { return (this->*member)(request, args); };
    };
    // The final true marks an open route that handle() lets through without a login: /healthz,
    // /api/login and /api/logout. /metrics is not open.
    addRoute(M::Get, QStringLiteral("/healthz"), bind(&WebServer::healthz), true);
    addRoute(M::Get, QStringLiteral("/metrics"), bind(&WebServer::metricsPage));
    addRoute(M::Post, QStringLiteral("/api/login"),
             [this](const HttpRequest& request, const QStringList&) { return m_auth->login(request); }, true);
    addRoute(M::Post, QStringLiteral("/api/logout"),
             [this](const HttpRequest& request, const QStringList&) { return m_auth->logout(request); }, true);
    addRoute(M::Get, QStringLiteral("/api/status"), bind(&WebServer::status));
    addRoute(M::Get, QStringLiteral("/api/messages"), bind(&WebServer::messages));
    // Routes are scanned in this order and the first route whose path and method both match wins.
    addRoute(M::Get, QStringLiteral("/api/messages/{}"), bind(&WebServer::message));
    addRoute(M::Get, QStringLiteral("/api/aircraft"), bind(&WebServer::aircraft));
    addRoute(M::Get, QStringLiteral("/api/aircraft/{}/messages"), bind(&WebServer::aircraftMessages));
    addRoute(M::Get, QStringLiteral("/api/stats"), bind(&WebServer::stats));
    addRoute(M::Get, QStringLiteral("/api/positions"), bind(&WebServer::positions));
    addRoute(M::Get, QStringLiteral("/api/alerts"), bind(&WebServer::alerts));
    // DELETE is taken both here, with the id in the query, and at /api/alerts/{}, with the id in
    // the path; removeAlert tells them apart by whether args is empty.
    addRoute(M::Post, QStringLiteral("/api/alerts"), bind(&WebServer::addAlert));
    addRoute(M::Delete, QStringLiteral("/api/alerts"), bind(&WebServer::removeAlert));
    // DELETE /api/alerts/hits matches this pattern with argument "hits" and gets removeAlert's
    // 400. GET /api/alerts/hits skips it, since the methods differ, and reaches the next route.
    addRoute(M::Delete, QStringLiteral("/api/alerts/{}"), bind(&WebServer::removeAlert));
    addRoute(M::Get, QStringLiteral("/api/alerts/hits"), bind(&WebServer::hits));
}

WebServer::~WebServer() {
    // Closes live clients and the listener before the members holding them go away.
    stop();
}

void WebServer::addRoute(HttpMethod method, const QString& pattern, Handler handler, bool open) {
    // The pattern is split once here, as handle() splits the request path: "/api/messages/{}"
    // becomes ["api","messages","{}"].
    m_routes.push_back(Route{method, pattern, pattern.mid(1).split(u'/'), open, std::move(handler)});
}

bool WebServer::start(const WebSettings& settings, QString* error) {
    // Stops any earlier run first, so a restart closes the old listener and live clients even if
    // the new settings then fail.
    stop();
    if (!settings.errors.isEmpty()) {
        *error = settings.errors.join(QStringLiteral("; "));
        return false;
    }
    if (!settings.enabled) {
        *error = QStringLiteral("off");
        return false;
    }
    std::optional<QSslConfiguration> tls;
    if (settings.tls()) {
        // TLS is loaded before m_settings and m_auth are replaced, so a bad certificate leaves
        // them as they were.
        tls = loadTls(settings, error);
        if (!tls) {
            return false;
        }
    }
    m_settings = settings;
    m_files.setTileOrigin(settings.tileOrigin);
    // WebAuth is told whether TLS is on, along with the password hash.
    m_auth = std::make_unique<WebAuth>(settings.passwordHash, settings.tls());
    QString why;
    // A null configuration pointer means plain HTTP.
    if (!m_http.listen(settings.address, settings.port, tls ? &*tls : nullptr, &why)) {
        *error = why;
        // Resetting m_auth on failure makes checkUpgrade() refuse, since it treats a missing
        // m_auth as not allowed.
        m_auth.reset();
        return false;
    }
    return true;
}

void WebServer::stop() {
    // Live clients are closed before the listener. m_auth is kept, so a stopped server still has
    // its last login settings.
    m_live.closeAll();
    m_http.close();
}

QString WebServer::url() const {
    // Empty while not running. Otherwise the settings build it from the port actually bound.
    return isRunning() ? m_settings.url(port()) : QString();
}

void WebServer::publishMessage(const QByteArray& json) {
    // The live hub fans the frame out to its connected clients.
    m_live.publishMessage(json);
}

void WebServer::publishHit(const QByteArray& json) {
    m_live.publishHit(json);
}

bool WebServer::sameOrigin(const HttpRequest& request) const {
    // Browsers send Origin with every cross-site request that could change something; scripts
    // usually send none.
    const QByteArray origin = request.header("origin");
    // A request with no Origin passes, so tools that send none are not blocked.
    if (origin.isEmpty()) {
        return true;
    }
    const QByteArray host = request.header("host");
    return origin == "http://" + host || origin == "https://" + host;
}

// A returned response refuses the upgrade; nullopt lets it go on. The checks run in order: wrong
// path or method, login, origin (applied to every upgrade, unlike handle(), which checks it only
// for changing methods), then the client cap.
std::optional<HttpResponse> WebServer::checkUpgrade(const HttpRequest& request) {
    if (request.path != QStringLiteral("/api/live") || request.method != HttpMethod::Get) {
        return HttpResponse::error(404, QStringLiteral("no WebSocket here (the live stream is /api/live)"));
    }
    if (!m_auth || !m_auth->allowed(request)) {
        return WebAuth::unauthorized();
    }
    if (!sameOrigin(request)) {
        return HttpResponse::error(403, QStringLiteral("a page of another site may not open the live stream"));
    }
    if (m_live.clientCount() >= LiveHub::kMaxClients) {
        return HttpResponse::error(503, QStringLiteral("too many live clients"));
    }
    return std::nullopt;
}

HttpResponse WebServer::handle(const HttpRequest& request) {
    QElapsedTimer timer;
    timer.start();
    // The label stays "pages" for every static path, and unmatched API paths become "unknown", so
    // the latency metric never gets a label per raw path.
    QString routeName = QStringLiteral("pages");
    HttpResponse response;
    // "/api" by itself counts as API but matches no route, so it gets 404 rather than a page.
    const bool api = request.path.startsWith(QStringLiteral("/api/")) || request.path == QStringLiteral("/api") ||
                     request.path == QStringLiteral("/metrics") || request.path == QStringLiteral("/healthz");
    if (!api) {
        // Static pages take only GET and HEAD. They do not get the API's no-store headers.
        if (request.method == HttpMethod::Get || request.method == HttpMethod::Head) {
            response = m_files.serve(request.path);
        } else {
            response = HttpResponse::error(405, QStringLiteral("pages are only read (GET)"));
            response.headers.emplace_back("Allow", "GET, HEAD");
        }
    } else {
        // A trailing slash leaves an empty last segment: "/api/messages/" gives
        // ["api","messages",""], which matches no literal part and no {}.
        const QStringList parts = request.path.mid(1).split(u'/');
        const Route* found = nullptr;
        QStringList args;
        QByteArray allow;
        for (const Route& route : m_routes) {
            if (route.parts.size() != parts.size()) {
                continue;
            }
            QStringList captured;
            bool matches = true;
            for (qsizetype i = 0; i < parts.size() && matches; ++i) {
                if (route.parts[i] == QStringLiteral("{}")) {
                    // A {} segment must be non-empty, and its text is captured as the handler's
                    // argument in path order.
                    matches = !parts[i].isEmpty();
                    captured << parts[i];
                } else {
                    matches = route.parts[i] == parts[i];
                }
            }
            if (!matches) {
                continue;
            }
            const bool get = route.method == HttpMethod::Get;
            // HEAD is served by the GET route.
            if (route.method == request.method || (get && request.method == HttpMethod::Head)) {
                found = &route;
                args = captured;
                break;
            }
            // Collects the methods of routes whose path matched but whose method did not. PUT
            // /api/alerts gives "GET, POST, DELETE"; PUT /api/alerts/hits gives "DELETE, GET"
            // through the {} route and the hits route.
            allow += (allow.isEmpty() ? "" : ", ") +
                     QByteArray(get ? "GET" : route.method == HttpMethod::Post ? "POST" : "DELETE");
        }
        if (found == nullptr) {
            routeName = QStringLiteral("unknown");
            // No path match at all gives 404. A path match with the wrong method gives 405 with
            // Allow.
            if (allow.isEmpty()) {
                response = HttpResponse::error(404, QStringLiteral("no such path"));
            } else {
                response = HttpResponse::error(405, QStringLiteral("method not allowed here"));
                response.headers.emplace_back("Allow", allow);
            }
        } else {
            routeName = found->pattern;
            const bool changes = request.method != HttpMethod::Get && request.method != HttpMethod::Head;
            // m_auth is set by start() before listening, and start() clears it only when listen
            // fails, so it is present whenever a request reaches here.
            if (!found->open && !m_auth->allowed(request)) {
                response = WebAuth::unauthorized();
            } else if (changes && !sameOrigin(request)) {
                response = HttpResponse::error(403, QStringLiteral("a page of another site may not change this"));
            } else {
                try {
                    // Exceptions derived from std::exception become 500 with their what() text.
                    // Anything else thrown is not caught here.
                    response = found->handler(request, args);
                } catch (const std::exception& failure) {
                    response = HttpResponse::error(500, QStringLiteral("internal error: %1").arg(
                                                            QString::fromLocal8Bit(failure.what())));
                }
            }
        }
        // Every API answer, errors included, gets these two headers.
        response.headers.emplace_back("Cache-Control", "no-store");
        response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    }
    // Nanoseconds are turned into seconds: 2,500,000 ns becomes 0.0025 s.
    m_metrics.observeRequest(routeName, response.status, double(timer.nsecsElapsed()) / 1e9);
    return response;
}

HttpResponse WebServer::healthz(const HttpRequest&, const QStringList&) {
    // Open, and touches neither the archive nor the station.
    return HttpResponse::json(200, R"({"status":"ok"})");
}

HttpResponse WebServer::metricsPage(const HttpRequest&, const QStringList&) {
    // WebMetrics' lines come first. Station lines follow only when m_station is set, and archive
    // lines only while the archive is open.
    QByteArray out = m_metrics.render();
    if (m_station != nullptr) {
        const StationStatus station = m_station->status();
        out += "# HELP zarvex_output_messages_total What each output did with the messages handed to it.\n"
               "# TYPE zarvex_output_messages_total counter\n";
        // Each output gives two samples of the same counter family, one delivered and one missed.
        for (const OutputStatus& output : station.outputs) {
            // Output names are escaped because they go inside label quotes.
            const QByteArray name = WebMetrics::escapeLabel(output.name);
            out += "zarvex_output_messages_total{output=\"" + name + "\",outcome=\"delivered\"} " +
                   QByteArray::number(output.delivered) + '\n';
            out += "zarvex_output_messages_total{output=\"" + name + "\",outcome=\"missed\"} " +
                   QByteArray::number(output.missedTotal) + '\n';
        }
        out += "# HELP zarvex_output_missed_in_spell Messages an output missed in its failing spell now open.\n"
               "# TYPE zarvex_output_missed_in_spell gauge\n";
        for (const OutputStatus& output : station.outputs) {
            out += "zarvex_output_missed_in_spell{output=\"" + WebMetrics::escapeLabel(output.name) + "\"} " +
                   QByteArray::number(output.missedInSpell) + '\n';
        }
        out += "# HELP zarvex_output_failing 1 while the output is failing.\n"
               "# TYPE zarvex_output_failing gauge\n";
        for (const OutputStatus& output : station.outputs) {
            out += "zarvex_output_failing{output=\"" + WebMetrics::escapeLabel(output.name) + "\"} " +
                   (output.failing ? "1" : "0") + '\n';
        }
        out += "# HELP zarvex_card_connected 1 while the card's session runs.\n"
               "# TYPE zarvex_card_connected gauge\n"
               "zarvex_card_connected " +
               QByteArray(station.cardConnected ? "1" : "0") + '\n';
    }
    // The archive's lines are left out entirely while it is off, rather than written as zero.
    if (archive::Archive* const db = openArchive()) {
        const archive::ArchiveCounts counts = db->counts();
        out += "# HELP zarvex_archive_rows Messages in the archive.\n"
               "# TYPE zarvex_archive_rows gauge\n"
               "zarvex_archive_rows " +
               QByteArray::number(qint64(counts.messages)) + '\n';
        out += "# HELP zarvex_archive_file_bytes Size of the archive's file and of its write-ahead log.\n"
               "# TYPE zarvex_archive_file_bytes gauge\n"
               "zarvex_archive_file_bytes{file=\"db\"} " +
               QByteArray::number(qint64(counts.fileBytes)) + "\nzarvex_archive_file_bytes{file=\"wal\"} " +
               QByteArray::number(qint64(counts.walBytes)) + '\n';
        out += "# HELP zarvex_archive_messages_total Messages handed to the archive, by outcome.\n"
               "# TYPE zarvex_archive_messages_total counter\n"
               "zarvex_archive_messages_total{outcome=\"written\"} " +
               QByteArray::number(quint64(counts.written)) +
               "\nzarvex_archive_messages_total{outcome=\"missed\"} " + QByteArray::number(quint64(counts.missed)) +
               '\n';
    }
    HttpResponse response;
    // The content type names the Prometheus text format version that the page follows.
    response.contentType = "text/plain; version=0.0.4; charset=utf-8";
    response.body = out;
    return response;
}

HttpResponse WebServer::status(const HttpRequest& request, const QStringList&) {
    // No values are read here, but params.ok() is still checked before answering.
    QueryParams params(request.query, {});
    if (!params.ok()) {
        return HttpResponse::error(400, params.error());
    }
    // The version string is read as Latin-1.
    QJsonObject object{{QStringLiteral("version"),
                        QString::fromLatin1(feed::appVersion().data(), qsizetype(feed::appVersion().size()))},
                       {QStringLiteral("login_required"), m_auth->required()},
                       {QStringLiteral("map_tiles"), m_settings.mapTiles},
                       {QStringLiteral("live_clients"), m_live.clientCount()}};
    QJsonArray failing;
    // The station fields are left out, not set to null, when there is no station. outputs_failing
    // is always present and may be an empty array.
    if (m_station != nullptr) {
        const StationStatus station = m_station->status();
        object.insert(QStringLiteral("card_connected"), station.cardConnected);
        object.insert(QStringLiteral("messages_today"), qint64(station.messagesToday));
        object.insert(QStringLiteral("last_message"), optionalMs(station.lastMessageMs));
        for (const OutputStatus& output : station.outputs) {
            if (output.failing) {
                // Only failing outputs are listed, with missed counting just the spell that is
                // open now.
                failing.append(QJsonObject{{QStringLiteral("output"), output.name},
                                           {QStringLiteral("where"), output.where},
                                           {QStringLiteral("reason"), output.reason},
                                           {QStringLiteral("missed"), qint64(output.missedInSpell)}});
            }
        }
    }
    object.insert(QStringLiteral("outputs_failing"), failing);
    if (archive::Archive* const db = openArchive()) {
        const archive::ArchiveCounts counts = db->counts();
        object.insert(QStringLiteral("archive"), QJsonObject{{QStringLiteral("messages"), qint64(counts.messages)},
                                                             {QStringLiteral("file_bytes"), qint64(counts.fileBytes)},
                                                             {QStringLiteral("wal_bytes"), qint64(counts.walBytes)}});
    } else {
        // The "archive" member is null while the archive is off.
        object.insert(QStringLiteral("archive"), QJsonValue(QJsonValue::Null));
    }
    return jsonObject(200, object);
}

HttpResponse WebServer::messages(const HttpRequest& request, const QStringList&) {
    QueryParams params(request.query,
                       {"q", "tail", "flight", "address", "label", "station", "from", "to", "limit", "before"});
    // Parameters are checked before the archive, so a bad query gets 400 even while the archive is
    // off.
    const archive::MessageQuery query = messageQuery(params);
    if (!params.ok()) {
        return HttpResponse::error(400, params.error());
    }
    archive::Archive* const db = openArchive();
    if (db == nullptr) {
        return archiveOff();
    }
    return messagePage(db->messages(query));
}

HttpResponse WebServer::message(const HttpRequest& request, const QStringList& args) {
    QueryParams params(request.query, {});
    bool isNumber = false;
    const qlonglong id = args.value(0).toLongLong(&isNumber);
    // Rejects non-numbers, zero, negatives and texts longer than 19 characters, the digit count of
    // the largest 64-bit value. The path id is checked before the query.
    if (!isNumber || id <= 0 || args.value(0).size() > 19) {
        return HttpResponse::error(400, QStringLiteral("a message id is a whole number above 0"));
    }
    if (!params.ok()) {
        return HttpResponse::error(400, params.error());
    }
    archive::Archive* const db = openArchive();
    if (db == nullptr) {
        return archiveOff();
    }
    const archive::Result<archive::StoredMessage> result = db->message(id);
    if (const auto* error = std::get_if<archive::QueryError>(&result)) {
        return queryError(*error);
    }
    return HttpResponse::json(200, QByteArray::fromStdString(
                                       archive::formatMessageJson(std::get<archive::StoredMessage>(result))));
}

HttpResponse WebServer::aircraft(const HttpRequest& request, const QStringList&) {
    QueryParams params(request.query, {"from", "to", "limit"});
    archive::AircraftQuery query;
    query.fromMs = params.time("from");
    query.toMs = params.time("to");
    // Unlike the message routes, the default here is the full kMaxPageSize.
    query.limit = int(params.integer("limit", archive::kMaxPageSize, 1, archive::kMaxPageSize));
    if (query.fromMs && query.toMs && *query.fromMs > *query.toMs) {
        params.fail(QStringLiteral("\"from\" is after \"to\""));
    }
    if (!params.ok()) {
        return HttpResponse::error(400, params.error());
    }
    archive::Archive* const db = openArchive();
    if (db == nullptr) {
        return archiveOff();
    }
    const auto result = db->aircraft(query);
    if (const auto* error = std::get_if<archive::QueryError>(&result)) {
        return queryError(*error);
    }
    QJsonArray list;
    for (const archive::Aircraft& plane : std::get<std::vector<archive::Aircraft>>(result)) {
        QJsonObject object{{QStringLiteral("tail"), fromUtf8(plane.tail)},
                           {QStringLiteral("icao"), fromUtf8(plane.address)},
                           {QStringLiteral("flight"), fromUtf8(plane.lastFlight)},
                           {QStringLiteral("count"), qint64(plane.count)},
                           {QStringLiteral("first_seen"), qint64(plane.firstSeenMs)},
                           {QStringLiteral("last_seen"), qint64(plane.lastSeenMs)}};
        if (plane.lastPosition) {
            QJsonObject position = positionObject(*plane.lastPosition);
            // A position with no time, or one at or below 0, gets time null.
            position.insert(QStringLiteral("time"), optionalMs(plane.lastPositionMs.value_or(0)));
            object.insert(QStringLiteral("position"), position);
        } else {
            object.insert(QStringLiteral("position"), QJsonValue(QJsonValue::Null));
        }
        list.append(object);
    }
    return jsonObject(200, QJsonObject{{QStringLiteral("aircraft"), list}});
}

HttpResponse WebServer::aircraftMessages(const HttpRequest& request, const QStringList& args) {
    QueryParams params(request.query,
                       {"q", "tail", "flight", "address", "label", "station", "from", "to", "limit", "before"});
    const archive::MessageQuery query = messageQuery(params);
    // The key is checked for size before the query parameters, so an oversized key gives its own
    // message.
    const QByteArray key = args.value(0).toUtf8();
    if (key.size() > qsizetype(kMaxKeyBytes)) {
        return HttpResponse::error(400, QStringLiteral("a tail or address is at most %1 bytes").arg(kMaxKeyBytes));
    }
    if (!params.ok()) {
        return HttpResponse::error(400, params.error());
    }
    archive::Archive* const db = openArchive();
    if (db == nullptr) {
        return archiveOff();
    }
    // The string_view points into key, which outlives this call.
    return messagePage(db->aircraftMessages(std::string_view(key.constData(), std::size_t(key.size())), query));
}

HttpResponse WebServer::stats(const HttpRequest& request, const QStringList&) {
    QueryParams params(request.query, {"from", "to", "bucket", "by"});
    // The range defaults to the last day, as in range().
    const auto [from, to] = range(params);
    const QString bucket = params.word("bucket", {QStringLiteral("minute"), QStringLiteral("hour"), QStringLiteral("day")},
                                       QStringLiteral("hour"));
    const QString by = params.word("by",
                                   {QStringLiteral("total"), QStringLiteral("label"), QStringLiteral("freq"),
                                    QStringLiteral("station")},
                                   QStringLiteral("total"));
    archive::StatsQuery query;
    query.fromMs = from;
    query.toMs = to;
    // Hour is the width unless minute or day was chosen. bucketMs serves only the bucket-count
    // check below.
    std::int64_t bucketMs = 3600 * 1000;
    if (bucket == QStringLiteral("minute")) {
        query.bucket = archive::Bucket::Minute;
        bucketMs = 60 * 1000;
    } else if (bucket == QStringLiteral("day")) {
        query.bucket = archive::Bucket::Day;
        bucketMs = kDayMs;
    } else {
        query.bucket = archive::Bucket::Hour;
    }
    // Any value other than these three falls back to Total.
    query.by = by == QStringLiteral("label")     ? archive::StatsBy::Label
               : by == QStringLiteral("freq")    ? archive::StatsBy::Frequency
               : by == QStringLiteral("station") ? archive::StatsBy::Station
                                                 : archive::StatsBy::Total;
    // Skipped when the parameters already failed, so a reversed range reports only its own error.
    // Integer division: a year by minute gives 525,600 buckets and fails, a year by hour gives
    // 8,760 and passes, and 20,000.9 rounds down to 20,000 and passes.
    if (params.ok() && (to - from) / bucketMs > kMaxBuckets) {
        params.fail(QStringLiteral("more than %1 buckets: choose a larger bucket or a shorter range").arg(kMaxBuckets));
    }
    if (!params.ok()) {
        return HttpResponse::error(400, params.error());
    }
    archive::Archive* const db = openArchive();
    if (db == nullptr) {
        return archiveOff();
    }
    const auto result = db->stats(query);
    if (const auto* error = std::get_if<archive::QueryError>(&result)) {
        return queryError(*error);
    }
    const archive::Stats& stats = std::get<archive::Stats>(result);
    QJsonArray rows;
    for (const archive::StatsRow& row : stats.rows) {
        QJsonObject object{{QStringLiteral("time"), qint64(row.bucketMs)},
                           {QStringLiteral("accepted"), qint64(row.accepted)},
                           {QStringLiteral("rejected"), qint64(row.rejected)}};
        // "key" is written only when rows are grouped; totals have none.
        if (query.by != archive::StatsBy::Total) {
            object.insert(QStringLiteral("key"), fromUtf8(row.key));
        }
        rows.append(object);
    }
    QJsonArray levels;
    // The level bins are copied in the order the archive returned them.
    for (const archive::LevelBin& bin : stats.levels) {
        levels.append(QJsonObject{{QStringLiteral("level"), bin.level}, {QStringLiteral("count"), qint64(bin.count)}});
    }
    return jsonObject(200, QJsonObject{{QStringLiteral("from"), qint64(from)},
                                       {QStringLiteral("to"), qint64(to)},
                                       {QStringLiteral("bucket"), bucket},
                                       {QStringLiteral("by"), by},
                                       {QStringLiteral("rows"), rows},
                                       {QStringLiteral("levels"), levels}});
}

HttpResponse WebServer::positions(const HttpRequest& request, const QStringList&) {
    QueryParams params(request.query, {"from", "to", "tail", "limit"});
    const auto [from, to] = range(params);
    archive::PositionQuery query;
    query.fromMs = from;
    query.toMs = to;
    query.tail = params.text("tail", archive::kMaxFilterLength);
    // The default and the cap are both kMaxPositions.
    query.limit = int(params.integer("limit", kMaxPositions, 1, kMaxPositions));
    if (!params.ok()) {
        return HttpResponse::error(400, params.error());
    }
    archive::Archive* const db = openArchive();
    if (db == nullptr) {
        return archiveOff();
    }
    const auto result = db->positions(query);
    if (const auto* error = std::get_if<archive::QueryError>(&result)) {
        return queryError(*error);
    }
    QJsonArray list;
    for (const archive::PositionReport& report : std::get<std::vector<archive::PositionReport>>(result)) {
        // Each report gets the position fields plus its message id, time, tail and flight.
        QJsonObject object = positionObject(report.position);
        object.insert(QStringLiteral("id"), qint64(report.messageId));
        object.insert(QStringLiteral("time"), qint64(report.timeMs));
        object.insert(QStringLiteral("tail"), fromUtf8(report.tail));
        object.insert(QStringLiteral("flight"), fromUtf8(report.flight));
        list.append(object);
    }
    return jsonObject(200, QJsonObject{{QStringLiteral("positions"), list}});
}

namespace {

QJsonObject termObject(const archive::AlertTerm& term) {
    // The field's name comes from archive::alertFieldName and is read as Latin-1.
    const std::string_view field = archive::alertFieldName(term.field);
    return QJsonObject{{QStringLiteral("id"), qint64(term.id)},
                       {QStringLiteral("field"), QString::fromLatin1(field.data(), qsizetype(field.size()))},
                       {QStringLiteral("value"), fromUtf8(term.value)},
                       {QStringLiteral("ignore"), term.ignore}};
}

} // namespace

HttpResponse WebServer::alerts(const HttpRequest& request, const QStringList&) {
    // No parameters are read, but the query is still checked.
    QueryParams params(request.query, {});
    if (!params.ok()) {
        return HttpResponse::error(400, params.error());
    }
    archive::Archive* const db = openArchive();
    if (db == nullptr) {
        return archiveOff();
    }
    const auto result = db->alertTerms();
    if (const auto* error = std::get_if<archive::QueryError>(&result)) {
        return queryError(*error);
    }
    QJsonArray list;
    for (const archive::AlertTerm& term : std::get<std::vector<archive::AlertTerm>>(result)) {
        list.append(termObject(term));
    }
    return jsonObject(200, QJsonObject{{QStringLiteral("terms"), list}});
}

HttpResponse WebServer::addAlert(const HttpRequest& request, const QStringList&) {
    QJsonParseError parseError{};
    // The body must parse as a JSON object; any other document gets the form text as the error.
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    const QString form = QStringLiteral(
        "the body must be {\"field\":\"text|tail|flight|address|label\",\"value\":\"...\",\"ignore\":false}");
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return HttpResponse::error(400, form);
    }
    const QJsonObject object = document.object();
    const QByteArray field = object.value(QStringLiteral("field")).toString().toUtf8();
    const std::optional<archive::AlertField> parsedField =
        archive::parseAlertField(std::string_view(field.constData(), std::size_t(field.size())));
    const QJsonValue value = object.value(QStringLiteral("value"));
    const QJsonValue ignore = object.value(QStringLiteral("ignore"));
    // The field must parse, value must be a string, and ignore must be absent or a boolean.
    if (!parsedField || !value.isString() || (!ignore.isUndefined() && !ignore.isBool())) {
        return HttpResponse::error(400, form);
    }
    // Length is measured after trimming and in UTF-8 bytes, so 1 to kMaxFilterLength bytes are
    // allowed.
    const QString text = value.toString().trimmed();
    const QByteArray utf8 = text.toUtf8();
    if (text.isEmpty() || std::size_t(utf8.size()) > archive::kMaxFilterLength) {
        return HttpResponse::error(400, QStringLiteral("\"value\" must hold 1 to %1 bytes").arg(archive::kMaxFilterLength));
    }
    // Runs after trimming, so only control characters inside the value are still present here.
    // Anything below 0x20, or DEL, is refused.
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return HttpResponse::error(400, QStringLiteral("\"value\" holds control characters"));
        }
    }
    // The archive is opened only after the body is fully validated.
    archive::Archive* const db = openArchive();
    if (db == nullptr) {
        return archiveOff();
    }
    archive::AlertTerm term;
    term.field = *parsedField;
    term.value = utf8.toStdString();
    // An absent ignore becomes false.
    term.ignore = ignore.toBool(false);
    const auto result = db->addAlertTerm(term);
    if (const auto* error = std::get_if<archive::QueryError>(&result)) {
        return queryError(*error);
    }
    // 201 with the term as the archive stored it, including the id it assigned.
    return jsonObject(201, termObject(std::get<archive::AlertTerm>(result)));
}

HttpResponse WebServer::removeAlert(const HttpRequest& request, const QStringList& args) {
    QueryParams params(request.query, {"id"});
    // The query id is read, and validated, even when the path also carries one.
    std::optional<std::int64_t> id = params.optionalInteger("id", 1, kMaxId);
    if (!args.isEmpty()) {
        bool isNumber = false;
        const qlonglong value = args.value(0).toLongLong(&isNumber);
        if (!isNumber || value <= 0 || args.value(0).size() > 19) {
            return HttpResponse::error(400, QStringLiteral("a term id is a whole number above 0"));
        }
        // A path id overrides the query id.
        id = value;
    }
    if (!params.ok()) {
        return HttpResponse::error(400, params.error());
    }
    // Neither a path nor a query id gives 400.
    if (!id) {
        return HttpResponse::error(400, QStringLiteral("say which term: DELETE /api/alerts/<id>"));
    }
    archive::Archive* const db = openArchive();
    if (db == nullptr) {
        return archiveOff();
    }
    const auto result = db->removeAlertTerm(*id);
    if (const auto* error = std::get_if<archive::QueryError>(&result)) {
        return queryError(*error);
    }
    // The archive returns false when no term has this id.
    if (!std::get<bool>(result)) {
        return HttpResponse::error(404, QStringLiteral("no such term"));
    }
    // The deleted id is echoed back.
    return HttpResponse::json(200, "{\"deleted\":" + QByteArray::number(qint64(*id)) + '}');
}

HttpResponse WebServer::hits(const HttpRequest& request, const QStringList&) {
    QueryParams params(request.query, {"limit", "before"});
    archive::HitQuery query;
    // Paged like the message routes: default and cap from the archive, with an optional "before"
    // cursor.
    query.limit = int(params.integer("limit", archive::kDefaultPageSize, 1, archive::kMaxPageSize));
    query.before = params.optionalInteger("before", 1, kMaxId);
    if (!params.ok()) {
        return HttpResponse::error(400, params.error());
    }
    archive::Archive* const db = openArchive();
    if (db == nullptr) {
        return archiveOff();
    }
    const auto result = db->alertHits(query);
    if (const auto* error = std::get_if<archive::QueryError>(&result)) {
        return queryError(*error);
    }
    const auto& page = std::get<archive::HitPage>(result);
    std::vector<std::string> items;
    items.reserve(page.hits.size());
    for (const archive::AlertHit& hit : page.hits) {
        items.push_back(archive::formatHitJson(hit));
    }
    // Each hit is formatted by archive::formatHitJson and spliced in unparsed by pageJson.
    return HttpResponse::json(200, pageJson("hits", items, page.next));
}

} // namespace web
