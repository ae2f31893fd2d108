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
//   "WebMapTiles"     text  the URL template of map tiles the map page shows under the positions,
//                           for a station with the internet: http:// or https://, a host, and
//                           {z}, {x} and {y} ("https://tiles.example/{z}/{x}/{y}.png"); no other
//                           placeholder, no user name or password. Unset: the map has no tiles
//                           (its built-in coastlines only). The pages may load images from that
//                           one origin and no other.
//
// A malformed value of the first four turns the server off with one line in `errors` naming the
// value and why (never the password); a malformed WebMapTiles leaves the server on and the map
// without tiles, with one line in `problems`.

#include <QHostAddress>
#include <QString>
#include <QStringList>

class QSettings;

namespace web {

inline constexpr char kListenSetting[] = "WebListen";
inline constexpr char kPasswordSetting[] = "WebPassword";
inline constexpr char kCertificateSetting[] = "WebCertificate";
inline constexpr char kKeySetting[] = "WebKey";
inline constexpr char kMapTilesSetting[] = "WebMapTiles";
inline constexpr int kMaxMapTilesLength = 2048;
inline constexpr char kDefaultListen[] = "127.0.0.1:8480";

struct WebSettings {
    bool enabled = true;
    QHostAddress address{QHostAddress::LocalHost};
    quint16 port = 8480;
    QString passwordHash; // "" : no password
    QString certificateFile;
    QString keyFile;
    QString mapTiles;   // the tile URL template; "" : none
    QString tileOrigin; // its origin, "https://tiles.example" (or with ":port"); "" : none

    QStringList errors;   // each turns the server off
    QStringList problems; // values not taken that leave the server on (a tile template)
    QStringList notes;  // said once at start (a plain password replaced by its hash)

    [[nodiscard]] bool loopbackOnly() const { return address.isLoopback(); }
    [[nodiscard]] bool tls() const { return !certificateFile.isEmpty(); }
    // "http://127.0.0.1:8480/" (the port given, or the settings' own)
    [[nodiscard]] QString url(quint16 boundPort = 0) const;
};

// Reads and checks the values; a plain "WebPassword" is replaced in `settings` by its hash.
WebSettings readWebSettings(QSettings& settings);

// A WebMapTiles template: true with its origin ("https://tiles.example:8443"), false with the
// reason.
bool parseMapTiles(const QString& text, QString* origin, QString* why);

// "address:port" as WebListen takes it; false with the reason otherwise.
bool parseListen(const QString& text, QHostAddress* address, quint16* port, QString* why);

} // namespace web
