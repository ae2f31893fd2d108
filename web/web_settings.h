#pragma once
// The web server's settings, kept with the program's other settings (the INI file of organisation
// "Tollaris Software", application "Zarvex"):
//
//   "WebListen"       text  "address:port" the HTTP and WebSocket API listens on; default
//                           "127.0.0.1:8480" (this machine only); "" turns the server off. The
//                           address is an IPv4 address, an IPv6 address in brackets ("[::1]:8480"),
//                           "localhost", or 0.0.0.0 / [::] for every interface; port 0 takes any
//                           free port.
//   "WebPassword"     text  required when WebListen is not a loopback address; with it set, every
//                           API request needs a login, on the loopback too. Either the password's
//                           argon2id hash ("$argon2id$v=19$m=...", as libsodium's crypto_pwhash_str
//                           writes it), or a plain password: that is hashed at start and the hash
//                           written back in its place (so the file holds the plain text only until
//                           the first start); the plain text is never logged or kept.
//   "WebCertificate"  text  path of a PEM certificate (chain) file: with "WebKey", the server speaks
//   "WebKey"          text  TLS only (https:// and wss://); the key is PEM, unencrypted.
//
// A malformed value turns the server off with one line in `errors` naming the value and why (never
// the password).

#include <QHostAddress>
#include <QString>
#include <QStringList>

class QSettings;

namespace web {

inline constexpr char kListenSetting[] = "WebListen";
inline constexpr char kPasswordSetting[] = "WebPassword";
inline constexpr char kCertificateSetting[] = "WebCertificate";
inline constexpr char kKeySetting[] = "WebKey";
inline constexpr char kDefaultListen[] = "127.0.0.1:8480";

struct WebSettings {
    bool enabled = true;
    QHostAddress address{QHostAddress::LocalHost};
    quint16 port = 8480;
    QString passwordHash; // "" : no password
    QString certificateFile;
    QString keyFile;

    QStringList errors; // each turns the server off
    QStringList notes;  // said once at start (a plain password replaced by its hash)

    [[nodiscard]] bool loopbackOnly() const { return address.isLoopback(); }
    [[nodiscard]] bool tls() const { return !certificateFile.isEmpty(); }
    // "http://127.0.0.1:8480/" (the port given, or the settings' own)
    [[nodiscard]] QString url(quint16 boundPort = 0) const;
};

// Reads and checks the values; a plain "WebPassword" is replaced in `settings` by its hash.
WebSettings readWebSettings(QSettings& settings);

// "address:port" as WebListen takes it; false with the reason otherwise.
bool parseListen(const QString& text, QHostAddress* address, quint16* port, QString* why);

} // namespace web
