/*
 * Puts a guard between accepted TCP or TLS connections and the Qt HttpServer parser. It then turns
 * each parsed request into an HttpRequest for the owner's handler and writes back the
 * HttpResponse. GuardedServer passes every new socket to Server::admit, which enforces the
 * connection cap and gives the socket a Watch with an idle timer. Server::onReadyRead runs ahead
 * of the library's parser, counts the bytes of each request and refuses oversized ones with a raw
 * 413 before the library sees them. Server::handleRequest resets that count after each parsed
 * request, routes WebSocket upgrades through the owner's check and passes refusals to
 * missingHandler through m_refusal; close destroys the Server and all its watches.
 */
#include "web/http_adapter.h"

#include "feed/json_message.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QLoggingCategory>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <mutex>

namespace web {

namespace {

// A refused request's connection is read and discarded this long before it is closed, so that a
// client still sending its body reads the refusal instead of a reset connection.
constexpr int kDrainMs = 2000;
// Past this many discarded bytes, a refused connection is aborted at once instead of waiting out
// kDrainMs.
constexpr qint64 kMaxDrainBytes = 64 * 1024 * 1024;

// Any method not listed here becomes HttpMethod::Other.
HttpMethod methodOf(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return HttpMethod::Get;
    case QHttpServerRequest::Method::Head:
        return HttpMethod::Head;
    case QHttpServerRequest::Method::Post:
        return HttpMethod::Post;
    case QHttpServerRequest::Method::Put:
        return HttpMethod::Put;
    case QHttpServerRequest::Method::Delete:
        return HttpMethod::Delete;
    case QHttpServerRequest::Method::Options:
        return HttpMethod::Options;
    case QHttpServerRequest::Method::Patch:
        return HttpMethod::Patch;
    default:
        return HttpMethod::Other;
    }
}

// Status-line phrases for rawResponse; a status not listed here is written with the phrase
// "Error".
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// A whole response written straight to the socket, for refusals made before the library has a
// request to answer.
QByteArray rawResponse(const HttpResponse& response) {
    // For a 413 with a 60-byte body this yields "HTTP/1.1 413 Payload Too Large", the
    // Content-Type, "Content-Length: 60" and "Connection: close", then a blank line and the body;
    // response.headers are not written on this path.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) +
                     "\r\nContent-Type: " + response.contentType +
                     "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                     "\r\nConnection: close\r\n\r\n";
    out += response.body;
    return out;
}

// What the guard knows of one connection.
struct Watch {
    qint64 requestBytes = 0; // bytes of the request now arriving
    bool refused = false;    // a refusal was written; the rest is discarded
    // Bytes read and thrown away since the refusal, compared against kMaxDrainBytes.
    qint64 drained = 0;
    // Single-shot timer, a child of the socket so it goes with it, restarted by every read; its
    // timeout aborts the connection.
    QTimer* idle = nullptr;
};

// The Content-Length of a request whose header block is complete in `head`; nullopt when the
// headers are not all in yet or name no length.
std::optional<qint64> announcedLength(const QByteArray& head) {
    // Without the blank line that ends the headers, no length is reported.
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        return std::nullopt;
    }
    const QByteArray lower = head.left(end).toLower();
    // Matching the name right after a newline finds it only at the start of a header line, and the
    // lowered copy makes the match case-insensitive.
    const qsizetype at = lower.indexOf("\ncontent-length:");
    if (at < 0) {
        return std::nullopt;
    }
    // 16 is the length of "\ncontent-length:"; for "...\r\nContent-Length: 42\r\n\r\n" the value
    // text is " 42", which is trimmed to "42" and read as 42.
    qsizetype pos = at + 16;
    qsizetype lineEnd = lower.indexOf('\r', pos);
    if (lineEnd < 0) {
        lineEnd = lower.size();
    }
    bool ok = false;
    const qint64 length = lower.mid(pos, lineEnd - pos).trimmed().toLongLong(&ok);
    // A non-numeric value is treated like no length, so only the running byte count enforces the
    // limit.
    if (!ok) {
        return std::nullopt;
    }
    return length;
}

} // namespace

// Linear scan in the order the headers were sent, so a repeated header yields its first value; an
// absent header and an empty value both give an empty array.
QByteArray HttpRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

HttpResponse HttpResponse::json(int status, QByteArray body) {
    HttpResponse response;
    response.status = status;
    response.contentType = "application/json";
    response.body = std::move(body);
    return response;
}

// feed::appendJsonString writes the message as the JSON value between the opening {"error": and
// the closing brace, and json() then sets the status and content type.
HttpResponse HttpResponse::error(int status, const QString& message) {
    std::string body = "{\"error\":";
    const QByteArray utf8 = message.toUtf8();
    feed::appendJsonString(body, std::string_view(utf8.constData(), std::size_t(utf8.size())),
                           feed::TextEncoding::Utf8);
    body += '}';
    return json(status, QByteArray::fromStdString(body));
}

// The library's server, with the guard in front of its parser.
class HttpAdapter::Server final : public QAbstractHttpServer {
public:
    explicit Server(HttpAdapter& owner) : m_owner(owner) {
        // Drains every pending WebSocket in one pass and releases each one to the owner's signal,
        // whose receiver takes ownership; a null entry is skipped.
        connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
            while (hasPendingWebSocketConnections()) {
                std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
                if (socket) {
                    emit m_owner.webSocketConnected(socket.release());
                }
            }
        });
    }

    // Frees only the Watch records; each idle timer is a child of its socket.
    ~Server() override { qDeleteAll(m_watches); }

    // Called by the TCP server for each new connection, before the library connects to it.
    bool admit(QTcpSocket* socket) {
        // At the cap the socket is aborted and scheduled for deletion, and GuardedServer moves on
        // to the next pending socket; with maxConnections 256, the 257th concurrent connection is
        // refused.
        if (m_watches.size() >= m_owner.m_limits.maxConnections) {
            socket->abort();
            socket->deleteLater();
            return false;
        }
        auto* watch = new Watch;
        watch->idle = new QTimer(socket);
        watch->idle->setSingleShot(true);
        watch->idle->setInterval(m_owner.m_limits.idleTimeoutMs);
        // Through the QPointer, the timeout slot checks that the socket still exists before
        // aborting it.
        QPointer<QTcpSocket> guarded(socket);
        connect(watch->idle, &QTimer::timeout, socket, [guarded] {
            if (guarded) {
                guarded->abort();
            }
        });
        watch->idle->start();
        m_watches.insert(socket, watch);
        // First of the socket's readers: it runs before the library's parser.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // When the socket is destroyed, its Watch is removed and freed; if an upgrade already took
        // the Watch, take returns null and the delete does nothing.
        connect(socket, &QObject::destroyed, this, [this, socket] { delete m_watches.take(socket); });
        return true;
    }

    // Counts watched HTTP sockets; upgraded WebSockets have left the map and are not included.
    [[nodiscard]] int connectionCount() const { return int(m_watches.size()); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        HttpRequest ours;
        ours.method = methodOf(request.method());
        const QUrl url = request.url();
        // Percent-decoded path; an empty path becomes "/" so handlers can rely on a leading slash.
        ours.path = url.path(QUrl::FullyDecoded);
        if (ours.path.isEmpty()) {
            ours.path = QStringLiteral("/");
        }
        ours.query = QUrlQuery(url);
        ours.headers = request.headers();
        ours.body = request.body();
        ours.peer = request.remoteAddress();
        Watch* watch = m_watches.value(socket);
        if (watch != nullptr) {
            // The library has parsed a whole request, so the next bytes on this connection start a
            // new one: onReadyRead counts from zero again and peeks at the new request's
            // Content-Length.
            watch->requestBytes = 0;
        }
        const QByteArray upgrade = request.value("upgrade");
        // An upgrade needs both Upgrade: websocket (in any case) and a Connection header
        // containing "upgrade"; with no UpgradeCheck set, every upgrade is refused with 404.
        if (upgrade.compare("websocket", Qt::CaseInsensitive) == 0 &&
            request.value("connection").toLower().contains("upgrade")) {
            ours.upgrade = true;
            std::optional<HttpResponse> refusal = m_owner.m_upgradeCheck
                                                      ? m_owner.m_upgradeCheck(ours)
                                                      : std::optional(HttpResponse::error(404, QStringLiteral("no such path")));
            if (refusal) {
                // Returning false makes the library call missingHandler, which reads this stored
                // response; the two calls share m_refusal in that order.
                m_refusal = std::move(*refusal);
                return false; // missingHandler writes it
            }
            // The WebSocket's own server takes the socket (and its signals) from here.
            if (watch != nullptr) {
                // The idle timer and the byte counting must stop, or they would abort the
                // WebSocket or refuse its frames; once the map has no entry, onReadyRead returns
                // without acting.
                delete watch->idle;
                delete m_watches.take(socket);
            }
            return true;
        }
        HttpResponse response = m_owner.m_handler ? m_owner.m_handler(ours)
                                                  : HttpResponse::error(404, QStringLiteral("no such path"));
        // For HEAD, the handler's headers and Content-Length are sent with an empty body.
        write(request, socket, response, ours.method == HttpMethod::Head);
        // A client that sent Connection: close is disconnected once the response is queued.
        if (request.value("connection").compare("close", Qt::CaseInsensitive) == 0) {
            socket->disconnectFromHost();
        }
        return true;
    }

    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
        // The stored refusal is used once and then cleared; without one, for example for an
        // unrouted request, the answer is 404.
        HttpResponse refusal = m_refusal ? std::move(*m_refusal) : HttpResponse::error(404, QStringLiteral("no such path"));
        m_refusal.reset();
        write(request, socket, refusal, false);
    }

private:
    void write(const QHttpServerRequest& request, QTcpSocket* socket, const HttpResponse& response, bool head) {
        // Nothing is written to a socket that has already dropped or been aborted.
        if (socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
        if (!response.contentType.isEmpty()) {
            responder.writeHeader("Content-Type", response.contentType);
        }
        // Content-Length is always the body's size, even when head suppresses the body.
        responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
        for (const auto& [name, value] : response.headers) {
            responder.writeHeader(name, value);
        }
        if (head) {
            responder.writeBody(QByteArray());
        } else {
            responder.writeBody(response.body);
        }
    }

    void onReadyRead(QTcpSocket* socket) {
        Watch* watch = m_watches.value(socket);
        if (watch == nullptr) {
            return;
        }
        // Any incoming data, even on a refused connection, restarts the idle countdown.
        watch->idle->start();
        if (watch->refused) {
            // After a refusal, every byte is counted and discarded; past kMaxDrainBytes the
            // connection is aborted instead of waiting for the drain timer.
            watch->drained += socket->bytesAvailable();
            socket->readAll();
            if (watch->drained > kMaxDrainBytes) {
                socket->abort();
            }
            return;
        }
        // atStart marks the first read of a request, the only time the announced length is peeked
        // at.
        const bool atStart = watch->requestBytes == 0;
        watch->requestBytes += socket->bytesAvailable();
        const qint64 limit = m_owner.m_limits.maxRequestBytes;
        // With the default 1 MiB limit, a body arriving in chunks trips this once the running
        // total passes 1,048,576 bytes; a header announcing Content-Length: 5000000 trips the peek
        // below on the first read.
        bool tooLarge = watch->requestBytes > limit;
        if (!tooLarge && atStart) {
            // peek leaves the bytes in the buffer for the library's parser; only the first 16 KiB
            // are searched for the header block.
            const std::optional<qint64> length = announcedLength(socket->peek(16 * 1024));
            tooLarge = length && *length > limit;
        }
        if (tooLarge) {
            refuse(socket, *watch,
                   HttpResponse::error(413, QStringLiteral("request larger than %1 bytes").arg(limit)));
        }
    }

    // Answers without the library (its parser never sees the rest) and drains the connection.
    void refuse(QTcpSocket* socket, Watch& watch, const HttpResponse& response) {
        watch.refused = true;
        // The library's reader stops here; its clean-up on disconnection stays.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        if (socket->isTransactionStarted()) {
            // Rolling back a read transaction the library left open returns its bytes to the
            // buffer, so they are discarded and counted below.
            socket->rollbackTransaction();
        }
        watch.drained = socket->bytesAvailable();
        socket->readAll();
        // The refusal is written raw, with Connection: close, because the library has no complete
        // request to answer.
        socket->write(rawResponse(response));
        QPointer<QTcpSocket> guarded(socket);
        // Closing after kDrainMs rather than at once gives the client time to read the refusal;
        // disconnectFromHost lets the queued bytes go out first.
        QTimer::singleShot(kDrainMs, socket, [guarded] {
            if (guarded) {
                guarded->disconnectFromHost();
            }
        });
    }

    HttpAdapter& m_owner;
    // One Watch per admitted HTTP socket, owned here; the map's size is the connection count that
    // admit checks.
    QHash<QTcpSocket*, Watch*> m_watches;
    // Set by handleRequest just before it returns false, and consumed by the next missingHandler
    // call.
    std::optional<HttpResponse> m_refusal;
};

namespace {

// The TCP (or TLS) server that shows each new connection to the guard before the library.
template <typename Base>
class GuardedServer final : public Base {
public:
    using Admit = std::function<bool(QTcpSocket*)>;
    explicit GuardedServer(Admit admit) : m_admit(std::move(admit)) {}

    // Base::nextPendingConnection returns null when the queue is empty; sockets that admit turns
    // away are skipped, so the library only ever receives admitted ones.
    QTcpSocket* nextPendingConnection() override {
        while (QTcpSocket* socket = Base::nextPendingConnection()) {
            if (m_admit(socket)) {
                return socket;
            }
        }
        return nullptr;
    }

private:
    Admit m_admit;
};

} // namespace

namespace {

// The filter installed before ours; quietUpgradeRefusals calls it first so earlier filtering still
// applies.
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

// The library warns of every WebSocket upgrade it is told not to take; refusing one (no session,
// another path) is this server's ordinary work, and a client could fill the log with them.
void quietUpgradeRefusals(QLoggingCategory* category) {
    if (g_previousFilter != nullptr) {
        g_previousFilter(category);
    }
    // Only warnings of the qt.httpserver category are turned off; other levels and categories keep
    // what the earlier filter set.
    if (qstrcmp(category->categoryName(), "qt.httpserver") == 0) {
        category->setEnabled(QtWarningMsg, false);
    }
}

} // namespace

HttpAdapter::HttpAdapter(QObject* parent) : QObject(parent) {
    static std::once_flag installed;
    // The logging filter is process-wide, so it is installed once no matter how many adapters are
    // built.
    std::call_once(installed, [] { g_previousFilter = QLoggingCategory::installFilter(quietUpgradeRefusals); });
}

HttpAdapter::~HttpAdapter() {
    close();
}

bool HttpAdapter::listen(const QHostAddress& address, quint16 port, const QSslConfiguration* tls, QString* error) {
    // A second listen first tears down the previous server and its connections.
    close();
    m_server = std::make_unique<Server>(*this);
    // The guarded server calls this for each accepted socket, reaching the Server through a raw
    // pointer.
    auto admit = [server = m_server.get()](QTcpSocket* socket) { return server->admit(socket); };
    QTcpServer* tcp = nullptr;
    if (tls != nullptr) {
        auto* ssl = new GuardedServer<QSslServer>(admit);
        ssl->setSslConfiguration(*tls);
        tcp = ssl;
    } else {
        tcp = new GuardedServer<QTcpServer>(admit);
    }
    // On failure, the unbound TCP server and the new Server are both discarded, and the adapter is
    // left not listening.
    if (!tcp->listen(address, port)) {
        if (error != nullptr) {
            *error = tcp->errorString();
        }
        delete tcp;
        m_server.reset();
        return false;
    }
    // serverPort gives the port actually bound, so listening on port 0 reports the free port that
    // was chosen; isListening tests for a non-zero m_port.
    m_port = tcp->serverPort();
    m_server->bind(tcp);
    return true;
}

void HttpAdapter::close() {
    // Destroying the Server frees every Watch, and setting m_port to 0 makes isListening false.
    m_server.reset();
    m_port = 0;
}

int HttpAdapter::connectionCount() const {
    return m_server ? m_server->connectionCount() : 0;
}

} // namespace web
