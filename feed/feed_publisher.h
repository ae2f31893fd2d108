#pragma once
// FeedPublisher: hands every accepted message, as one line of JSON (json_message.h), to the
// field's aggregators in the two ways they take input:
//
//   UDP  each line is one datagram to the configured target. A host name is looked up when the
//        target is set and again every minute (an aggregator that moves keeps receiving), taking
//        its first IPv4 address if it has one; lines published before the first answer, or while
//        no address is known, are not sent.
//   TCP  a server on the configured port; any number of clients (up to kMaxClients) connect and
//        read the lines from the moment they connect. What clients send is read and discarded.
//
// Nothing here ever waits on a peer. A TCP client's lines queue in its socket while the kernel
// does not take them; a client whose queue would grow past the limit (1 MiB by default) is
// disconnected, and the others go on unaffected. A client that drops out this way sees a closed
// connection rather than a silent gap, and the field's readers reconnect by themselves.
//
// Lives on the thread of the card session and is called directly from the decoded-text handler.
// Off until start() (or setUdpTarget / listenTcp) is called.

#include "acars/acars_message.h"
#include "feed/feed_settings.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <vector>

class QHostInfo;
class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;

namespace feed {

// Why a TCP client's connection ended.
enum class ClientEnd {
    Disconnected, // closed by the client, or a socket error
    QueueFull,    // it did not read, and its queue reached the limit
    TooMany,      // refused at once: kMaxClients were connected
    Stopped,      // the feed stopped
};

class FeedPublisher : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kDefaultClientQueueLimit = 1024 * 1024;
    static constexpr int kMaxClients = 64;
    // The largest payload of one IPv4 UDP datagram; a longer line is not sent by UDP.
    static constexpr qsizetype kMaxDatagramBytes = 65507;
    static constexpr int kLookupIntervalMs = 60 * 1000;

    explicit FeedPublisher(QObject* parent = nullptr);
    ~FeedPublisher() override;

    // Applies the settings: station id, UDP target and TCP server (on every interface). Returns
    // false, with the reason in errorString(), when the TCP port cannot be listened on; the UDP
    // output then runs all the same.
    bool start(const FeedSettings& settings);
    // Closes the TCP server and every client, and stops sending by UDP.
    void stop();

    void setStationId(const QString& stationId);
    // Sends by UDP to host:port from now on; an empty host or port 0 stops the UDP output.
    void setUdpTarget(const QString& host, quint16 port);
    // Listens for TCP clients; port 0 takes any free port (see tcpPort()).
    bool listenTcp(const QHostAddress& address, quint16 port);
    [[nodiscard]] quint16 tcpPort() const;
    [[nodiscard]] QString errorString() const { return m_error; }

    // The most a TCP client may have waiting to be sent before it is dropped.
    void setClientQueueLimit(qint64 bytes) { m_queueLimit = bytes; }
    [[nodiscard]] qint64 clientQueueLimit() const { return m_queueLimit; }
    [[nodiscard]] int clientCount() const { return static_cast<int>(m_clients.size()); }

    // Lines handed to publishLine since construction, whether or not anybody received them.
    [[nodiscard]] quint64 linesPublished() const { return m_linesPublished; }

public slots:
    // Publishes one accepted message. Channel is the card's channel text and Error its error
    // indication; time is the reception time the message was stamped with.
    void publish(const acars::AcarsMessage& message, const QString& Channel, bool Error,
                 const acars::ReceptionTime& time);
    // Parses a decoded text as the message core does and publishes it when it is accepted; a
    // rejected text publishes nothing. Returns whether it was accepted.
    bool publishText(const QByteArray& Text, const QString& Channel, bool Error,
                     const acars::ReceptionTime& time);
    // Sends one finished line (ending with LF) to every output.
    void publishLine(const QByteArray& line);

signals:
    void clientConnected(const QString& peer);
    void clientDropped(const QString& peer, feed::ClientEnd why);

private:
    void onNewConnection();
    void dropClient(QTcpSocket* client, ClientEnd why);
    void lookUpUdpHost();
    void onUdpLookup(const QHostInfo& info);

    QByteArray m_stationId; // UTF-8
    QUdpSocket* m_udp = nullptr;
    QString m_udpHost;
    quint16 m_udpPort = 0;
    QHostAddress m_udpAddress; // null while unknown
    QTimer* m_lookupTimer = nullptr;
    int m_lookupId = -1;
    QTcpServer* m_server = nullptr;
    std::vector<QTcpSocket*> m_clients;
    qint64 m_queueLimit = kDefaultClientQueueLimit;
    quint64 m_linesPublished = 0;
    QString m_error;
};

} // namespace feed
