#pragma once
// FeedPublisher: hands every accepted message, as one line of JSON (json_message.h), to the
// field's aggregators in the three ways they take input:
//
//   UDP   each line is one datagram to the configured target. A host name is looked up when the
//         target is set and again every minute (an aggregator that moves keeps receiving), taking
//         its first IPv4 address if it has one; lines published before the first answer, or while
//         no address is known, are not sent.
//   TCP   a server on the configured address and port; up to kMaxClients clients connect and read
//         the lines from the moment they connect. What clients send is read and discarded.
//   MQTT  each line is published to a broker's topic (mqtt_output.h).
//
// Nothing here ever waits on a peer. A TCP client's lines queue in its socket while the kernel
// does not take them; a client whose queue would grow past the limit (1 MiB by default) is
// disconnected, and the others go on unaffected. A client that drops out this way sees a closed
// connection rather than a silent gap, and the field's readers reconnect by themselves.
//
// The TCP server accepts connections itself, so that each client's address is the one the kernel
// gave at accept time (a client that resets at once has no peer address afterwards), and a client
// whose connection is already gone frees its place in the same pass. Each client's arrival and end
// is signalled exactly once; the feed writes no line of its own about them, the station does.
//
// Lives on the thread of the card session and is called directly from the decoded-text handler.
// Off until start() (or setUdpTarget / listenTcp / startMqtt) is called.

#include "acars/acars_message.h"
#include "acars/decoders/decoded_record.h"
#include "feed/feed_settings.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QHostInfo;
class QSocketNotifier;
class QTcpSocket;
class QTimer;
class QUdpSocket;

namespace feed {

class MqttOutput;

// Why a TCP client's connection ended.
enum class ClientEnd {
    Disconnected, // closed by the client, or a socket error
    QueueFull,    // it did not read, and its queue reached the limit
    TooMany,      // refused at once: kMaxClients were connected
    Stopped,      // the feed stopped
};

// What the feed needs of one accepted message.
struct FeedInput {
    const acars::AcarsMessage& message;
    QString Channel;           // the card's channel text
    bool Error = false;        // the card's error indication
    acars::ReceptionTime time; // the reception time the message was stamped with
    std::string decodedJson;   // the label decoders' result as a JSON object; "" for none
    // The decoders' record (top-level fields, and "decoded" when decodedJson is empty); valid
    // while publish runs; nullptr for none.
    const acars::DecodedRecord* decoded = nullptr;
};

// The name of the MQTT output in failure reports.
inline constexpr char kMqttOutputName[] = "mqtt";

class FeedPublisher : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kDefaultClientQueueLimit = 1024 * 1024;
    static constexpr int kMaxClients = 64;
    // The largest payload of one IPv4 UDP datagram; a longer line is not sent by UDP.
    static constexpr qsizetype kMaxDatagramBytes = 65507;
    static constexpr int kLookupIntervalMs = 60 * 1000;
    // A "decoded" object that does not pass is reported at most once per this interval.
    static constexpr qint64 kRejectReportIntervalMs = 10 * 1000;

    explicit FeedPublisher(QObject* parent = nullptr);
    ~FeedPublisher() override;

    // Applies the settings: station id, frequency, UDP target, TCP server on settings.tcpListen,
    // MQTT. Returns false, with the reasons in errorString(), when the TCP port cannot be listened
    // on or the MQTT client cannot be set up; the other outputs then run all the same.
    bool start(const FeedSettings& settings);
    // Closes the TCP server and every client, stops sending by UDP and MQTT.
    void stop();

    void setStationId(const QString& stationId);
    // The receiver's frequency, sent as "freq" in MHz; 0 sends 0.000.
    void setFrequencyHz(quint64 hz) { m_frequencyHz = hz; }
    // The card's latest indicator level (its own scale: the integer `Level` of the indicator
    // the card server sends), sent as "level"; nullopt leaves "level" out (no card connected).
    void setSignalLevel(std::optional<double> level) { m_level = level; }
    // Sends by UDP to host:port from now on; an empty host or port 0 stops the UDP output.
    void setUdpTarget(const QString& host, quint16 port);
    // Listens for TCP clients on address (0.0.0.0 or :: for every interface); port 0 takes any
    // free port (see tcpPort()).
    bool listenTcp(const QHostAddress& address, quint16 port);
    [[nodiscard]] quint16 tcpPort() const { return m_listenPort; }
    // Starts publishing to an MQTT broker (replacing one started before).
    bool startMqtt(const MqttSettings& settings);
    // The MQTT output, while one runs (for its counts and settings); nullptr otherwise.
    [[nodiscard]] const MqttOutput* mqtt() const { return m_mqtt.get(); }
    [[nodiscard]] MqttOutput* mqtt() { return m_mqtt.get(); }
    [[nodiscard]] QString errorString() const { return m_error; }

    // The most a TCP client may have waiting to be sent before it is dropped.
    void setClientQueueLimit(qint64 bytes) { m_queueLimit = bytes; }
    [[nodiscard]] qint64 clientQueueLimit() const { return m_queueLimit; }
    [[nodiscard]] int clientCount() const { return static_cast<int>(m_clients.size()); }

    // Lines handed to publishLine since construction, whether or not anybody received them.
    [[nodiscard]] quint64 linesPublished() const { return m_linesPublished; }
    // "decoded" objects left out because they were not one well-formed JSON object.
    [[nodiscard]] quint64 decodedRejected() const { return m_decodedRejected; }

public slots:
    // Publishes one accepted message.
    void publish(const feed::FeedInput& input);
    // The same without a decoded object.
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
    // An output (kMqttOutputName) began to fail: where is its endpoint, reason what happened.
    void outputFailed(const QString& output, const QString& where, const QString& reason);
    // Its failing spell ended: missed is the number of lines it lost in the spell; recovered
    // tells a working output from one that was stopped while failing.
    void outputSpellEnded(const QString& output, const QString& where, quint64 missed, bool recovered);

private:
    void onAcceptReady();
    void addClient(int fd, const QString& peer);
    void dropClient(QTcpSocket* client, ClientEnd why);
    void closeListener();
    void lookUpUdpHost();
    void onUdpLookup(const QHostInfo& info);

    QByteArray m_stationId; // UTF-8
    quint64 m_frequencyHz = 0;
    std::optional<double> m_level;
    QUdpSocket* m_udp = nullptr;
    QString m_udpHost;
    quint16 m_udpPort = 0;
    QHostAddress m_udpAddress; // null while unknown
    QTimer* m_lookupTimer = nullptr;
    int m_lookupId = -1;
    int m_listenFd = -1;
    quint16 m_listenPort = 0;
    QSocketNotifier* m_acceptNotifier = nullptr;
    std::vector<QTcpSocket*> m_clients;
    qint64 m_queueLimit = kDefaultClientQueueLimit;
    std::unique_ptr<MqttOutput> m_mqtt;
    quint64 m_linesPublished = 0;
    quint64 m_decodedRejected = 0;
    quint64 m_decodedRejectedUnreported = 0;
    qint64 m_lastRejectReportMs = -kRejectReportIntervalMs;
    QString m_error;
};

} // namespace feed
