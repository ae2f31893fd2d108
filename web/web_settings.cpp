#include "web/web_settings.h"

#include "web/password.h"

#include <QFileInfo>
#include <QSettings>

namespace web {

namespace {

constexpr int kMaxShownLength = 80;
constexpr int kMaxPathLength = 4096;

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

bool parseListen(const QString& text, QHostAddress* address, quint16* port, QString* why) {
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0) {
        *why = QStringLiteral("no port (address:port)");
        return false;
    }
    const QString portText = text.mid(colon + 1);
    bool ok = false;
    const uint number = portText.toUInt(&ok);
    if (!ok || portText.isEmpty() || portText.size() > 5 || number > 65535 || !portText.front().isDigit()) {
        *why = QStringLiteral("the port is not a number from 0 to 65535");
        return false;
    }
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.mid(1, host.size() - 2);
    } else if (host.contains(u':')) {
        *why = QStringLiteral("an IPv6 address goes in brackets ([::1]:8480)");
        return false;
    }
    QHostAddress parsed;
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
    if (address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6 || address == QHostAddress::Any) {
        host = QStringLiteral("<this machine's address>");
    }
    return QStringLiteral("%1://%2:%3/").arg(tls() ? QStringLiteral("https") : QStringLiteral("http"), host).arg(
        boundPort != 0 ? boundPort : port);
}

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
        if (password->startsWith(QStringLiteral("$argon2"))) {
            if (!isUsableHash(*password, &why)) {
                off(QStringLiteral("%1 rejected: %2").arg(QLatin1String(kPasswordSetting), why));
                return result;
            }
            result.passwordHash = *password;
        } else if (const std::optional<QString> hash = hashPassword(*password)) {
            result.passwordHash = *hash;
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
    return result;
}

} // namespace web
