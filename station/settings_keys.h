#pragma once
// Every value the programs read from the settings file ("<config>/Tollaris Software/Zarvex.ini",
// section [General]), in one table: the start-up check warns of keys it does not hold (with the
// nearest one it does), the readers bound their texts by it, and the help texts and man pages are
// made from it. A key is added here in the same change that first reads it.
//
// `defaultValue` is written as the file would hold it ("" when the default is "not set");
// `maxLength` is the most characters a text value may hold (numbers hold at most 11, a sign and
// ten digits); `description` is one line for --help and the man pages.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <string_view>

namespace station {

enum class SettingKind { Number, Text, Secret };

struct SettingKey {
    std::string_view name;
    SettingKind kind;
    std::string_view defaultValue;
    int maxLength;
    std::string_view description;
};

// A DNS name is at most 253 characters; paths are bounded by the system's PATH_MAX.
inline constexpr int kMaxHostLength = 253;
inline constexpr int kMaxPathLength = 4096;
inline constexpr int kMaxNumberLength = 11;
// What a settings file may weigh: a real one is a few hundred bytes.
inline constexpr qint64 kMaxSettingsFileBytes = 64 * 1024;

// clang-format off
inline constexpr std::array kSettingKeys{
    // The card and the station.
    SettingKey{"HostName", SettingKind::Text, "127.0.0.1", kMaxHostLength, "card server: host name or address"},
    SettingKey{"HostPort", SettingKind::Number, "33234", kMaxNumberLength, "card server: TCP port, 1 to 65535"},
    SettingKey{"CardType", SettingKind::Number, "-1", kMaxNumberLength, "card type as the card server reports it"},
    SettingKey{"CardNumber", SettingKind::Number, "", kMaxNumberLength, "the card to connect, 1 to 7"},
    SettingKey{"IF-Input", SettingKind::Number, "2", kMaxNumberLength, "the card's IF input"},
    SettingKey{"IF-Freqs", SettingKind::Number, "21398200", kMaxNumberLength, "the card's IF translation in Hz"},
    SettingKey{"Database", SettingKind::Number, "1", kMaxNumberLength, "store: 0 none, 1 SQLite Zarvex.db, 2 Jet Zarvex.mdb"},
    SettingKey{"ExtendedDecoding", SettingKind::Number, "1", kMaxNumberLength, "1 decodes what the label decoders leave undecoded, 0 not"},
    // The desktop program's window.
    SettingKey{"X", SettingKind::Number, "", kMaxNumberLength, "main window's left edge in twips (desktop program)"},
    SettingKey{"Y", SettingKind::Number, "", kMaxNumberLength, "main window's top edge in twips (desktop program)"},
    // The service.
    SettingKey{"ServiceLogMode", SettingKind::Number, "2", kMaxNumberLength, "message log Zarvex.txt: 0 none, 1 some data, 2 all data"},
    SettingKey{"LogRotate", SettingKind::Text, "", 32, "rotate Zarvex.txt: daily, hourly or a size (10M); empty never"},
    // The JSON feed.
    SettingKey{"FeedStationId", SettingKind::Text, "", 255, "station name sent as station_id"},
    SettingKey{"FeedFrequency", SettingKind::Text, "", 16, "receiver frequency in MHz (131.550), sent as freq"},
    SettingKey{"FeedUdpTarget", SettingKind::Text, "", kMaxHostLength + 8, "host:port to send each message to by UDP"},
    SettingKey{"FeedTcpPort", SettingKind::Number, "0", kMaxNumberLength, "TCP port feed clients connect to; 0 none"},
    SettingKey{"FeedTcpListen", SettingKind::Text, "127.0.0.1", 64, "address the feed's TCP port listens on"},
    SettingKey{"FeedMqttUrl", SettingKind::Text, "", kMaxHostLength + 16, "MQTT broker: mqtt://host[:port] or mqtts://host[:port]"},
    SettingKey{"FeedMqttTopic", SettingKind::Text, "acars/<station id>", 1024, "MQTT topic"},
    SettingKey{"FeedMqttUser", SettingKind::Text, "", 255, "MQTT user name"},
    SettingKey{"FeedMqttPassword", SettingKind::Secret, "", 255, "MQTT password (never shown)"},
    SettingKey{"FeedMqttQos", SettingKind::Number, "0", kMaxNumberLength, "MQTT QoS: 0 at most once, 1 at least once"},
    // The archive and its alerts.
    SettingKey{"ArchiveFile", SettingKind::Text, "ZarvexArchive.db", kMaxPathLength, "archive database file"},
    SettingKey{"ArchiveDays", SettingKind::Number, "30", kMaxNumberLength, "days the archive keeps messages"},
    SettingKey{"AlertKeepDays", SettingKind::Number, "365", kMaxNumberLength, "days alerts are kept"},
    SettingKey{"AlertWebhookUrl", SettingKind::Secret, "", 2048, "URL alerts are posted to (may hold a token: never shown)"},
    // The web pages.
    SettingKey{"WebListen", SettingKind::Text, "127.0.0.1:8480", 300, "address:port the web server listens on"},
    SettingKey{"WebPassword", SettingKind::Secret, "", 255, "web password (never shown)"},
    SettingKey{"WebCertificate", SettingKind::Text, "", kMaxPathLength, "TLS certificate file of the web server"},
    SettingKey{"WebKey", SettingKind::Text, "", kMaxPathLength, "TLS key file of the web server"},
    SettingKey{"WebMapTiles", SettingKind::Text, "", 2048, "map tile URL template of the web pages"},
};
// clang-format on

// The section every key lives in.
inline constexpr char kSettingsSection[] = "General";

// The table's entry for `name` (exact, as the file is read), or nullptr.
const SettingKey* findSettingKey(QStringView name);
// The known key nearest to `name` (fewest characters to change, case ignored), or "" when none is
// near enough to be a misspelling of it.
QString nearestSettingKey(QStringView name);

// Reads the settings file `path` as text and says, one line each, what in it no reader takes: a key
// of [General] not in the table (with the nearest known key), a section other than [General] (its
// keys are not read), no [General] at all, a value that is not UTF-8 (its bytes shown escaped).
// Lines beyond kMaxSettingsWarnings are summed up in one. Nothing when the file cannot be read:
// Registry::fileProblem says that.
inline constexpr int kMaxSettingsWarnings = 20;
QStringList checkSettingsFile(const QString& path);

// `text` as a log line may show a value from the settings: cut to 200 characters, control
// characters as \xNN.
QString shownSetting(const QString& text);
// Bytes read from outside as a log line may show them: valid UTF-8 as it is, every other byte and
// every control character as \xNN, cut to 200 characters.
QString escapedBytes(QByteArrayView bytes);

} // namespace station
