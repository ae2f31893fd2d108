#pragma once
// The simulated card server: listens on TCP (loopback by default), runs one ServerSession per
// client connection over a shared CardRack, and keeps every request it receives, in order, for
// the tests that drive it in-process:
//
//   CardServer server(options);          // options.port = 0 picks a free port
//   server.listen();
//   ... connect to 127.0.0.1:server.serverPort() ...
//   server.requests();                   // what the clients sent
//   server.stop();                       // quit frame to every client, then stopped()
//
// The actions (sendQuit, closeAbruptly, stall, ...) apply to every open connection at once.

#include "tools/card_rack.h"
#include "tools/server_session.h"
#include "tools/sim_options.h"

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

namespace cardsim {

class CardServer : public QObject {
    Q_OBJECT
public:
    explicit CardServer(ServerOptions options = {}, QObject* parent = nullptr);
    ~CardServer() override;

    // Starts listening on the configured address and port; false with a reason in error.
    bool listen(QString* error = nullptr);
    // Sends a quit frame to every client and closes each connection once it is written; stops
    // listening. stopped() follows when the last connection is gone.
    void stop();
    bool isListening() const { return m_server.isListening(); }
    quint16 serverPort() const { return m_server.serverPort(); }
    QHostAddress serverAddress() const { return m_server.serverAddress(); }

    const ServerOptions& options() const { return m_options; }
    // Takes effect at once, on open connections too.
    void setMisbehaviour(const Misbehaviour& misbehaviour) { m_options.misbehaviour = misbehaviour; }

    // Every control frame and message received, in order of arrival, over all connections.
    const QList<ReceivedRequest>& requests() const { return m_requests; }
    // The XML texts of the XML requests, in order.
    QList<QByteArray> xmlRequests() const;
    void clearRequests() { m_requests.clear(); }

    int sessionCount() const { return int(m_sessions.size()); }
    const CardRack& cards() const { return m_rack; }

    // On every open connection:
    void sendQuit();
    void closeAbruptly();
    void stall(int ms);
    void sendMalformedXml();
    void sendMessage(const QByteArray& message);
    void sendRawBytes(const QByteArray& bytes);
    void sendDataText(const QByteArray& text);

signals:
    void sessionStarted(int session);
    void sessionEnded(int session);
    void requestReceived(const cardsim::ReceivedRequest& request);
    void replayFinished(int session);
    void stopped();

private:
    void onNewConnection();
    void onSessionFinished(int session);
    template <typename Action> void forEachSession(Action action);

    ServerOptions m_options;
    CardRack m_rack;
    QTcpServer m_server;
    QMap<int, ServerSession*> m_sessions;
    QList<ReceivedRequest> m_requests;
    int m_lastSessionId = 0;
    bool m_stopping = false;
};

} // namespace cardsim
