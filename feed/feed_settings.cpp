/*
 * Reads the feed's settings from an INI store through QSettings into a FeedSettings. Each value is
 * checked, and every rejected value adds one readable message to result.errors while its output is
 * turned off or its field keeps the default. readFeedSettings reads the station id, frequency, UDP
 * target, TCP port and listen address in that order, then the MQTT group through readMqtt, which
 * needs the station id outcome because the default topic is built from it. Rejected values reach a
 * message only through shown() or withoutCredentials, and passwords never do. parseHostAndPort and
 * parseFrequencyMhz are also usable outside this file.
 */
#include "feed/feed_settings.h"

#include "feed/stored_setting.h"

#include <QSettings>
#include <QSysInfo>
#include <algorithm>

namespace feed {

namespace {

// The DNS limits on a whole host name and on one dot-separated label.
constexpr int kMaxHostNameLength = 253;
constexpr int kMaxLabelLength = 63;
// A rejected value is shown at most this long in a message, like every text from outside.
constexpr int kMaxShownLength = 200;
constexpr quint64 kHzPerMhz = 1000000;
// 9999.999999 MHz, the largest value parseFrequencyMhz's four whole digits and six decimals can
// write.
constexpr quint64 kMaxFrequencyHz = 10000 * kHzPerMhz - 1;

// A stored value: absent, one text, or something else (INI files read a value with unquoted
// commas as a list).
using Stored = StoredSetting;

Stored readValue(QSettings& settings, const char* name) {
    return readStoredSetting(settings, name);
}

bool isControl(QChar c) {
    // C0 controls, DEL and the C1 range U+0080 to U+009F.
    return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f);
}

// The value as a message may show it: quoted, cut, control characters as \xNN.
QString shown(const QString& value) {
    // For example, a value holding a tab becomes "a\x09b" in quotes; a value over 200 characters
    // is cut there and ends in "...".
    QString text;
    for (const QChar c : QStringView(value).left(kMaxShownLength)) {
        if (isControl(c) || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            text += QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0'));
        } else {
            text += c;
        }
    }
    if (value.size() > kMaxShownLength) {
        text += QStringLiteral("...");
    }
    return u'"' + text + u'"';
}

// A URL as a message may show it: whatever stands between "//" (or the start) and the last "@"
// may be a user and a password, and is never shown, whatever else is wrong with the URL.
QString withoutCredentials(const QString& url) {
    const qsizetype at = url.lastIndexOf(u'@');
    if (at < 0) {
        return url;
    }
    const qsizetype slashes = url.indexOf(QLatin1String("//"));
    const qsizetype start = slashes >= 0 && slashes < at ? slashes + 2 : 0;
    return url.left(start) + QStringLiteral("(not shown)") + url.mid(at);
}

QString codePoint(QChar c) {
    // At least four uppercase hex digits, e.g. a BEL character gives "0007".
    return QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
}

// Why a text cannot name an MQTT topic or a station (one that reaches a topic): "" when it can.
// The settings are read as UTF-8, each byte that is not taken as U+FFFD.
QString unusableCharacters(const QString& text) {
    // The first unusable character decides which reason is given.
    for (const QChar c : text) {
        if (isControl(c)) {
            return QStringLiteral("holds a control character (U+%1)").arg(codePoint(c));
        }
        if (c == QChar::ReplacementCharacter) {
            return QStringLiteral("holds bytes that are not UTF-8");
        }
        if (c.isNonCharacter() || c.isSurrogate()) {
            return QStringLiteral("holds a character that is no text (U+%1)").arg(codePoint(c));
        }
    }
    return {};
}

// Formats each rejection as one line, "<name> <shown value> rejected: <why>; <effect>", appended
// to the list it was built on (result.errors).
class Errors {
public:
    explicit Errors(QStringList& list) : m_list(list) {}
    void rejected(const char* name, const QString& value, const QString& why, const char* effect) {
        m_list << QStringLiteral("%1 %2 rejected: %3; %4").arg(QLatin1String(name), shown(value), why,
                                                             QLatin1String(effect));
    }
    // For values that are never shown (the password).
    void rejectedUnshown(const char* name, const QString& why, const char* effect) {
        m_list << QStringLiteral("%1 rejected: %2; %3").arg(QLatin1String(name), why, QLatin1String(effect));
    }
    void notText(const char* name, const char* effect) {
        m_list << QStringLiteral("%1 rejected: not a single value (quote a value that holds a comma); %2")
                      .arg(QLatin1String(name), QLatin1String(effect));
    }

private:
    QStringList& m_list;
};

// A port number 1..65535 written in decimal digits only.
std::optional<quint16> parsePort(QStringView text) {
    // More than five characters cannot be a valid port, and refusing them first keeps the sum
    // small. Leading zeros pass: "080" gives 80, while "65536" and "0" fail the range check.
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

// An address, an IPv6 address in brackets or a host name; "" with the reason otherwise.
QString parseHost(QString host, QString* why) {
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.mid(1, host.size() - 2);
        QHostAddress address;
        if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv6Protocol) {
            *why = QStringLiteral("not an IPv6 address inside the brackets");
            return {};
        }
        return host;
    }
    // An IPv4 address is also a well-formed host name; an IPv6 address needs its brackets.
    if (!isHostName(host)) {
        *why = host.isEmpty() ? QStringLiteral("no host")
                              : QStringLiteral("not a host name (letters, digits, \"-\" and \".\"), an IPv4 "
                                               "address or an IPv6 address in brackets");
        return {};
    }
    return host;
}

MqttSettings readMqtt(QSettings& settings, const QString& stationId, bool stationIdRejected, Errors& errors) {
    // Each rejection below adds one message and returns a default MqttSettings, which means no
    // MQTT output; an absent or empty URL is off with no message.
    constexpr const char* kOff = "no MQTT output";
    const Stored url = readValue(settings, kMqttUrlSetting);
    if (!url.present || (url.text && url.text->isEmpty())) {
        return {};
    }
    if (!url.text) {
        errors.notText(kMqttUrlSetting, kOff);
        return {};
    }
    const QString& text = *url.text;
    MqttSettings mqtt;
    QString rest;
    // The scheme sets TLS and a default port, which a port written in the URL replaces.
    if (text.startsWith(QLatin1String("mqtt://"))) {
        rest = text.mid(7);
        mqtt.port = kMqttPort;
    } else if (text.startsWith(QLatin1String("mqtts://"))) {
        rest = text.mid(8);
        mqtt.tls = true;
        mqtt.port = kMqttTlsPort;
    } else {
        errors.rejected(kMqttUrlSetting, withoutCredentials(text),
                        QStringLiteral("it must start with mqtt:// or mqtts://"), kOff);
        return {};
    }
    // Any "@" after the scheme is refused, since what stands before it may be a password.
    if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 0) {
        // The user part may hold a password: show the value without it.
        errors.rejected(kMqttUrlSetting, withoutCredentials(text),
                        QStringLiteral("a user or password in the address (put them in %1 and %2)")
                            .arg(QLatin1String(kMqttUserSetting), QLatin1String(kMqttPasswordSetting)),
                        kOff);
        return {};
    }
    if (rest.endsWith(u'/')) {
        rest.chop(1);
    }
    if (rest.contains(u'/') || rest.contains(u'?') || rest.contains(u'#')) {
        errors.rejected(kMqttUrlSetting, withoutCredentials(text),
                        QStringLiteral("a path after the host and port"), kOff);
        return {};
    }
    QString host = rest;
    const qsizetype colon = rest.lastIndexOf(u':');
    // A bare bracketed host such as "[::1]" has colons but no port; "[::1]:1884" ends in the
    // port's colon, so it takes port 1884 and host "[::1]", which parseHost unbrackets.
    if (colon >= 0 && !(rest.startsWith(u'[') && rest.endsWith(u']'))) {
        const auto port = parsePort(QStringView(rest).mid(colon + 1));
        if (!port) {
            // "mqtt://user:secret" reads as a host and a port: a port that is not all digits may be
            // a password, and is not shown.
            const QString portText = rest.mid(colon + 1);
            const bool digits =
                std::all_of(portText.begin(), portText.end(), [](QChar c) { return c.isDigit(); });
            errors.rejected(kMqttUrlSetting,
                            digits ? text
                                   : text.left(text.size() - rest.size() + colon + 1) +
                                         QStringLiteral("(not shown)"),
                            QStringLiteral("the port is not a number from 1 to 65535"), kOff);
            return {};
        }
        mqtt.port = *port;
        host = rest.left(colon);
    }
    QString why;
    mqtt.host = parseHost(host, &why);
    if (mqtt.host.isEmpty()) {
        errors.rejected(kMqttUrlSetting, withoutCredentials(text), why, kOff);
        return {};
    }

    const Stored topic = readValue(settings, kMqttTopicSetting);
    // A topic stored as a list turns MQTT off; an empty or absent topic falls through to the
    // default one.
    if (topic.present && !topic.text) {
        errors.notText(kMqttTopicSetting, kOff);
        return {};
    }
    if (topic.text && !topic.text->isEmpty()) {
        if (const QString unusable = unusableCharacters(*topic.text); !unusable.isEmpty()) {
            errors.rejected(kMqttTopicSetting, *topic.text, unusable, kOff);
            return {};
        }
        if (topic.text->size() > kMaxMqttTopicLength || topic.text->contains(u'+') ||
            topic.text->contains(u'#')) {
            errors.rejected(kMqttTopicSetting, *topic.text,
                            QStringLiteral("a topic to publish on holds no \"+\" or \"#\" and at most %1 "
                                           "characters")
                                .arg(kMaxMqttTopicLength),
                            kOff);
            return {};
        }
        mqtt.topic = *topic.text;
    } else if (stationIdRejected) {
        errors.rejectedUnshown(
            kMqttTopicSetting,
            QStringLiteral("not set, and %1, which the default topic is made of, was rejected")
                .arg(QLatin1String(kStationIdSetting)),
            kOff);
        return {};
    } else {
        // The default topic is "acars/" plus the station id, or the machine's host name with every
        // character a host name does not hold changed to "_"; with neither, "acars/zarvex".
        QString name = stationId;
        if (name.isEmpty()) {
            // The machine's name is the system's: only the characters a host name holds are kept.
            name = QSysInfo::machineHostName();
            for (QChar& c : name) {
                if (!isLabelCharacter(c) && c != u'.') {
                    c = u'_';
                }
            }
        }
        if (name.isEmpty()) {
            name = QStringLiteral("zarvex");
        }
        // "+" and "#" are MQTT wildcards, which a topic to publish on may not hold, and the
        // station id check does not refuse them.
        name.replace(u'+', u'_').replace(u'#', u'_');
        mqtt.topic = QStringLiteral("acars/") + name;
    }

    const Stored user = readValue(settings, kMqttUserSetting);
    if (user.present && !user.text) {
        errors.notText(kMqttUserSetting, kOff);
        return {};
    }
    // An empty user is taken as it is.
    if (user.text) {
        if (user.text->size() > kMaxMqttCredentialLength) {
            errors.rejected(kMqttUserSetting, *user.text,
                            QStringLiteral("longer than %1 characters").arg(kMaxMqttCredentialLength), kOff);
            return {};
        }
        mqtt.user = *user.text;
    }
    const Stored password = readValue(settings, kMqttPasswordSetting);
    if (password.present && !password.text) {
        errors.rejectedUnshown(kMqttPasswordSetting,
                               QStringLiteral("not a single value (quote a value that holds a comma)"), kOff);
        return {};
    }
    // An empty password counts as none; a password is refused without a user.
    if (password.text && !password.text->isEmpty()) {
        if (password.text->size() > kMaxMqttCredentialLength) {
            errors.rejectedUnshown(kMqttPasswordSetting,
                                   QStringLiteral("longer than %1 characters").arg(kMaxMqttCredentialLength),
                                   kOff);
            return {};
        }
        if (mqtt.user.isEmpty()) {
            errors.rejectedUnshown(kMqttPasswordSetting,
                                   QStringLiteral("a password without %1").arg(QLatin1String(kMqttUserSetting)),
                                   kOff);
            return {};
        }
        mqtt.password = *password.text;
    }

    const Stored qos = readValue(settings, kMqttQosSetting);
    if (qos.present) {
        // Only "0" or "1", with surrounding spaces allowed, is taken; any other value, or a list,
        // turns the whole MQTT output off.
        const QString value = qos.text.value_or(QString()).trimmed();
        if (value == u'0' || value == u'1') {
            mqtt.qos = value == u'1' ? 1 : 0;
        } else {
            errors.rejected(kMqttQosSetting, qos.text.value_or(QStringLiteral("(a list)")),
                            QStringLiteral("QoS is 0 or 1"), kOff);
            return {};
        }
    }
    return mqtt;
}

} // namespace

QString MqttSettings::endpoint() const {
    const QString shownHost = host.contains(u':') ? u'[' + host + u']' : host;
    return QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), shownHost)
        .arg(port);
}

std::optional<HostAndPort> parseHostAndPort(const QString& text, QString* why) {
    QString reason;
    const auto fail = [&](const QString& because) -> std::optional<HostAndPort> {
        if (why != nullptr) {
            *why = because;
        }
        return std::nullopt;
    };
    // The split is at the last colon, so "[2001:db8::7]:5555" gives host "2001:db8::7" and port
    // 5555, while an unbracketed "::1:5555" leaves "::1", which fails as a host name.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0) {
        return fail(QStringLiteral("no port (host:port)"));
    }
    const auto port = parsePort(QStringView(text).mid(colon + 1));
    if (!port) {
        return fail(QStringLiteral("the port is not a number from 1 to 65535"));
    }
    const QString host = parseHost(text.left(colon), &reason);
    if (host.isEmpty()) {
        return fail(reason);
    }
    return HostAndPort{host, *port};
}

// Computes in whole hertz with integers only: "131.55" gives whole 131 and fraction 55 from two
// digits, which is scaled to 550000, so the result is 131550000 Hz. "131.", ".5" and "0" are
// refused.
std::optional<quint64> parseFrequencyMhz(QStringView text) {
    quint64 whole = 0;
    quint64 fraction = 0;
    int wholeDigits = 0;
    int fractionDigits = 0;
    qsizetype i = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++wholeDigits) {
        // The check comes before a fifth whole digit is added, keeping the whole part at 9999 at
        // most.
        if (wholeDigits == 4) {
            return std::nullopt;
        }
        whole = whole * 10 + (text[i].unicode() - u'0');
    }
    if (i < text.size() && text[i] == u'.') {
        for (++i; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++fractionDigits) {
            if (fractionDigits == 6) {
                return std::nullopt;
            }
            fraction = fraction * 10 + (text[i].unicode() - u'0');
        }
        if (fractionDigits == 0) {
            return std::nullopt;
        }
    }
    if (i != text.size() || wholeDigits == 0) {
        return std::nullopt;
    }
    for (int d = fractionDigits; d < 6; ++d) {
        fraction *= 10;
    }
    const quint64 hz = whole * kHzPerMhz + fraction;
    if (hz == 0 || hz > kMaxFrequencyHz) {
        return std::nullopt;
    }
    return hz;
}

FeedSettings readFeedSettings(QSettings& settings) {
    FeedSettings result;
    Errors errors(result.errors);
    // An unreadable file yields only this message, and every field stays at its default, so no
    // output is on.
    if (settings.status() != QSettings::NoError) {
        result.errors << QStringLiteral("the settings file %1 cannot be read (%2); the feed is off")
                             .arg(settings.fileName(), settings.status() == QSettings::AccessError
                                                           ? QStringLiteral("access error")
                                                           : QStringLiteral("not in INI format"));
        return result;
    }

    bool stationIdRejected = false;
    if (const Stored id = readValue(settings, kStationIdSetting); id.present) {
        // Assumed rejected until every check passes; an absent station id leaves it false, so MQTT
        // may still build its default topic from the machine's name.
        stationIdRejected = true;
        if (!id.text) {
            errors.notText(kStationIdSetting, "messages go out without a station id");
        } else if (id.text->size() > kMaxStationIdLength) {
            errors.rejected(kStationIdSetting, *id.text,
                            QStringLiteral("longer than %1 characters").arg(kMaxStationIdLength),
                            "messages go out without a station id");
        } else if (const QString why = unusableCharacters(*id.text); !why.isEmpty()) {
            errors.rejected(kStationIdSetting, *id.text, why, "messages go out without a station id");
        } else {
            stationIdRejected = false;
            result.stationId = *id.text;
        }
    }

    if (const Stored frequency = readValue(settings, kFrequencySetting); frequency.present) {
        // A value that is empty after trimming leaves the frequency at 0 with no message; a list
        // or a malformed number is reported.
        const auto hz = frequency.text ? parseFrequencyMhz(frequency.text->trimmed()) : std::nullopt;
        if (hz) {
            result.frequencyHz = *hz;
        } else if (!frequency.text || !frequency.text->isEmpty()) {
            errors.rejected(kFrequencySetting, frequency.text.value_or(QStringLiteral("(a list)")),
                            QStringLiteral("not a frequency in MHz from 0.000001 to 9999.999999 with at most "
                                           "six decimals (131.550)"),
                            "messages go out with freq 0.000");
        }
    }

    if (const Stored target = readValue(settings, kUdpTargetSetting); target.present) {
        QString why;
        if (!target.text) {
            errors.notText(kUdpTargetSetting, "no UDP output");
        } else if (target.text->isEmpty()) {
            // empty: off, as when absent
        } else if (const auto parsed = parseHostAndPort(*target.text, &why)) {
            result.udpHost = parsed->host;
            result.udpPort = parsed->port;
        } else {
            errors.rejected(kUdpTargetSetting, *target.text, why, "no UDP output");
        }
    }

    if (const Stored port = readValue(settings, kTcpPortSetting); port.present) {
        const QString text = port.text.value_or(QString()).trimmed();
        // "0" or an empty value means no TCP output with no message; an unparsable value is also
        // reported.
        if (text == u'0' || (port.text && text.isEmpty())) {
            // off
        } else if (const auto parsed = parsePort(text)) {
            result.tcpPort = *parsed;
        } else if (!port.text) {
            errors.notText(kTcpPortSetting, "no TCP output");
        } else {
            errors.rejected(kTcpPortSetting, *port.text, QStringLiteral("not a port number from 1 to 65535"),
                            "no TCP output");
        }
    }

    if (const Stored listen = readValue(settings, kTcpListenSetting); listen.present) {
        QHostAddress address;
        if (!listen.text) {
            errors.notText(kTcpListenSetting, "no TCP output");
            // A bad listen address also clears a TCP port that was read, so no TCP output starts
            // on some other address.
            result.tcpPort = 0;
        } else if (listen.text->trimmed().isEmpty()) {
            // the default
        } else if (address.setAddress(listen.text->trimmed())) {
            result.tcpListen = address;
        } else {
            errors.rejected(kTcpListenSetting, *listen.text,
                            QStringLiteral("not an IP address (127.0.0.1, 0.0.0.0 or :: for every interface)"),
                            "no TCP output");
            result.tcpPort = 0;
        }
    }

    // Read last, because the default topic depends on the station id outcome above.
    result.mqtt = readMqtt(settings, result.stationId, stationIdRejected, errors);

    // Only noted when some output is on, since a missing frequency matters only then.
    if (result.enabled() && result.frequencyHz == 0) {
        result.notes << QStringLiteral("%1 is not set; sending freq 0.000").arg(QLatin1String(kFrequencySetting));
    }
    return result;
}

} // namespace feed
