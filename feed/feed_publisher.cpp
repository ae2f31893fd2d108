#include "feed/feed_publisher.h"

#include "feed/json_message.h"

#include <QHostInfo>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <string_view>

namespace feed {

namespace {

Q_LOGGING_CATEGORY(lcFeed, "zarvex.feed")

QString peerName(const QTcpSocket* socket) {
    const QHostAddress address = socket->peerAddress();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + address.toString() + u']'
                             : address.toString();
    return host + u':' + QString::number(socket->peerPort());
}

const char* endText(ClientEnd why) {
    switch (why) {
    case ClientEnd::Disconnected:
        return "disconnected";
    case ClientEnd::QueueFull:
        return "dropped: not reading, queue full";
    case ClientEnd::TooMany:
        return "refused: too many clients";
    case ClientEnd::Stopped:
        return "closed: feed stopped";
    }
    return "closed";
}

} // namespace

FeedPublisher::FeedPublisher(QObject* parent) : QObject(parent) {}

FeedPublisher::~FeedPublisher() {
    // The sockets die with this object; none of their last signals may reach it half destroyed.
    if (m_lookupId != -1) {
        QHostInfo::abortHostLookup(m_lookupId);
    }
    for (QTcpSocket* client : m_clients) {
        client->disconnect(this);
    }
    if (m_server != nullptr) {
        m_server->disconnect(this);
    }
}

bool FeedPublisher::start(const FeedSettings& settings) {
    stop();
    setStationId(settings.stationId);
    setUdpTarget(settings.udpHost, settings.udpPort);
    if (settings.tcpEnabled()) {
        return listenTcp(QHostAddress::Any, settings.tcpPort);
    }
    return true;
}

void FeedPublisher::stop() {
    setUdpTarget({}, 0);
    while (!m_clients.empty()) {
        dropClient(m_clients.back(), ClientEnd::Stopped);
    }
    if (m_server != nullptr && m_server->isListening()) {
        m_server->close();
        qCInfo(lcFeed).noquote() << "feed: TCP server closed";
    }
}

void FeedPublisher::setStationId(const QString& stationId) {
    m_stationId = stationId.toUtf8();
}

void FeedPublisher::setUdpTarget(const QString& host, quint16 port) {
    if (m_lookupId != -1) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    if (m_lookupTimer != nullptr) {
        m_lookupTimer->stop();
    }
    m_udpAddress.clear();
    m_udpHost.clear();
    m_udpPort = 0;
    if (host.isEmpty() || port == 0) {
        return;
    }
    m_udpHost = host;
    m_udpPort = port;
    if (m_udp == nullptr) {
        m_udp = new QUdpSocket(this);
    }
    if (m_udpAddress.setAddress(host)) {
        qCInfo(lcFeed).noquote() << "feed: sending by UDP to" << host << "port" << port;
        return;
    }
    m_udpAddress.clear();
    if (m_lookupTimer == nullptr) {
        m_lookupTimer = new QTimer(this);
        m_lookupTimer->setInterval(kLookupIntervalMs);
        connect(m_lookupTimer, &QTimer::timeout, this, &FeedPublisher::lookUpUdpHost);
    }
    m_lookupTimer->start();
    lookUpUdpHost();
}

void FeedPublisher::lookUpUdpHost() {
    if (m_lookupId != -1) {
        return; // the last lookup has not answered yet
    }
    m_lookupId = QHostInfo::lookupHost(m_udpHost, this, &FeedPublisher::onUdpLookup);
}

void FeedPublisher::onUdpLookup(const QHostInfo& info) {
    if (info.lookupId() != m_lookupId) {
        return;
    }
    m_lookupId = -1;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        // A name that stops resolving for a while keeps its last address.
        qCWarning(lcFeed).noquote() << "feed: UDP target" << m_udpHost << "not found:" << info.errorString();
        return;
    }
    // IPv4 first: "localhost" names ::1 as well, and an aggregator listening on 0.0.0.0 would
    // never see datagrams sent there.
    const QList<QHostAddress> addresses = info.addresses();
    const auto ipv4 = std::find_if(addresses.begin(), addresses.end(), [](const QHostAddress& a) {
        return a.protocol() == QAbstractSocket::IPv4Protocol;
    });
    const QHostAddress address = ipv4 != addresses.end() ? *ipv4 : addresses.constFirst();
    if (address != m_udpAddress) {
        m_udpAddress = address;
        qCInfo(lcFeed).noquote() << "feed: sending by UDP to" << m_udpHost << '(' + address.toString() + ')'
                                 << "port" << m_udpPort;
    }
}

bool FeedPublisher::listenTcp(const QHostAddress& address, quint16 port) {
    if (m_server == nullptr) {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &FeedPublisher::onNewConnection);
    }
    if (m_server->isListening()) {
        m_server->close();
    }
    if (!m_server->listen(address, port)) {
        m_error = m_server->errorString();
        qCWarning(lcFeed).noquote() << "feed: cannot listen on TCP port" << port << ':' << m_error;
        return false;
    }
    m_error.clear();
    qCInfo(lcFeed).noquote() << "feed: listening on TCP port" << m_server->serverPort();
    return true;
}

quint16 FeedPublisher::tcpPort() const {
    return m_server != nullptr && m_server->isListening() ? m_server->serverPort() : 0;
}

void FeedPublisher::onNewConnection() {
    while (QTcpSocket* client = m_server->nextPendingConnection()) {
        const QString peer = peerName(client);
        if (m_clients.size() >= static_cast<std::size_t>(kMaxClients)) {
            client->abort();
            client->deleteLater();
            qCWarning(lcFeed).noquote() << "feed: client" << peer << endText(ClientEnd::TooMany);
            emit clientDropped(peer, ClientEnd::TooMany);
            continue;
        }
        client->setProperty("peer", peer);
        m_clients.push_back(client);
        // The feed is one-way; whatever a client sends is read and thrown away.
        connect(client, &QTcpSocket::readyRead, this, [client] { client->skip(client->bytesAvailable()); });
        connect(client, &QTcpSocket::disconnected, this,
                [this, client] { dropClient(client, ClientEnd::Disconnected); });
        connect(client, &QTcpSocket::errorOccurred, this,
                [this, client] { dropClient(client, ClientEnd::Disconnected); });
        qCInfo(lcFeed).noquote() << "feed: client" << peer << "connected";
        emit clientConnected(peer);
    }
}

void FeedPublisher::dropClient(QTcpSocket* client, ClientEnd why) {
    const auto it = std::find(m_clients.begin(), m_clients.end(), client);
    if (it == m_clients.end()) {
        return;
    }
    m_clients.erase(it);
    const QString peer = client->property("peer").toString();
    client->disconnect(this);
    client->abort();
    client->deleteLater();
    qCInfo(lcFeed).noquote() << "feed: client" << peer << endText(why);
    emit clientDropped(peer, why);
}

void FeedPublisher::publish(const acars::AcarsMessage& message, const QString& Channel, bool Error,
                            const acars::ReceptionTime& time) {
    const QByteArray channel = Channel.toLatin1();
    const Reception reception{std::string_view(channel.constData(), static_cast<std::size_t>(channel.size())),
                              Error, time};
    const std::string line = formatJsonLine(
        message, reception,
        std::string_view(m_stationId.constData(), static_cast<std::size_t>(m_stationId.size())));
    publishLine(QByteArray::fromStdString(line));
}

bool FeedPublisher::publishText(const QByteArray& Text, const QString& Channel, bool Error,
                                const acars::ReceptionTime& time) {
    const acars::ParseResult parsed = acars::ParseAcarsText(
        std::string_view(Text.constData(), static_cast<std::size_t>(Text.size())), time);
    if (!parsed.accepted()) {
        return false;
    }
    publish(parsed.message, Channel, Error, time);
    return true;
}

void FeedPublisher::publishLine(const QByteArray& line) {
    ++m_linesPublished;
    if (m_udpPort != 0 && !m_udpAddress.isNull() && line.size() <= kMaxDatagramBytes) {
        // Fire and forget: a datagram the network refuses is lost like any other.
        m_udp->writeDatagram(line, m_udpAddress, m_udpPort);
    }
    if (line.size() > m_queueLimit) {
        // Would overflow every client at once: this one line is not sent by TCP.
        return;
    }
    const std::vector<QTcpSocket*> clients = m_clients; // dropClient edits the list
    for (QTcpSocket* client : clients) {
        if (client->bytesToWrite() + line.size() > m_queueLimit) {
            dropClient(client, ClientEnd::QueueFull);
            continue;
        }
        client->write(line);
    }
}

} // namespace feed
