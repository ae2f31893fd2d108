/*
 * Broadcasts archived messages and alert hits to WebSocket clients, tagging each frame with a
 * "type" member, and applies the per-client filters they send as JSON text. addClient takes
 * ownership of a socket and records a Client with a pass-everything filter and a zero backlog.
 * publish adds each sent frame's size to that backlog, and the socket's bytesWritten signal
 * subtracts what has gone out. A client whose backlog would pass m_backlogLimit is collected
 * during the loop and dropped afterwards. onText replaces a client's filter only when the whole
 * request is valid, and always answers with an ok or an error frame.
 */
#include "web/live_hub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

namespace web {

namespace {

// The object with "type" put first: {"type":"message",...}.
QByteArray typed(const QByteArray& json, const char* type) {
    // Anything that does not start with an object brace gives an empty result, which publish
    // treats as nothing to send.
    if (!json.startsWith('{')) {
        return {};
    }
    QByteArray out = "{\"type\":\"" + QByteArray(type) + '"';
    // A bare "{}" has size 2 and gets no comma: {} becomes {"type":"message"}, while {"id":7}
    // becomes {"type":"message","id":7}.
    if (json.size() > 2) {
        out += ',';
    }
    out.append(json.constData() + 1, json.size() - 1);
    return out;
}

bool sameText(const QJsonObject& object, const char* key, const QString& wanted) {
    // An empty wanted value turns this test off; otherwise the member must equal it ignoring case,
    // and a missing member reads as empty and fails.
    return wanted.isEmpty() || object.value(QLatin1String(key)).toString().compare(wanted, Qt::CaseInsensitive) == 0;
}

QString textOf(const QJsonValue& value, QString* error, const char* key) {
    // An absent member means no filter and no error; a wrong type or more than 256 characters
    // records an error and returns empty, and a later error overwrites an earlier one.
    if (value.isUndefined()) {
        return {};
    }
    if (!value.isString() || value.toString().size() > 256) {
        *error = QStringLiteral("\"%1\" must be a text of at most 256 characters").arg(QLatin1String(key));
        return {};
    }
    return value.toString();
}

} // namespace

LiveHub::LiveHub(QObject* parent) : QObject(parent) {}

LiveHub::~LiveHub() {
    closeAll();
}

void LiveHub::addClient(QWebSocket* socket) {
    // Past kMaxClients, the socket is closed with an abnormal-disconnection code, deleted later
    // and never recorded.
    if (int(m_clients.size()) >= kMaxClients) {
        socket->close(QWebSocketProtocol::CloseCodeAbnormalDisconnection, QStringLiteral("too many live clients"));
        socket->deleteLater();
        return;
    }
    // The hub becomes the socket's parent, and incoming messages and frames are capped at
    // kMaxFilterBytes because clients only send filters.
    socket->setParent(this);
    socket->setMaxAllowedIncomingMessageSize(kMaxFilterBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxFilterBytes);
    m_clients.push_back(Client{socket, {}, 0});
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) { onText(socket, text); });
    connect(socket, &QWebSocket::bytesWritten, this, [this, socket](qint64 bytes) {
        if (Client* client = find(socket)) {
            // Clamped at zero, so reported writes larger than the counted frame sizes never make
            // the backlog negative.
            client->backlog = std::max<qint64>(0, client->backlog - bytes);
        }
    });
    // A client that goes away on its own is removed without being counted as dropped.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { remove(socket, false); });
    emit clientsChanged(clientCount());
}

// Returns a pointer into m_clients, which stays valid only until the vector next grows or erases.
LiveHub::Client* LiveHub::find(QWebSocket* socket) {
    for (Client& client : m_clients) {
        if (client.socket == socket) {
            return &client;
        }
    }
    return nullptr;
}

void LiveHub::remove(QWebSocket* socket, bool dropped) {
    const auto it = std::find_if(m_clients.begin(), m_clients.end(),
                                 [socket](const Client& client) { return client.socket == socket; });
    if (it == m_clients.end()) {
        return;
    }
    m_clients.erase(it);
    // Disconnecting first keeps the abort below from re-entering remove through the disconnected
    // signal; a socket that was already removed is ignored above.
    socket->disconnect(this);
    if (dropped) {
        ++m_dropped;
        socket->abort();
        emit clientDropped();
    }
    // deleteLater is used because remove can run inside one of the socket's own signals.
    socket->deleteLater();
    emit clientsChanged(clientCount());
}

void LiveHub::closeAll() {
    while (!m_clients.empty()) {
        QWebSocket* socket = m_clients.back().socket;
        m_clients.pop_back();
        // Signals are cut before the abort so disconnected cannot call remove while this loop
        // empties the vector; no clientsChanged is emitted here.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

void LiveHub::publishMessage(const QByteArray& json) {
    publish(json, false);
}

void LiveHub::publishHit(const QByteArray& json) {
    publish(json, true);
}

void LiveHub::publish(const QByteArray& json, bool alert) {
    if (m_clients.empty()) {
        return;
    }
    const QByteArray frame = typed(json, alert ? "alert" : "message");
    if (frame.isEmpty()) {
        return;
    }
    QString text; // made once, for the first client that takes the frame
    // Read once, and only when some client filters on the fields.
    QJsonObject message;
    bool parsed = false;
    std::vector<QWebSocket*> tooSlow;
    for (Client& client : m_clients) {
        const Filter& filter = client.filter;
        // Types are checked first, so a client that turned off this kind of frame never costs a
        // parse.
        if (alert ? !filter.alerts : !filter.messages) {
            continue;
        }
        if (!filter.passesAll()) {
            if (!parsed) {
                const QJsonObject object = QJsonDocument::fromJson(json).object();
                // For an alert, the fields are those of its nested "message" object; if the JSON
                // fails to parse, the object is empty and any field test fails.
                message = alert ? object.value(QStringLiteral("message")).toObject() : object;
                parsed = true;
            }
            const QString label = message.value(QStringLiteral("label")).toString();
            // A label must equal one of the listed labels; the other fields use sameText, with the
            // filter's address compared against the message's "icao", and text is a
            // case-insensitive substring test.
            if ((!filter.labels.isEmpty() && !filter.labels.contains(label)) || !sameText(message, "tail", filter.tail) ||
                !sameText(message, "flight", filter.flight) || !sameText(message, "icao", filter.address) ||
                !sameText(message, "station_id", filter.stationId) ||
                (!filter.text.isEmpty() &&
                 !message.value(QStringLiteral("text")).toString().contains(filter.text, Qt::CaseInsensitive))) {
                continue;
            }
        }
        // With the default 1 MiB limit, a backlog of 1,000,000 plus a 60,000-byte frame makes
        // 1,060,000, which is above 1,048,576, so this frame is not sent and the client is dropped
        // after the loop.
        if (client.backlog + frame.size() > m_backlogLimit) {
            tooSlow.push_back(client.socket);
            continue;
        }
        client.backlog += frame.size();
        if (text.isEmpty()) {
            text = QString::fromUtf8(frame);
        }
        client.socket->sendTextMessage(text);
        emit frameSent();
    }
    // Clients are dropped only here, after the loop, because remove erases from m_clients, which
    // the loop is iterating over.
    for (QWebSocket* socket : tooSlow) {
        remove(socket, true);
    }
}

void LiveHub::onText(QWebSocket* socket, const QString& text) {
    Client* client = find(socket);
    if (client == nullptr) {
        return;
    }
    const auto answer = [socket](const QString& error) {
        if (error.isEmpty()) {
            socket->sendTextMessage(QStringLiteral(R"({"type":"filter","ok":true})"));
        } else {
            QJsonObject object{{QStringLiteral("type"), QStringLiteral("error")}, {QStringLiteral("error"), error}};
            socket->sendTextMessage(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
        }
    };
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // Anything other than an object with an object "filter" member is answered with the expected
    // shape and leaves the filter unchanged.
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value(QStringLiteral("filter")).isObject()) {
        answer(QStringLiteral("send {\"filter\":{...}}"));
        return;
    }
    const QJsonObject object = document.object().value(QStringLiteral("filter")).toObject();
    // A fresh Filter, so members left out of this request go back to letting everything through.
    Filter filter;
    QString error;
    if (const QJsonValue types = object.value(QStringLiteral("types")); !types.isUndefined()) {
        const QJsonArray list = types.toArray();
        filter.messages = list.contains(QStringLiteral("message"));
        filter.alerts = list.contains(QStringLiteral("alert"));
        // An empty list turns both kinds off without an error, so the client then receives
        // nothing; a non-empty list must name at least one known kind.
        if (!types.isArray() || list.size() > 2 || (list.size() > 0 && !filter.messages && !filter.alerts)) {
            error = QStringLiteral("\"types\" must be a list of \"message\" and \"alert\"");
        }
    }
    if (const QJsonValue labels = object.value(QStringLiteral("label")); !labels.isUndefined()) {
        // A single label is accepted as a one-element list.
        const QJsonArray list = labels.isString() ? QJsonArray{labels} : labels.toArray();
        if ((!labels.isString() && !labels.isArray()) || list.size() > 64) {
            error = QStringLiteral("\"label\" must be a label or a list of at most 64");
        }
        for (const QJsonValue& label : list) {
            if (!label.isString() || label.toString().size() > 8) {
                error = QStringLiteral("\"label\" must hold labels (texts of at most 8 characters)");
            }
            filter.labels << label.toString();
        }
    }
    filter.tail = textOf(object.value(QStringLiteral("tail")), &error, "tail");
    filter.flight = textOf(object.value(QStringLiteral("flight")), &error, "flight");
    filter.address = textOf(object.value(QStringLiteral("address")), &error, "address");
    filter.stationId = textOf(object.value(QStringLiteral("station_id")), &error, "station_id");
    filter.text = textOf(object.value(QStringLiteral("text")), &error, "text");
    for (auto it = object.begin(); it != object.end(); ++it) {
        static const QStringList known{QStringLiteral("types"),   QStringLiteral("label"),
                                       QStringLiteral("tail"),    QStringLiteral("flight"),
                                       QStringLiteral("address"), QStringLiteral("station_id"),
                                       QStringLiteral("text")};
        // An unknown key is reported with at most the first 40 characters of its name.
        if (!known.contains(it.key())) {
            error = QStringLiteral("unknown filter member \"%1\"").arg(it.key().left(40));
        }
    }
    if (error.isEmpty()) {
        // Any error keeps the previous filter, and only the last error found is reported.
        client->filter = filter;
    }
    answer(error);
}

} // namespace web
