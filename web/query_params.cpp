/*
 * Validates the query string of one request and hands out its values already checked. The
 * constructor refuses the whole query at the first unknown, repeated or overlong parameter. Each
 * getter goes through raw, which answers "absent" once an error is recorded, so after the first
 * failure every getter yields nothing or its default. fail keeps only the first message;
 * parseTimeMs is the time parser that time() uses.
 */
#include "web/query_params.h"

#include <QDateTime>
#include <QRegularExpression>
#include <set>

namespace web {

namespace {

// 1970-01-01 to 9999-12-31, in ms.
constexpr std::int64_t kMaxTimeMs = 253402300799999LL;

bool hasControl(const QString& text) {
    for (const QChar c : text) {
        // C0 controls, tab and newline among them, and DEL count; characters from U+0080 on pass.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return true;
        }
    }
    return false;
}

// Quotes a client value for an error message: at most 40 characters, controls shown as '?', and
// "..." added when it was cut.
QString shown(const QString& text) {
    constexpr int kMax = 40;
    QString cut = text.left(kMax);
    for (QChar& c : cut) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            c = u'?';
        }
    }
    return u'"' + cut + (text.size() > kMax ? QStringLiteral("...\"") : QStringLiteral("\""));
}

} // namespace

std::optional<std::int64_t> parseTimeMs(const QString& text) {
    static const QRegularExpression seconds(QStringLiteral("^[0-9]{1,12}(\\.[0-9]{1,3})?$"));
    static const QRegularExpression date(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    static const QRegularExpression dateTime(QStringLiteral(
        "^[0-9]{4}-[0-9]{2}-[0-9]{2}[T ][0-9]{2}:[0-9]{2}(:[0-9]{2}(\\.[0-9]{1,3})?)?(Z|[+-][0-9]{2}:[0-9]{2})?$"));
    std::int64_t ms = 0;
    // Seconds with up to three decimals: "12.5" gives whole 12 and fraction "5", padded to "500",
    // so 12500 ms. Twelve digits keep the product well inside int64 before the range check.
    if (seconds.match(text).hasMatch()) {
        const qsizetype dot = text.indexOf(u'.');
        const QString whole = dot < 0 ? text : text.left(dot);
        QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
        fraction = fraction.leftJustified(3, u'0');
        ms = whole.toLongLong() * 1000 + fraction.toLongLong();
    } else if (date.match(text).hasMatch()) {
        // The pattern admits impossible days such as 2026-02-30; QDate rejects them here.
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (!day.isValid()) {
            return std::nullopt;
        }
        ms = QDateTime(day, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    } else if (dateTime.match(text).hasMatch()) {
        QString normal = text;
        // Index 10 is the separator between date and time; a space becomes 'T' so the ISO parser
        // accepts it.
        normal[10] = u'T';
        QDateTime when = QDateTime::fromString(normal, Qt::ISODateWithMs);
        if (!when.isValid()) {
            return std::nullopt;
        }
        // The zone is looked for only from index 10 on, past the date's own dashes. Without one,
        // the parsed local time is relabelled as UTC, so "2026-12-17 08:30" means 08:30 UTC.
        if (!normal.endsWith(u'Z') && normal.indexOf(u'+', 10) < 0 && normal.indexOf(u'-', 10) < 0) {
            when.setTimeSpec(Qt::UTC);
        }
        ms = when.toMSecsSinceEpoch();
    } else {
        return std::nullopt;
    }
    // An offset can push an early 1970-01-01 time below zero; such values and anything past 9999
    // are refused.
    if (ms < 0 || ms > kMaxTimeMs) {
        return std::nullopt;
    }
    return ms;
}

QueryParams::QueryParams(const QUrlQuery& query, std::initializer_list<const char*> allowed) : m_query(query) {
    const auto items = query.queryItems(QUrl::FullyDecoded);
    // A query with more items than kMaxParameters is refused before any name is looked at.
    if (items.size() > kMaxParameters) {
        fail(QStringLiteral("more than %1 parameters").arg(kMaxParameters));
        return;
    }
    std::set<QString> seen;
    for (const auto& [key, value] : items) {
        bool known = false;
        for (const char* name : allowed) {
            known = known || key == QLatin1String(name);
        }
        if (!known) {
            fail(QStringLiteral("unknown parameter %1").arg(shown(key)));
            return;
        }
        // insert reports false for a key already in the set, which catches "a=1&a=2".
        if (!seen.insert(key).second) {
            fail(QStringLiteral("parameter \"%1\" given more than once").arg(key));
            return;
        }
        // This counts UTF-16 code units; text() also limits the UTF-8 byte length.
        if (value.size() > kMaxValueLength) {
            fail(QStringLiteral("parameter \"%1\" longer than %2 characters").arg(key).arg(kMaxValueLength));
            return;
        }
    }
}

void QueryParams::fail(const QString& message) {
    // Only the first message is kept, so a later failing getter cannot replace the reason the
    // client sees.
    if (m_error.isEmpty()) {
        m_error = message;
    }
}

std::optional<QString> QueryParams::raw(const char* name) {
    const QString key = QLatin1String(name);
    // Once any error is recorded, every value reads as absent, so a caller can read all parameters
    // and check ok() once.
    if (!ok() || !m_query.hasQueryItem(key)) {
        return std::nullopt;
    }
    return m_query.queryItemValue(key, QUrl::FullyDecoded);
}

std::string QueryParams::text(const char* name, std::size_t maxBytes) {
    const std::optional<QString> value = raw(name);
    if (!value) {
        return {};
    }
    const QByteArray utf8 = value->toUtf8();
    // maxBytes counts UTF-8 bytes, so a non-ASCII value can pass the constructor's character limit
    // and still fail here.
    if (std::size_t(utf8.size()) > maxBytes) {
        fail(QStringLiteral("parameter \"%1\" longer than %2 bytes").arg(QLatin1String(name)).arg(maxBytes));
        return {};
    }
    if (hasControl(*value)) {
        fail(QStringLiteral("parameter \"%1\" holds control characters").arg(QLatin1String(name)));
        return {};
    }
    return utf8.toStdString();
}

std::optional<std::int64_t> QueryParams::optionalInteger(const char* name, std::int64_t low, std::int64_t high) {
    const std::optional<QString> value = raw(name);
    if (!value) {
        return std::nullopt;
    }
    bool isNumber = false;
    const qlonglong number = value->toLongLong(&isNumber);
    // The 19-character cap also refuses long forms that toLongLong could read, such as many
    // leading zeros.
    if (!isNumber || value->size() > 19 || number < low || number > high) {
        fail(QStringLiteral("parameter \"%1\" %2 is not a whole number from %3 to %4")
                 .arg(QLatin1String(name), shown(*value))
                 .arg(low)
                 .arg(high));
        return std::nullopt;
    }
    return number;
}

std::int64_t QueryParams::integer(const char* name, std::int64_t def, std::int64_t low, std::int64_t high) {
    // A value that is present but invalid also yields def; the failure shows only through ok() and
    // error().
    return optionalInteger(name, low, high).value_or(def);
}

std::optional<std::int64_t> QueryParams::time(const char* name) {
    const std::optional<QString> value = raw(name);
    if (!value) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> ms = parseTimeMs(*value);
    // nullopt comes back both for an absent and for an invalid time; ok() tells the two apart.
    if (!ms) {
        fail(QStringLiteral("parameter \"%1\" %2 is not a time (seconds since 1970, 2026-12-17 or "
                            "2026-12-17T08:30:00Z), from 1970 to 9999")
                 .arg(QLatin1String(name), shown(*value)));
    }
    return ms;
}

QString QueryParams::word(const char* name, const QStringList& words, const QString& def) {
    const std::optional<QString> value = raw(name);
    if (!value) {
        return def;
    }
    // The match is exact and case-sensitive: "Map" does not match "map".
    if (!words.contains(*value)) {
        fail(QStringLiteral("parameter \"%1\" %2 is not one of %3")
                 .arg(QLatin1String(name), shown(*value), words.join(QStringLiteral(", "))));
        return def;
    }
    return *value;
}

} // namespace web
