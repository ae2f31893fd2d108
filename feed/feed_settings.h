#pragma once
// The feed's settings, kept with the program's other settings in its settings store (the INI
// file of organisation "Tollaris Software", application "Zarvex"), under value names of their own:
//
//   "FeedStationId"  text    the station's name in every message ("station_id"); "" leaves it out
//   "FeedUdpTarget"  text    "host:port" to send every message to as one UDP datagram; the host is
//                            an IPv4 address, an IPv6 address in brackets ("[::1]:5550") or a
//                            host name; "" sends nothing
//   "FeedTcpPort"    number  TCP port on which any number of clients may connect and read the
//                            messages; 0 listens nowhere
//
// Read at start-up. The defaults keep the feed off; a value that is missing, unreadable or
// malformed (a port outside 1..65535, a target without a port, a name with blanks, a station id
// longer than 255 characters, a list) gives its default.

#include <QString>
#include <optional>

class QSettings;

namespace feed {

inline constexpr char kStationIdSetting[] = "FeedStationId";
inline constexpr char kUdpTargetSetting[] = "FeedUdpTarget";
inline constexpr char kTcpPortSetting[] = "FeedTcpPort";

inline constexpr int kMaxStationIdLength = 255;

struct FeedSettings {
    QString stationId;   // "" : no "station_id"
    QString udpHost;     // address or name; "" : no UDP
    quint16 udpPort = 0; // 0 exactly when udpHost is ""
    quint16 tcpPort = 0; // 0 : no TCP server

    [[nodiscard]] bool udpEnabled() const { return udpPort != 0; }
    [[nodiscard]] bool tcpEnabled() const { return tcpPort != 0; }
    [[nodiscard]] bool enabled() const { return udpEnabled() || tcpEnabled(); }
    bool operator==(const FeedSettings&) const = default;
};

// Reads the three values; see above for the defaults.
FeedSettings readFeedSettings(QSettings& settings);

struct HostAndPort {
    QString host;
    quint16 port = 0;
};

// Splits "host:port" (IPv6 addresses in brackets); nullopt when either part is malformed.
std::optional<HostAndPort> parseHostAndPort(const QString& text);

} // namespace feed
