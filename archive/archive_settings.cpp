/*
 * Reads the archive's values from a QSettings store into an ArchiveSettings that starts out
 * holding every default. Each value is fetched through feed::readStoredSetting. An absent value
 * keeps its default silently. A present but unusable one also keeps its default, and rejected()
 * appends one line to errors that quotes the found text through shown(). An unreadable settings
 * file stops all reading, and the result is the defaults plus a single error.
 */
#include "archive/archive_settings.h"

#include "feed/stored_setting.h"

#include <QSettings>
#include <QVariant>
#include <optional>

namespace archive {

namespace {

// This is the longest part of a rejected value that is quoted back in an error; anything longer is
// cut and marked with "...".
constexpr int kMaxShownLength = 80;
constexpr int kMaxFileNameLength = 4096;

using Stored = feed::StoredSetting;

Stored readValue(QSettings& settings, const char* name) {
    return feed::readStoredSetting(settings, name);
}

// Makes a value fit for a one-line message by turning control characters into '?', so a value
// holding a line end cannot split the error. Example: a 100-character value gives its first 80
// characters plus "...", all in double quotes.
QString shown(const QString& value) {
    QString text = value.left(kMaxShownLength);
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            c = u'?';
        }
    }
    if (value.size() > kMaxShownLength) {
        text += QStringLiteral("...");
    }
    return u'"' + text + u'"';
}

// An empty optional stands for a stored list, which is shown as "(a list)". Example: name
// "ArchiveDays" and text "abc" give: ArchiveDays "abc" rejected: why; effect.
QString rejected(const char* name, const std::optional<QString>& value, const QString& why, const QString& effect) {
    return QStringLiteral("%1 %2 rejected: %3; %4")
        .arg(QLatin1String(name), value ? shown(*value) : QStringLiteral("(a list)"), why, effect);
}

// Whole days 0..kMaxKeepDays in decimal digits.
std::optional<int> parseDays(const QString& text) {
    const QString trimmed = text.trimmed();
    // Capping the text at six digits bounds the loop's result to 999999, so days cannot overflow
    // an int before the range check.
    if (trimmed.isEmpty() || trimmed.size() > 6) {
        return std::nullopt;
    }
    int days = 0;
    for (const QChar c : trimmed) {
        // Signs, decimal points and inner spaces all fail here. " 45 " passes as 45 after
        // trimming; "36601" passes this loop but fails the kMaxKeepDays check below.
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        days = days * 10 + (c.unicode() - u'0');
    }
    if (days > kMaxKeepDays) {
        return std::nullopt;
    }
    return days;
}

void readDays(QSettings& settings, const char* name, int fallback, int& days, QStringList& errors) {
    const Stored stored = readValue(settings, name);
    if (!stored.present) {
        return;
    }
    // A list (no text) and an unparsable text are treated alike: days keeps its current value and
    // an error is added.
    if (const auto parsed = stored.text ? parseDays(*stored.text) : std::nullopt) {
        days = *parsed;
        return;
    }
    errors << rejected(name, stored.text,
                       QStringLiteral("not a number of days from 0 to %1").arg(kMaxKeepDays),
                       QStringLiteral("keeping %1 days").arg(fallback));
}

} // namespace

ArchiveSettings readArchiveSettings(QSettings& settings) {
    ArchiveSettings result;
    // Any status error ends reading before a single value is looked at, so the result holds every
    // default and only this line.
    if (settings.status() != QSettings::NoError) {
        result.errors << QStringLiteral("the settings file %1 cannot be read; the archive takes its defaults")
                             .arg(settings.fileName());
        return result;
    }
    if (const Stored file = readValue(settings, kArchiveFileSetting); file.present) {
        if (!file.text) {
            result.errors << rejected(kArchiveFileSetting, file.text,
                                      QStringLiteral("not a single value (quote a value that holds a comma)"),
                                      QStringLiteral("archiving to %1").arg(result.fileName));
        } else if (file.text->size() > kMaxFileNameLength || file.text->contains(QChar(0))) {
            result.errors << rejected(kArchiveFileSetting, file.text, QStringLiteral("not a file name"),
                                      QStringLiteral("archiving to %1").arg(result.fileName));
        } else {
            result.fileName = file.text->trimmed();
        }
    }
    // A rejected count keeps the default already in result, which is the same value the error line
    // names.
    readDays(settings, kArchiveDaysSetting, kDefaultArchiveDays, result.archiveDays, result.errors);
    readDays(settings, kAlertKeepDaysSetting, kDefaultAlertKeepDays, result.alertKeepDays, result.errors);

    if (const Stored url = readValue(settings, kAlertWebhookUrlSetting); url.present) {
        // A list reads as an empty string here; the url.text checks below keep it apart from a
        // value that really is empty.
        const QString text = url.text.value_or(QString()).trimmed();
        const QUrl parsed(text, QUrl::StrictMode);
        // A blank value turns the webhook off without an error and leaves webhook empty.
        if (url.text && text.isEmpty()) {
            // off
        } else if (!url.text || text.size() > kMaxWebhookUrlLength || !parsed.isValid() ||
                   (parsed.scheme() != u"http" && parsed.scheme() != u"https") || parsed.host().isEmpty()) {
            // The address may hold a user and password: shown without them.
            result.errors << rejected(kAlertWebhookUrlSetting,
                                      url.text ? std::optional<QString>(parsed.isValid()
                                                                            ? parsed.toString(QUrl::RemoveUserInfo)
                                                                            : QStringLiteral("(not a URL)"))
                                               : std::nullopt,
                                      QStringLiteral("not an http:// or https:// address"),
                                      QStringLiteral("no alert webhook"));
        } else {
            result.webhook = parsed;
        }
    }
    return result;
}

} // namespace archive
