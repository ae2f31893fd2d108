#include "feed/feed_settings.h"

#include <QHostAddress>
#include <QSettings>

namespace feed {

namespace {

constexpr int kMaxHostNameLength = 253;
constexpr int kMaxLabelLength = 63;

// The stored text, or nullopt when the value is absent or not a single text (INI files read a
// value with unquoted commas as a list).
std::optional<QString> readText(QSettings& settings, const char* name) {
    const QVariant value = settings.value(QLatin1String(name));
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Int) {
        return std::nullopt;
    }
    QString text = value.toString();
    // A text written with its terminating NUL reads back like one written without it.
    if (text.endsWith(QChar(0))) {
        text.chop(1);
    }
    return text;
}

// A port number 1..65535 written in decimal digits only.
std::optional<quint16> parsePort(QStringView text) {
    if (text.isEmpty() || text.size() > 5) {
        return std::nullopt;
    }
    int port = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        port = port * 10 + (c.unicode() - u'0');
    }
    if (port < 1 || port > 65535) {
        return std::nullopt;
    }
    return static_cast<quint16>(port);
}

bool isLabelCharacter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
}

// A DNS host name: labels of letters, digits and "-" (not at either end), 1..63 characters each,
// joined by ".", 253 characters at most.
bool isHostName(const QString& host) {
    if (host.isEmpty() || host.size() > kMaxHostNameLength) {
        return false;
    }
    for (const QStringView label : QStringView(host).split(u'.')) {
        if (label.isEmpty() || label.size() > kMaxLabelLength || label.front() == u'-' ||
            label.back() == u'-') {
            return false;
        }
        for (const QChar c : label) {
            if (!isLabelCharacter(c)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

std::optional<HostAndPort> parseHostAndPort(const QString& text) {
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0) {
        return std::nullopt;
    }
    const auto port = parsePort(QStringView(text).mid(colon + 1));
    if (!port) {
        return std::nullopt;
    }
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.mid(1, host.size() - 2);
        QHostAddress address;
        if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv6Protocol) {
            return std::nullopt;
        }
        return HostAndPort{host, *port};
    }
    // An IPv4 address is also a well-formed host name; an IPv6 address needs its brackets.
    if (!isHostName(host)) {
        return std::nullopt;
    }
    return HostAndPort{host, *port};
}

FeedSettings readFeedSettings(QSettings& settings) {
    FeedSettings result;
    if (settings.status() != QSettings::NoError) {
        return result;
    }
    if (const auto stationId = readText(settings, kStationIdSetting);
        stationId && stationId->size() <= kMaxStationIdLength) {
        result.stationId = *stationId;
    }
    if (const auto target = readText(settings, kUdpTargetSetting)) {
        if (const auto parsed = parseHostAndPort(*target)) {
            result.udpHost = parsed->host;
            result.udpPort = parsed->port;
        }
    }
    if (const auto port = readText(settings, kTcpPortSetting)) {
        result.tcpPort = parsePort(port->trimmed()).value_or(0);
    }
    return result;
}

} // namespace feed
