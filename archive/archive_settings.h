#pragma once
// The archive's settings, kept with the program's other settings (organisation "Tollaris
// Software", application "Zarvex"), under value names of their own:
//
//   "ArchiveFile"     text    the archive's SQLite file, beside the store (relative names are
//                             taken from the current directory); default "ZarvexArchive.db";
//                             "" turns the archive off
//   "ArchiveDays"     number  days a message is kept; 0 keeps every message; default 30
//   "AlertKeepDays"   number  days a message with an alert hit is kept; 0 keeps them for ever;
//                             default 365
//   "AlertWebhookUrl" text    "http://..." or "https://..." to POST each alert hit's message JSON
//                             to; "" posts nothing
//
// Read at start-up. A value that is present but malformed takes its default and adds a line to
// `errors` naming the value, what was found and why (the webhook: no webhook).

#include <QString>
#include <QStringList>
#include <QUrl>

class QSettings;

namespace archive {

inline constexpr char kArchiveFileSetting[] = "ArchiveFile";
inline constexpr char kArchiveDaysSetting[] = "ArchiveDays";
inline constexpr char kAlertKeepDaysSetting[] = "AlertKeepDays";
inline constexpr char kAlertWebhookUrlSetting[] = "AlertWebhookUrl";

inline constexpr int kDefaultArchiveDays = 30;
inline constexpr int kDefaultAlertKeepDays = 365;
inline constexpr int kMaxKeepDays = 100 * 366;
inline constexpr int kMaxWebhookUrlLength = 2048;

struct ArchiveSettings {
    QString fileName = QStringLiteral("ZarvexArchive.db"); // "" : off
    int archiveDays = kDefaultArchiveDays;
    int alertKeepDays = kDefaultAlertKeepDays;
    QUrl webhook; // empty: none

    QStringList errors;

    [[nodiscard]] bool enabled() const { return !fileName.isEmpty(); }
};

ArchiveSettings readArchiveSettings(QSettings& settings);

} // namespace archive
