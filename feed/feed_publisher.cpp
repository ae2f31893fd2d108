/*
 * Turns each accepted message into one JSON line and hands it to up to three outputs: UDP
 * datagrams, the clients of a TCP server this object runs itself, and an MQTT output. start()
 * calls stop() first, so every start begins with no outputs, and then sets up each output from the
 * settings. publish() builds the line with formatJsonLine, and publishLine() gives it to each
 * output in turn. A UDP host name is resolved asynchronously through QHostInfo, on a repeating
 * timer, with m_lookupId marking the one pending lookup. The TCP listener is a raw non-blocking
 * socket watched by a QSocketNotifier, and each accepted descriptor is wrapped in a QTcpSocket
 * kept in m_clients.
 */
#include "feed/feed_publisher.h"

#include "feed/json_message.h"
#include "feed/mqtt_output.h"

#include <QHostInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace feed {

namespace {

Q_LOGGING_CATEGORY(lcFeed, "zarvex.feed")

std::string_view view(const QByteArray& bytes) {
    // Views the bytes without copying, so the view is valid only while the QByteArray is alive and
    // unchanged; each caller passes a named local or a member.
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Monotonic milliseconds, unaffected by changes of the wall clock; used only to space out the
// reports of rejected decoded objects.
qint64 steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// "192.0.2.7:40112" or "[2001:db8::7]:40112"; an IPv4 client of a dual-stack port is shown as
// IPv4.
QString peerText(const sockaddr_storage& address) {
    // The sockaddr holds the address and port in network byte order, while QHostAddress(quint32)
    // and QString::number want host order, hence ntohl and ntohs.
    if (address.ss_family == AF_INET) {
        sockaddr_in v4{};
        std::memcpy(&v4, &address, sizeof v4);
        return QHostAddress(ntohl(v4.sin_addr.s_addr)).toString() + u':' + QString::number(ntohs(v4.sin_port));
    }
    if (address.ss_family == AF_INET6) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, &address, sizeof v6);
        QHostAddress host(v6.sin6_addr.s6_addr);
        bool mapped = false;
        const quint32 v4 = host.toIPv4Address(&mapped);
        if (mapped) {
            return QHostAddress(v4).toString() + u':' + QString::number(ntohs(v6.sin6_port));
        }
        return u'[' + host.toString() + QStringLiteral("]:") + QString::number(ntohs(v6.sin6_port));
    }
    return QStringLiteral("(unknown peer)");
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString listenText(const QHostAddress& address, quint16 port) {
    const QString host =
        address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + address.toString() + u']' : address.toString();
    return host + u':' + QString::number(port);
}

} // namespace

FeedPublisher::FeedPublisher(QObject* parent) : QObject(parent) {}

FeedPublisher::~FeedPublisher() {
    // The sockets die with this object; none of their last signals may reach it half destroyed.
    if (m_lookupId != -1) {
        // A lookup still pending would otherwise call onUdpLookup on this object after it is gone.
        QHostInfo::abortHostLookup(m_lookupId);
    }
    for (QTcpSocket* client : m_clients) {
        client->disconnect(this);
    }
    if (m_mqtt) {
        m_mqtt->disconnect(this);
        // Here the MQTT output is disconnected before stop(), unlike in stop(), so a spell that
        // stop() ends reaches no slot of this half-destroyed object.
        m_mqtt->stop();
    }
    closeListener();
}

bool FeedPublisher::start(const FeedSettings& settings) {
    // Closing the earlier outputs first lets start() be called again with new settings.
    stop();
    setStationId(settings.stationId);
    setFrequencyHz(settings.frequencyHz);
    setUdpTarget(settings.udpHost, settings.udpPort);
    QStringList errors;
    if (settings.tcpEnabled() && !listenTcp(settings.tcpListen, settings.tcpPort)) {
        // listenTcp and startMqtt each overwrite m_error, so each failure's text is taken before
        // the next call; with both failing the result reads "cannot listen on TCP …; cannot
        // publish to …".
        errors << m_error;
    }
    if (settings.mqttEnabled() && !startMqtt(settings.mqtt)) {
        errors << m_error;
    }
    m_error = errors.join(QStringLiteral("; "));
    return errors.isEmpty();
}

void FeedPublisher::stop() {
    setUdpTarget({}, 0);
    // dropClient erases the client it is given, so the loop ends; taking the back avoids shifting
    // the vector, and each client is reported once with ClientEnd::Stopped.
    while (!m_clients.empty()) {
        dropClient(m_clients.back(), ClientEnd::Stopped);
    }
    closeListener();
    if (m_mqtt) {
        m_mqtt->stop(); // its last spell ends through the connections below
        m_mqtt.reset();
    }
}

void FeedPublisher::setStationId(const QString& stationId) {
    m_stationId = stationId.toUtf8();
}

// Any earlier target is cleared first, including a pending lookup and the timer. An empty host or
// port 0 leaves UDP off with m_udpAddress null, which publishLine checks. The UDP socket is
// created once and kept.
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
        return;
    }
    // Null until the first lookup answers, so publishLine sends nothing by UDP in the meantime.
    m_udpAddress.clear();
    if (m_lookupTimer == nullptr) {
        m_lookupTimer = new QTimer(this);
        m_lookupTimer->setInterval(kLookupIntervalMs);
        connect(m_lookupTimer, &QTimer::timeout, this, &FeedPublisher::lookUpUdpHost);
    }
    m_lookupTimer->start();
    // The timer's first timeout comes a full interval later, so the first lookup is started now.
    lookUpUdpHost();
}

void FeedPublisher::lookUpUdpHost() {
    // The timer fires every kLookupIntervalMs; a name server slower than that does not pile up
    // lookups.
    if (m_lookupId != -1) {
        return; // the last lookup has not answered yet
    }
    m_lookupId = QHostInfo::lookupHost(m_udpHost, this, &FeedPublisher::onUdpLookup);
}

void FeedPublisher::onUdpLookup(const QHostInfo& info) {
    // The answer to an aborted or replaced lookup carries an older id and is ignored.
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
    // The lookup repeats every minute, so logging only on a change keeps an unchanged answer
    // quiet.
    if (address != m_udpAddress) {
        m_udpAddress = address;
        qCInfo(lcFeed).noquote() << "feed: UDP target" << m_udpHost << "is" << address.toString();
    }
}

bool FeedPublisher::listenTcp(const QHostAddress& address, quint16 port) {
    closeListener();
    // Records the failing call with the strerror text of errno and closes a descriptor that was
    // already opened, so each failure path leaves m_listenFd at -1.
    const auto fail = [&](const QString& what, int error) {
        m_error = QStringLiteral("cannot listen on TCP %1: %2: %3").arg(listenText(address, port), what,
                                                                       systemError(error));
        if (m_listenFd >= 0) {
            ::close(m_listenFd);
            m_listenFd = -1;
        }
        return false;
    };
    sockaddr_storage storage{};
    socklen_t length = 0;
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (v6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&a.sin6_addr, bytes.c, sizeof a.sin6_addr);
        a.sin6_scope_id = address.scopeId().toUInt();
        std::memcpy(&storage, &a, sizeof a);
        length = sizeof a;
    } else if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(address.toIPv4Address());
        std::memcpy(&storage, &a, sizeof a);
        length = sizeof a;
    } else {
        // A null QHostAddress, or one of any other protocol, reaches here before a socket exists,
        // so there is nothing to close and no errno to report.
        m_error = QStringLiteral("cannot listen on TCP port %1: \"%2\" is not an IP address")
                      .arg(port)
                      .arg(address.toString());
        return false;
    }
    // Non-blocking so that accept4 in onAcceptReady returns EAGAIN instead of stalling the thread;
    // CLOEXEC keeps the descriptor out of child processes.
    m_listenFd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        return fail(QStringLiteral("socket"), errno);
    }
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (v6) {
        // "::" serves IPv4 clients too; any other IPv6 address only itself.
        const int v6Only = address == QHostAddress(QHostAddress::AnyIPv6) ? 0 : 1;
        ::setsockopt(m_listenFd, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only);
    }
    if (::bind(m_listenFd, reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
        return fail(QStringLiteral("bind"), errno);
    }
    // The backlog is kMaxClients, the same bound onAcceptReady keeps on connected clients.
    if (::listen(m_listenFd, kMaxClients) != 0) {
        return fail(QStringLiteral("listen"), errno);
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    // getsockname gives the port actually bound: when port 0 was asked for, the kernel picks one,
    // say 40112, and tcpPort() then returns 40112.
    m_listenPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                                                     : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    // Read readiness on a listening socket means a connection is waiting in the backlog.
    m_acceptNotifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, this);
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, &FeedPublisher::onAcceptReady);
    m_error.clear();
    return true;
}

void FeedPublisher::closeListener() {
    if (m_acceptNotifier != nullptr) {
        // The notifier goes before the descriptor, so it never watches a closed or reused
        // descriptor; connected clients are left as they are.
        m_acceptNotifier->setEnabled(false);
        delete m_acceptNotifier;
        m_acceptNotifier = nullptr;
    }
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
    m_listenPort = 0;
}

void FeedPublisher::onAcceptReady() {
    // One readiness notice may stand for several waiting connections, so accepting goes on until
    // the backlog is empty (EAGAIN).
    for (;;) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // EINTR is retried, and ECONNABORTED means one connection ended while still in the
            // backlog, so the next one is taken.
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors, most likely: leave the rest in the backlog for the next pass.
                qCWarning(lcFeed).noquote() << "feed: cannot accept a TCP client:" << systemError(errno);
            }
            return;
        }
        const QString peer = peerText(address);
        // Refused after accept rather than left in the backlog, so the client sees a closed
        // connection; such a peer gets clientDropped(TooMany) with no clientConnected before it.
        if (m_clients.size() >= static_cast<std::size_t>(kMaxClients)) {
            ::close(fd);
            emit clientDropped(peer, ClientEnd::TooMany);
            continue;
        }
        addClient(fd, peer);
    }
}

void FeedPublisher::addClient(int fd, const QString& peer) {
    auto* client = new QTcpSocket(this);
    // Emitted before the socket is wrapped, so a failed wrap below is still a connect followed by
    // exactly one drop for that peer.
    emit clientConnected(peer);
    // On success the QTcpSocket owns the descriptor; on failure it is closed here.
    if (!client->setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(fd);
        delete client;
        emit clientDropped(peer, ClientEnd::Disconnected);
        return;
    }
    // Kept on the socket because dropClient needs the peer text after the connection is gone, when
    // the socket can no longer say who it was.
    client->setProperty("peer", peer);
    m_clients.push_back(client);
    // The feed is one-way; whatever a client sends is read and thrown away.
    connect(client, &QTcpSocket::readyRead, this, [client] { client->skip(client->bytesAvailable()); });
    // A single end may raise both disconnected and errorOccurred; dropClient ignores a client no
    // longer listed, so the second call does nothing.
    connect(client, &QTcpSocket::disconnected, this, [this, client] { dropClient(client, ClientEnd::Disconnected); });
    connect(client, &QTcpSocket::errorOccurred, this, [this, client] { dropClient(client, ClientEnd::Disconnected); });
    // A connection already reset at accept time is dropped in this same pass and frees its place
    // at once.
    if (client->state() != QAbstractSocket::ConnectedState) {
        dropClient(client, ClientEnd::Disconnected);
    }
}

void FeedPublisher::dropClient(QTcpSocket* client, ClientEnd why) {
    const auto it = std::find(m_clients.begin(), m_clients.end(), client);
    if (it == m_clients.end()) {
        return;
    }
    m_clients.erase(it);
    const QString peer = client->property("peer").toString();
    // Disconnected before abort() so the disconnected signal that abort may raise does not
    // re-enter dropClient.
    client->disconnect(this);
    client->abort();
    // This may run inside one of the client's own signals, so deletion is deferred until control
    // returns to the event loop.
    client->deleteLater();
    emit clientDropped(peer, why);
}

bool FeedPublisher::startMqtt(const MqttSettings& settings) {
    // Any earlier MQTT output is stopped and discarded first, so disabled settings leave no MQTT
    // output and return true.
    if (m_mqtt) {
        m_mqtt->stop();
        m_mqtt.reset();
    }
    if (!settings.enabled()) {
        return true;
    }
    m_mqtt = std::make_unique<MqttOutput>(settings);
    const QString name = QString::fromLatin1(kMqttOutputName);
    // The output's spell signals are relayed under the name kMqttOutputName.
    connect(m_mqtt.get(), &MqttOutput::spellStarted, this,
            [this, name](const QString& where, const QString& reason) { emit outputFailed(name, where, reason); });
    connect(m_mqtt.get(), &MqttOutput::spellEnded, this,
            [this, name](const QString& where, quint64 missed, bool recovered) {
                emit outputSpellEnded(name, where, missed, recovered);
            });
    QString why;
    if (!m_mqtt->start(&why)) {
        m_error = QStringLiteral("cannot publish to %1: %2").arg(m_mqtt->where(), why);
        // A client that failed to start is discarded, so mqtt() returns nullptr and publishLine
        // skips MQTT.
        m_mqtt.reset();
        return false;
    }
    return true;
}

void FeedPublisher::publish(const FeedInput& input) {
    std::string decoded;
    // A decoded object that fails the rewrite is left out, and the message itself is still
    // published.
    if (!input.decodedJson.empty() && !rewriteJsonObject(decoded, input.decodedJson)) {
        ++m_decodedRejected;
        ++m_decodedRejectedUnreported;
        const qint64 now = steadyMs();
        // m_lastRejectReportMs starts at -10000, so the first rejection is reported at once: at
        // now = 5000, 5000 - (-10000) = 15000 ≥ 10000. Later rejections within 10 s are only
        // counted, and the next report gives their total.
        if (now - m_lastRejectReportMs >= kRejectReportIntervalMs) {
            qCWarning(lcFeed).noquote() << "feed:" << m_decodedRejectedUnreported
                                        << "decoded result(s) left out: not one well-formed JSON object";
            m_decodedRejectedUnreported = 0;
            m_lastRejectReportMs = now;
        }
    }
    const QByteArray channel = input.Channel.toLatin1();
    // Reception holds views into channel and m_stationId, which stay alive until formatJsonLine
    // has returned.
    const Reception reception{view(channel), input.Error, input.time, m_frequencyHz, m_level, decoded,
                              input.decoded};
    const std::string line = formatJsonLine(input.message, reception, view(m_stationId));
    publishLine(QByteArray::fromStdString(line));
}

void FeedPublisher::publish(const acars::AcarsMessage& message, const QString& Channel, bool Error,
                            const acars::ReceptionTime& time) {
    publish(FeedInput{message, Channel, Error, time, {}});
}

bool FeedPublisher::publishText(const QByteArray& Text, const QString& Channel, bool Error,
                                const acars::ReceptionTime& time) {
    const acars::ParseResult parsed = acars::ParseAcarsText(view(Text), time);
    // The text is parsed with the caller's reception time; a rejected text publishes nothing and
    // counts no line.
    if (!parsed.accepted()) {
        return false;
    }
    publish(parsed.message, Channel, Error, time);
    return true;
}

void FeedPublisher::publishLine(const QByteArray& line) {
    // Counted before any output is tried, so lines that reach nobody are counted too.
    ++m_linesPublished;
    // UDP needs a known address and a line that fits in one datagram. A 70000-byte line is skipped
    // by UDP but still goes to MQTT and TCP.
    if (m_udpPort != 0 && !m_udpAddress.isNull() && line.size() <= kMaxDatagramBytes) {
        // Fire and forget: a datagram the network refuses is lost like any other.
        m_udp->writeDatagram(line, m_udpAddress, m_udpPort);
    }
    if (m_mqtt) {
        m_mqtt->publish(line);
    }
    // A single line over the limit would drop every client at once; skipping it keeps the clients
    // connected.
    if (line.size() > m_queueLimit) {
        // Would overflow every client at once: this one line is not sent by TCP.
        return;
    }
    const std::vector<QTcpSocket*> clients = m_clients; // dropClient edits the list
    for (QTcpSocket* client : clients) {
        // With the default limit of 1048576 bytes, 1048000 bytes still waiting plus a 1000-byte
        // line gives 1049000 > 1048576, and the client is dropped. Otherwise write() only queues
        // the line in the socket and never waits.
        if (client->bytesToWrite() + line.size() > m_queueLimit) {
            dropClient(client, ClientEnd::QueueFull);
            continue;
        }
        client->write(line);
    }
}

} // namespace feed
