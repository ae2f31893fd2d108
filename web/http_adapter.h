#pragma once
// HttpAdapter: the one place that speaks to Qt HttpServer (its API changed between Qt 6.4 and
// later releases; nothing else of ours includes it). It turns each complete request into an
// HttpRequest, hands it to one handler, and writes the HttpResponse it gets back; a WebSocket
// upgrade is first offered to the same handler (which may refuse it with a response) and then
// handed over as a QWebSocket.
//
// What the library leaves unbounded is bounded here, before its parser sees the bytes:
//   - a request (request line, headers and body together) of more than maxRequestBytes is
//     answered 413 and the connection closed; a Content-Length above it is refused as soon as
//     the headers are in, without waiting for the body;
//   - at most maxConnections connections at once (one more is closed at once);
//   - a connection silent for idleTimeoutMs is closed.
// Optional TLS: with a certificate and key every connection is TLS (QSslServer).

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QSslConfiguration;
class QTcpServer;
class QTcpSocket;
class QWebSocket;

namespace web {

enum class HttpMethod { Get, Head, Post, Put, Delete, Options, Patch, Other };

struct HttpRequest {
    HttpMethod method = HttpMethod::Other;
    QString path;         // percent-decoded, always starting with "/"
    QUrlQuery query;      // as sent; values are read with QUrl::FullyDecoded
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHostAddress peer;
    bool upgrade = false; // a WebSocket upgrade (the handler only says yes or no)

    // The first header of that name (case-insensitive); empty when absent.
    [[nodiscard]] QByteArray header(QByteArrayView name) const;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;

    static HttpResponse json(int status, QByteArray body);
    // {"error":"<message>"} with the status.
    static HttpResponse error(int status, const QString& message);
};

struct HttpLimits {
    qint64 maxRequestBytes = 1024 * 1024;
    int maxConnections = 256;
    int idleTimeoutMs = 60 * 1000;
};

class HttpAdapter final : public QObject {
    Q_OBJECT

public:
    // For a request: the response. For an upgrade: nullopt lets it through, a response refuses it.
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    using UpgradeCheck = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

    explicit HttpAdapter(QObject* parent = nullptr);
    ~HttpAdapter() override;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void setUpgradeCheck(UpgradeCheck check) { m_upgradeCheck = std::move(check); }
    void setLimits(const HttpLimits& limits) { m_limits = limits; }
    [[nodiscard]] const HttpLimits& limits() const { return m_limits; }

    // Listens on address:port (port 0: any free port), TLS when `tls` is given. False with the
    // reason in *error when the port cannot be listened on.
    bool listen(const QHostAddress& address, quint16 port, const QSslConfiguration* tls, QString* error);
    void close();
    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] bool isListening() const { return m_port != 0; }
    [[nodiscard]] int connectionCount() const;

signals:
    // A WebSocket whose upgrade the check let through; the receiver takes ownership.
    void webSocketConnected(QWebSocket* socket);

private:
    class Server;
    friend class Server;

    std::unique_ptr<Server> m_server;
    Handler m_handler;
    UpgradeCheck m_upgradeCheck;
    HttpLimits m_limits;
    quint16 m_port = 0;
};

} // namespace web
