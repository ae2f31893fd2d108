#include "tools/card_server.h"

#include <QTcpSocket>
#include <QTimer>

namespace cardsim {

CardServer::CardServer(ServerOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_rack(m_options.cards) {
    qRegisterMetaType<cardsim::ReceivedRequest>();
    connect(&m_server, &QTcpServer::newConnection, this, &CardServer::onNewConnection);
}

CardServer::~CardServer() {
    // Sessions are children: close their sockets before they go, without signalling back.
    for (ServerSession* session : std::as_const(m_sessions)) {
        session->disconnect(this);
        delete session;
    }
    m_sessions.clear();
}

bool CardServer::listen(QString* error) {
    m_stopping = false;
    if (!m_server.listen(m_options.address, m_options.port)) {
        if (error)
            *error = m_server.errorString();
        return false;
    }
    return true;
}

void CardServer::stop() {
    m_stopping = true;
    m_server.close();
    if (m_sessions.isEmpty()) {
        QTimer::singleShot(0, this, &CardServer::stopped);
        return;
    }
    forEachSession([](ServerSession& s) { s.sendQuit(); });
}

QList<QByteArray> CardServer::xmlRequests() const {
    QList<QByteArray> texts;
    for (const ReceivedRequest& r : m_requests) {
        if (r.kind == ReceivedRequest::Kind::Xml)
            texts.append(r.body);
    }
    return texts;
}

void CardServer::onNewConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (m_stopping || m_sessions.size() >= m_options.maxSessions) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const int id = ++m_lastSessionId;
        auto* session = new ServerSession(id, socket, m_options, m_rack, this);
        m_sessions.insert(id, session);
        connect(session, &ServerSession::requestReceived, this, [this](const ReceivedRequest& r) {
            m_requests.append(r);
            emit requestReceived(r);
        });
        connect(session, &ServerSession::replayFinished, this, &CardServer::replayFinished);
        connect(session, &ServerSession::finished, this, &CardServer::onSessionFinished);
        emit sessionStarted(id);
        session->start();
    }
}

void CardServer::onSessionFinished(int id) {
    ServerSession* session = m_sessions.take(id);
    if (session == nullptr)
        return;
    session->deleteLater();
    emit sessionEnded(id);
    if (m_stopping && m_sessions.isEmpty())
        emit stopped();
}

template <typename Action> void CardServer::forEachSession(Action action) {
    // An action may end a session (and so change the map) before it returns.
    const QList<ServerSession*> sessions = m_sessions.values();
    for (ServerSession* s : sessions) {
        if (m_sessions.contains(s->id()))
            action(*s);
    }
}

void CardServer::sendQuit() {
    forEachSession([](ServerSession& s) { s.sendQuit(); });
}

void CardServer::closeAbruptly() {
    forEachSession([](ServerSession& s) { s.closeAbruptly(); });
}

void CardServer::stall(int ms) {
    forEachSession([ms](ServerSession& s) { s.stall(ms); });
}

void CardServer::sendMalformedXml() {
    forEachSession([](ServerSession& s) { s.sendMalformedXml(); });
}

void CardServer::sendMessage(const QByteArray& message) {
    forEachSession([&message](ServerSession& s) { s.sendMessage(message); });
}

void CardServer::sendRawBytes(const QByteArray& bytes) {
    forEachSession([&bytes](ServerSession& s) { s.sendRawBytes(bytes); });
}

void CardServer::sendDataText(const QByteArray& text) {
    forEachSession([&text](ServerSession& s) { s.sendDataText(text); });
}

} // namespace cardsim
