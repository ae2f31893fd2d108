/*
 * Reads the web server's settings from QSettings and checks each one: a bad listen address,
 * password, certificate or key turns the server off with a line in errors, while a bad tile
 * template only drops the map tiles with a line in problems. parseListen and parseMapTiles check
 * single values; shown quotes a value for these lines. Reading may also write: a plain password is
 * replaced in the settings by its hash and synced.
 */
#include "web/web_settings.h"

#include "web/password.h"

#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace web {

namespace {

constexpr int kMaxShownLength = 80;
// A certificate or key path longer than this is reported as no such file without asking the file
// system.
constexpr int kMaxPathLength = 4096;

// A 100-character value becomes its first 80 characters in quotes with "..." before the closing
// quote; control characters and DEL become '?' so each message stays on one line.
QString shown(const QString& value) {
    QString text = value.left(kMaxShownLength);
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            c = u'?';
        }
    }
    return u'"' + text + (value.size() > kMaxShownLength ? QStringLiteral("...\"") : QStringLiteral("\""));
}

// A text value; nullopt when absent. A list (an unquoted comma in the INI file) is not text.
std::optional<QString> readText(QSettings& settings, const char* name, bool* notText) {
    // Only a string or an int counts as text. notText is reset first, so the caller can tell an
    // absent value (nullopt, false) from one of another type (nullopt, true).
    const QVariant value = settings.value(QLatin1String(name));
    *notText = false;
    if (!value.isValid()) {
        return std::nullopt;
    }
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Int) {
        *notText = true;
        return std::nullopt;
    }
    return value.toString();
}

} // namespace

bool parseMapTiles(const QString& text, QString* origin, QString* why) {
    if (text.size() > kMaxMapTilesLength) {
        *why = QStringLiteral("longer than %1 characters").arg(kMaxMapTilesLength);
        return false;
    }
    static const QString kPlaceholders[] = {QStringLiteral("{z}"), QStringLiteral("{x}"),
                                            QStringLiteral("{y}")};
    QString filled = text;
    for (const QString& placeholder : kPlaceholders) {
        if (!text.contains(placeholder)) {
            *why = QStringLiteral("no %1 (a tile URL holds {z}, {x} and {y})").arg(placeholder);
            return false;
        }
        filled.replace(placeholder, QStringLiteral("0"));
    }
    // A brace left after the three are filled belongs to another placeholder, such as {a}.
    if (filled.contains(u'{') || filled.contains(u'}')) {
        *why = QStringLiteral("a placeholder other than {z}, {x} and {y}");
        return false;
    }
    const QUrl url(filled, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) {
        *why = QStringLiteral("not an http:// or https:// URL");
        return false;
    }
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty()) {
        *why = QStringLiteral("no host");
        return false;
    }
    // The template's placeholders belong in the path or query: the origin is fixed.
    const qsizetype authorityStart = text.indexOf(QStringLiteral("://")) + 3;
    const qsizetype authorityEnd = text.indexOf(u'/', authorityStart);
    if (text.mid(authorityStart, authorityEnd < 0 ? -1 : authorityEnd - authorityStart).contains(u'{')) {
        *why = QStringLiteral("a placeholder in the host or port");
        return false;
    }
    if (!url.userInfo().isEmpty()) {
        *why = QStringLiteral("a user name or password in the URL");
        return false;
    }
    if (url.hasFragment()) {
        *why = QStringLiteral("a fragment (#...)");
        return false;
    }
    // QUrl gives an IPv6 literal's host without brackets, so a colon in the host means an IPv6
    // address.
    if (host.contains(u':')) {
        *why =
            QStringLiteral("an IPv6 address (the pages' security policy cannot name one): use a host name");
        return false;
    }
    *origin = scheme + QStringLiteral("://") + host +
              (url.port() >= 0 ? QStringLiteral(":%1").arg(url.port()) : QString());
    return true;
}

bool parseListen(const QString& text, QHostAddress* address, quint16* port, QString* why) {
    // The last colon splits host from port, so an IPv6 address keeps its own colons: "[::1]:8480"
    // gives host "[::1]" and port text "8480".
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0) {
        *why = QStringLiteral("no port (address:port)");
        return false;
    }
    const QString portText = text.mid(colon + 1);
    bool ok = false;
    const uint number = portText.toUInt(&ok);
    // Besides toUInt's own check, the text must start with a digit and be one to five characters
    // long, so "+80" or "080800" is refused; "0" passes and asks for any free port.
    if (!ok || portText.isEmpty() || portText.size() > 5 || number > 65535 || !portText.front().isDigit()) {
        *why = QStringLiteral("the port is not a number from 0 to 65535");
        return false;
    }
    QString host = text.left(colon);
    // Brackets are stripped only when both are there; a colon left in the host, as in "::1:8480"
    // whose host is "::1", means an IPv6 address without brackets.
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.mid(1, host.size() - 2);
    } else if (host.contains(u':')) {
        *why = QStringLiteral("an IPv6 address goes in brackets ([::1]:8480)");
        return false;
    }
    QHostAddress parsed;
    // "localhost" is matched by name in any case and mapped to the loopback address; setAddress
    // takes only numeric addresses, so no name is looked up.
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        parsed = QHostAddress(QHostAddress::LocalHost);
    } else if (!parsed.setAddress(host)) {
        *why = QStringLiteral("not an IP address of this machine (or localhost)");
        return false;
    }
    *address = parsed;
    *port = static_cast<quint16>(number);
    return true;
}

QString WebSettings::url(quint16 boundPort) const {
    QString host = address.toString();
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        host = u'[' + host + u']';
    }
    // A wildcard address cannot be browsed to, so the URL names a placeholder host instead.
    if (address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6 || address == QHostAddress::Any) {
        host = QStringLiteral("<this machine's address>");
    }
    return QStringLiteral("%1://%2:%3/").arg(tls() ? QStringLiteral("https") : QStringLiteral("http"), host).arg(
        boundPort != 0 ? boundPort : port);
}

// The checks run in a fixed order and the first error returns at once, with enabled false and
// later fields left at their defaults; only a tile template's problem lets reading go on to the
// end.
WebSettings readWebSettings(QSettings& settings) {
    WebSettings result;
    bool notText = false;
    const auto off = [&result](const QString& line) {
        result.errors << line + QStringLiteral("; the web server is off");
        result.enabled = false;
    };

    const std::optional<QString> listen = readText(settings, kListenSetting, &notText);
    const QString listenText = listen.value_or(QString::fromLatin1(kDefaultListen)).trimmed();
    if (notText) {
        off(QStringLiteral("%1 rejected: not a single value").arg(QLatin1String(kListenSetting)));
        return result;
    }
    // An explicit empty value turns the server off with no error line.
    if (listenText.isEmpty()) {
        result.enabled = false;
        return result;
    }
    QString why;
    if (!parseListen(listenText, &result.address, &result.port, &why)) {
        off(QStringLiteral("%1 %2 rejected: %3").arg(QLatin1String(kListenSetting), shown(listenText), why));
        return result;
    }

    const std::optional<QString> password = readText(settings, kPasswordSetting, &notText);
    if (notText) {
        off(QStringLiteral("%1 rejected: not a single value (quote a value that holds a comma)")
                .arg(QLatin1String(kPasswordSetting)));
        return result;
    }
    if (password && !password->isEmpty()) {
        // A value starting with "$argon2" is taken as a hash and only checked; any other value is
        // hashed now and written back.
        if (password->startsWith(QStringLiteral("$argon2"))) {
            if (!isUsableHash(*password, &why)) {
                off(QStringLiteral("%1 rejected: %2").arg(QLatin1String(kPasswordSetting), why));
                return result;
            }
            result.passwordHash = *password;
        } else if (const std::optional<QString> hash = hashPassword(*password)) {
            result.passwordHash = *hash;
            // The hash replaces the plain text in the file. sync and status tell whether the write
            // reached the file, and either way the hash in memory is used.
            settings.setValue(QLatin1String(kPasswordSetting), *hash);
            settings.sync();
            if (settings.status() == QSettings::NoError) {
                result.notes << QStringLiteral("%1 was plain text: its argon2id hash now stands in its place in %2")
                                    .arg(QLatin1String(kPasswordSetting), settings.fileName());
            } else {
                result.notes << QStringLiteral("%1 is plain text in %2, which cannot be written: its hash is kept "
                                               "in memory only; store the hash there instead")
                                    .arg(QLatin1String(kPasswordSetting), settings.fileName());
            }
        } else {
            off(QStringLiteral("%1 rejected: it cannot be hashed (longer than 4096 bytes, or no memory)")
                    .arg(QLatin1String(kPasswordSetting)));
            return result;
        }
    }
    if (!result.loopbackOnly() && result.passwordHash.isEmpty()) {
        off(QStringLiteral("%1 %2 is not a loopback address and %3 is not set")
                .arg(QLatin1String(kListenSetting), shown(listenText), QLatin1String(kPasswordSetting)));
        return result;
    }

    const std::optional<QString> certificate = readText(settings, kCertificateSetting, &notText);
    // The next read overwrites notText, so the certificate's result is kept first.
    const bool certificateNotText = notText;
    const std::optional<QString> key = readText(settings, kKeySetting, &notText);
    if (certificateNotText || notText) {
        off(QStringLiteral("%1 or %2 rejected: not a single value")
                .arg(QLatin1String(kCertificateSetting), QLatin1String(kKeySetting)));
        return result;
    }
    const QString certificateFile = certificate.value_or(QString()).trimmed();
    const QString keyFile = key.value_or(QString()).trimmed();
    if (certificateFile.isEmpty() != keyFile.isEmpty()) {
        off(QStringLiteral("%1 and %2 go together: one is set, the other not")
                .arg(QLatin1String(kCertificateSetting), QLatin1String(kKeySetting)));
        return result;
    }
    for (const auto& [name, file] : {std::pair{kCertificateSetting, certificateFile}, std::pair{kKeySetting, keyFile}}) {
        if (!file.isEmpty() && (file.size() > kMaxPathLength || !QFileInfo(file).isFile())) {
            off(QStringLiteral("%1 %2 rejected: no such file").arg(QLatin1String(name), shown(file)));
            return result;
        }
    }
    result.certificateFile = certificateFile;
    result.keyFile = keyFile;

    // From here on nothing turns the server off: a bad template only adds a line to problems and
    // leaves mapTiles and tileOrigin empty.
    const std::optional<QString> tiles = readText(settings, kMapTilesSetting, &notText);
    const QString tilesText = tiles.value_or(QString()).trimmed();
    const QString noTiles = QStringLiteral("; the map shows no tiles");
    if (notText) {
        result.problems << QStringLiteral(
                               "%1 rejected: not a single value (quote a value that holds a comma)")
                                   .arg(QLatin1String(kMapTilesSetting)) +
                               noTiles;
    } else if (!tilesText.isEmpty()) {
        QString origin;
        if (parseMapTiles(tilesText, &origin, &why)) {
            result.mapTiles = tilesText;
            result.tileOrigin = origin;
        } else {
            result.problems << QStringLiteral("%1 %2 rejected: %3")
                                       .arg(QLatin1String(kMapTilesSetting), shown(tilesText), why) +
                                   noTiles;
        }
    }
    return result;
}

} // namespace web
