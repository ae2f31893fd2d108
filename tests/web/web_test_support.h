#pragma once
// Helpers shared by the web tests: a real server on 127.0.0.1 port 0, requests through
// QNetworkAccessManager and through a bare socket (for what a well-behaved client never sends),
// each waited for on the event loop, which the server in the same thread shares.

#include "web/web_server.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <memory>

namespace webtest {

constexpr int kWaitMs = 10000;

struct Reply {
    int status = 0; // 0: no answer
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    [[nodiscard]] QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return {};
    }
};

inline Reply send(QNetworkAccessManager& manager, const QByteArray& method, const QUrl& url,
                  const QByteArray& body = {}, const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
    QNetworkRequest request(url);
    if (!body.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    }
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, method, body));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    Reply result;
    if (reply->isFinished()) {
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        result.headers = reply->rawHeaderPairs();
    }
    return result;
}

// Writes `bytes` on a fresh connection and returns everything read until the server closes it
// or `quietMs` pass without a byte.
inline QByteArray exchange(quint16 port, const QByteArray& bytes, int quietMs = 1500) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs)) {
        return {};
    }
    socket.write(bytes);
    QByteArray answer;
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < quietMs && socket.state() == QAbstractSocket::ConnectedState) {
        QTest::qWait(10);
        if (socket.bytesAvailable() > 0) {
            answer += socket.readAll();
            quiet.restart();
        }
    }
    answer += socket.readAll();
    return answer;
}

// The status of a raw answer ("HTTP/1.1 413 ..."), 0 for none.
inline int statusOf(const QByteArray& answer) {
    if (!answer.startsWith("HTTP/1.1 ")) {
        return 0;
    }
    return answer.mid(9, 3).toInt();
}

inline web::WebSettings loopbackSettings() {
    web::WebSettings settings;
    settings.address = QHostAddress(QHostAddress::LocalHost);
    settings.port = 0;
    return settings;
}

// Opens a WebSocket; true once connected.
inline bool openSocket(QWebSocket& socket, const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    socket.open(request);
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState ||
                                        socket.state() == QAbstractSocket::UnconnectedState; },
                           kWaitMs) &&
           socket.state() == QAbstractSocket::ConnectedState;
}

} // namespace webtest
