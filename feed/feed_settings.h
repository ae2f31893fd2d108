#pragma once
// The feed's settings, kept with the program's other settings in its settings store (the INI
// file of organisation "Tollaris Software", application "Zarvex"), under value names of their own:
//
//   "FeedStationId"    text    the station's name in every message ("station_id"); "" leaves it out
//   "FeedFrequency"    number  the receiver's frequency in MHz ("131.550"), sent as "freq"
//   "FeedUdpTarget"    text    "host:port" to send every message to as one UDP datagram; the host
//                              is an IPv4 address, an IPv6 address in brackets ("[::1]:5550") or a
//                              host name; "" sends nothing
//   "FeedTcpPort"      number  TCP port on which clients may connect and read the messages; 0
//                              listens nowhere
//   "FeedTcpListen"    text    the address the TCP port listens on: 127.0.0.1 (the default) for
//                              this machine only, 0.0.0.0 for every IPv4 interface, :: for every
//                              interface, or one interface's own address
//   "FeedMqttUrl"      text    "mqtt://host[:port]" (default port 1883) or "mqtts://host[:port]"
//                              (TLS, default port 8883) of an MQTT broker; "" publishes nothing
//   "FeedMqttTopic"    text    the topic; default "acars/" + the station id
//   "FeedMqttUser"     text    user name at the broker; "" connects without
//   "FeedMqttPassword" text    its password (never shown, never logged)
//   "FeedMqttQos"      number  0 (at most once, the default) or 1 (at least once)
//
// Read at start-up. The defaults keep the feed off. A value that is present but malformed turns
// off the output it belongs to (the others run) and adds a line to `errors` that names the value,
// what was found (never the password, nor a user or password written into the URL) and why; see
// readFeedSettings. A topic, or a station id, with a control character or bytes that are not UTF-8
// is rejected: the broker would refuse every line published on it.

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <optional>

class QSettings;

namespace feed {

inline constexpr char kStationIdSetting[] = "FeedStationId";
inline constexpr char kFrequencySetting[] = "FeedFrequency";
inline constexpr char kUdpTargetSetting[] = "FeedUdpTarget";
inline constexpr char kTcpPortSetting[] = "FeedTcpPort";
inline constexpr char kTcpListenSetting[] = "FeedTcpListen";
inline constexpr char kMqttUrlSetting[] = "FeedMqttUrl";
inline constexpr char kMqttTopicSetting[] = "FeedMqttTopic";
inline constexpr char kMqttUserSetting[] = "FeedMqttUser";
inline constexpr char kMqttPasswordSetting[] = "FeedMqttPassword";
inline constexpr char kMqttQosSetting[] = "FeedMqttQos";

inline constexpr int kMaxStationIdLength = 255;
inline constexpr int kMaxMqttTopicLength = 1024;
inline constexpr int kMaxMqttCredentialLength = 255;
inline constexpr quint16 kMqttPort = 1883;
inline constexpr quint16 kMqttTlsPort = 8883;

// Where and how to publish by MQTT; off while host is "".
struct MqttSettings {
    QString host;       // address or name
    quint16 port = 0;
    bool tls = false;   // mqtts: the broker's certificate is checked against the system's CAs
    QString topic;
    QString user;       // "" : no user name
    QString password;   // only with a user
    int qos = 0;        // 0 or 1

    [[nodiscard]] bool enabled() const { return !host.isEmpty(); }
    // "mqtt://host:port", for messages (never holds the user or password)
    [[nodiscard]] QString endpoint() const;
    bool operator==(const MqttSettings&) const = default;
};

struct FeedSettings {
    QString stationId;   // "" : no "station_id"
    QString udpHost;     // address or name; "" : no UDP
    quint16 udpPort = 0; // 0 exactly when udpHost is ""
    quint16 tcpPort = 0; // 0 : no TCP server
    QHostAddress tcpListen{QHostAddress::LocalHost};
    quint64 frequencyHz = 0; // 0 : not set, "freq" is sent as 0.000
    MqttSettings mqtt;

    // One line per rejected value: `FeedTcpPort "70000" rejected: ...; no TCP output`.
    QStringList errors;
    // Things worth saying once at start that are no error (FeedFrequency not set).
    QStringList notes;

    [[nodiscard]] bool udpEnabled() const { return udpPort != 0; }
    [[nodiscard]] bool tcpEnabled() const { return tcpPort != 0; }
    [[nodiscard]] bool mqttEnabled() const { return mqtt.enabled(); }
    [[nodiscard]] bool enabled() const { return udpEnabled() || tcpEnabled() || mqttEnabled(); }
    bool operator==(const FeedSettings&) const = default;
};

// Reads the values; see above for the defaults. A settings file that cannot be read at all gives
// the defaults and one error saying so.
FeedSettings readFeedSettings(QSettings& settings);

struct HostAndPort {
    QString host;
    quint16 port = 0;
};

// Splits "host:port" (IPv6 addresses in brackets); nullopt when either part is malformed, with
// the reason in *why when given.
std::optional<HostAndPort> parseHostAndPort(const QString& text, QString* why = nullptr);

// "131.550" (MHz, up to six decimals, from 0.000001 to 9999.999999) in Hz; nullopt otherwise.
std::optional<quint64> parseFrequencyMhz(QStringView text);

} // namespace feed
