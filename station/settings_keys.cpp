/*
 * Backs the key table with lookup, misspelling suggestions, escaping for log lines and the
 * start-up check of the settings file. checkSettingsFile walks the file line by line, tracking the
 * current section. For each key line it tries findSettingKey for an exact match and falls back to
 * nearestSettingKey, whose editDistance compares case-folded characters. Names and values from the
 * file pass through shownSetting, or through escapedBytes when their bytes are not valid UTF-8,
 * before they appear in a warning. utf8Sequence is the one UTF-8 test that both isValidUtf8 and
 * escapedBytes rely on.
 */
#include "station/settings_keys.h"

#include <QFile>
#include <algorithm>
#include <vector>

namespace station {

namespace {

constexpr int kMaxShown = 200;
// A key longer than this is no misspelling of a known one: nothing is compared past it.
constexpr int kMaxComparedKey = 64;

QString nameOf(const SettingKey& key) {
    return QString::fromLatin1(key.name.data(), qsizetype(key.name.size()));
}

// Edits (insert, delete, change, swap of neighbours) from a to b, case ignored.
int editDistance(QStringView a, QStringView b) {
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    // Three rows are kept (before is row i-2, previous row i-1) because a swap of neighbours looks
    // two rows back; the two swaps after each row rotate them without copying. "HostNmae" against
    // "HostName" gives 1, "hostport" against "HostPort" gives 0.
    std::vector<int> before(std::size_t(m + 1));
    std::vector<int> previous(std::size_t(m + 1));
    std::vector<int> current(std::size_t(m + 1));
    for (qsizetype j = 0; j <= m; ++j) {
        previous[std::size_t(j)] = int(j);
    }
    for (qsizetype i = 1; i <= n; ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= m; ++j) {
            const bool same = a[i - 1].toCaseFolded() == b[j - 1].toCaseFolded();
            int best = std::min({previous[std::size_t(j)] + 1, current[std::size_t(j - 1)] + 1,
                                 previous[std::size_t(j - 1)] + (same ? 0 : 1)});
            // A swap of neighbours costs one edit from the cell two rows and two columns back, so
            // "ab" to "ba" is 1 rather than the 2 of two changes.
            if (i > 1 && j > 1 && a[i - 1].toCaseFolded() == b[j - 2].toCaseFolded() &&
                a[i - 2].toCaseFolded() == b[j - 1].toCaseFolded()) {
                best = std::min(best, before[std::size_t(j - 2)] + 1);
            }
            current[std::size_t(j)] = best;
        }
        before.swap(previous);
        previous.swap(current);
    }
    return previous[std::size_t(m)];
}

// Length of the well-formed UTF-8 sequence at data[i], or 0.
qsizetype utf8Sequence(const char* data, qsizetype size, qsizetype i) {
    const auto byte = [&](qsizetype at) { return static_cast<unsigned char>(data[at]); };
    // i must be below size: the lead byte is read unchecked, and the length test below guards
    // every byte after it.
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        return 1;
    }
    qsizetype length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;  // no overlong forms
        high = lead == 0xed ? 0x9f : 0xbf; // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        // For F0 the second byte must be 0x90 or more (no overlong four-byte forms), and for F4 at
        // most 0x8f, keeping code points at or below U+10FFFF; F4 90 80 80 gives 0.
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    // The length test comes first, so a sequence cut off at the end is refused without reading
    // past it; E0 80 80 fails here because its second byte is below 0xa0.
    if (i + length > size || byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    for (qsizetype k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) {
            return 0;
        }
    }
    return length;
}

QString hexByte(unsigned char byte) {
    return QStringLiteral("\\x%1").arg(uint(byte), 2, 16, QLatin1Char('0'));
}

bool isValidUtf8(QByteArrayView bytes) {
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype length = utf8Sequence(bytes.data(), bytes.size(), i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

} // namespace

const SettingKey* findSettingKey(QStringView name) {
    // The comparison is exact and case-sensitive, so "hostname" finds nothing here, though
    // nearestSettingKey suggests "HostName" for it.
    const auto it = std::find_if(kSettingKeys.begin(), kSettingKeys.end(),
                                 [&](const SettingKey& key) { return name == QLatin1StringView(key.name); });
    return it == kSettingKeys.end() ? nullptr : &*it;
}

QString nearestSettingKey(QStringView name) {
    // Longer names are refused before editDistance, whose cost grows with the product of the two
    // lengths.
    if (name.size() > kMaxComparedKey) {
        return {};
    }
    int best = 0;
    const SettingKey* nearest = nullptr;
    for (const SettingKey& key : kSettingKeys) {
        const int distance = editDistance(name, nameOf(key));
        // The strict < keeps the first key in table order when two are equally near; the table is
        // not empty, so nearest is set after the loop.
        if (nearest == nullptr || distance < best) {
            best = distance;
            nearest = &key;
        }
    }
    // A third of the name may be wrong, at least one character of a name of three or more; a
    // shorter name only in its case.
    const qsizetype shorter = std::min(name.size(), qsizetype(nearest->name.size()));
    // The allowance is counted from the shorter of the two names. "Databse" against "Database" is
    // 1 edit with shorter 7, so 2 are allowed and it is suggested. "Z" is 1 edit from "X" with
    // shorter 1, so none is allowed and nothing is suggested.
    const qsizetype allowed = shorter < 3 ? 0 : std::max<qsizetype>(1, shorter / 3);
    return best <= allowed ? nameOf(*nearest) : QString();
}

QString shownSetting(const QString& text) {
    QString shown;
    // The cut is taken before escaping, so the 200 counts characters of the value, not of the
    // escaped text.
    const QString cut = text.left(kMaxShown);
    shown.reserve(cut.size());
    for (const QChar c : cut) {
        // C0 controls, DEL, the C1 range and the two Unicode separators could break a log line.
        // The separators come out with four hex digits (\x2028) because the field width is only a
        // minimum.
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            shown += QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    if (text.size() > kMaxShown) {
        // A 250-character value shows its first 200 characters and then "... (50 more
        // characters)".
        shown += QStringLiteral("... (%1 more characters)").arg(text.size() - kMaxShown);
    }
    return shown;
}

QString escapedBytes(QByteArrayView bytes) {
    QString shown;
    qsizetype characters = 0;
    qsizetype i = 0;
    // Each escaped byte and each whole UTF-8 sequence counts as one character toward the 200, so
    // the cut never falls inside a sequence.
    for (; i < bytes.size() && characters < kMaxShown; ++characters) {
        const qsizetype length = utf8Sequence(bytes.data(), bytes.size(), i);
        // A byte that starts no valid sequence is escaped on its own and the walk resumes at the
        // next byte, so one bad byte costs only its own \xNN.
        if (length == 0 ||
            (length == 1 && (static_cast<unsigned char>(bytes[i]) < 0x20 || bytes[i] == 0x7f))) {
            shown += hexByte(static_cast<unsigned char>(bytes[i]));
            ++i;
            continue;
        }
        shown += QString::fromUtf8(bytes.data() + i, length);
        i += length;
    }
    // The tail is counted in bytes, since what follows may not be UTF-8.
    if (i < bytes.size()) {
        shown += QStringLiteral("... (%1 more bytes)").arg(bytes.size() - i);
    }
    return shown;
}

QStringList checkSettingsFile(const QString& path) {
    QFile file(path);
    // The caller has made sure it is a regular file of a bounded size (Registry::fileProblem).
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // At most kMaxSettingsFileBytes are read; anything beyond them is not checked.
    const QByteArray content = file.read(kMaxSettingsFileBytes);
    QStringList warnings;
    int more = 0;
    // Warnings past kMaxSettingsWarnings are only counted and summed up in one line at the end, so
    // the list holds at most kMaxSettingsWarnings + 1 lines.
    const auto warn = [&](const QString& line) {
        if (warnings.size() < kMaxSettingsWarnings) {
            warnings << line;
        } else {
            ++more;
        }
    };
    const QString general = QString::fromLatin1(kSettingsSection);
    // Keys before the first section header are [General]'s, as the settings reader takes them.
    QByteArray section = kSettingsSection;
    bool sectionKnown = true;
    bool anyGeneral = false;
    bool anyElsewhere = false;
    // Every line is counted, blank and comment lines too, so the number matches the file's own
    // lines counted from 1.
    int lineNumber = 0;
    for (qsizetype start = 0; start < content.size();) {
        qsizetype end = content.indexOf('\n', start);
        if (end < 0) {
            end = content.size();
        }
        // trimmed also drops a trailing '\r', so files with CRLF line ends read the same.
        const QByteArrayView line = QByteArrayView(content).sliced(start, end - start).trimmed();
        start = end + 1;
        ++lineNumber;
        if (line.isEmpty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            const qsizetype close = line.indexOf(']');
            // A header without ']' takes the rest of the line as its name. The match is
            // case-sensitive, so "[general]" is not read; its distance to General with case
            // ignored is 0, which gives the "did you mean" hint.
            section = (close < 0 ? line.sliced(1) : line.sliced(1, close - 1)).trimmed().toByteArray();
            sectionKnown = section == kSettingsSection;
            if (!sectionKnown) {
                const QString name = QString::fromUtf8(section);
                const QString near = name.size() <= kMaxComparedKey && editDistance(name, general) <= 2
                                         ? QStringLiteral(": did you mean [General]?")
                                         : QStringLiteral("; every value belongs in [General]");
                warn(QStringLiteral("settings line %1: section [%2] is not read%3")
                         .arg(lineNumber)
                         .arg(isValidUtf8(section) ? shownSetting(name) : escapedBytes(section), near));
            }
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // A line without '=' is taken whole as a key with an empty value.
        const QByteArrayView keyBytes = (equals < 0 ? line : line.first(equals)).trimmed();
        const QByteArrayView value = equals < 0 ? QByteArrayView() : line.sliced(equals + 1).trimmed();
        // Keys of another section are not checked one by one; they only count toward the
        // no-[General] warning.
        if (!sectionKnown) {
            anyElsewhere = true;
            continue;
        }
        // This is set for unknown keys too, so a [General] holding only misspelt keys does not
        // also raise the no-[General] warning.
        anyGeneral = true;
        const QString key = QString::fromUtf8(keyBytes);
        const SettingKey* known = findSettingKey(key);
        if (known == nullptr) {
            const QString near = nearestSettingKey(key);
            const QString shownKey = isValidUtf8(keyBytes) ? shownSetting(key) : escapedBytes(keyBytes);
            warn(
                near.isEmpty()
                    ? QStringLiteral("settings line %1: unknown key \"%2\" is not read")
                          .arg(lineNumber)
                          .arg(shownKey)
                    : QStringLiteral("settings line %1: unknown key \"%2\" is not read: did you mean \"%3\"?")
                          .arg(lineNumber)
                          .arg(shownKey, near));
            continue;
        }
        // Only known keys get this check; a Secret's bytes are never shown, only its key.
        if (!isValidUtf8(value)) {
            warn(known->kind == SettingKind::Secret
                     ? QStringLiteral("settings line %1: \"%2\" holds bytes that are not UTF-8")
                           .arg(lineNumber)
                           .arg(key)
                     : QStringLiteral("settings line %1: \"%2\" holds bytes that are not UTF-8: \"%3\"")
                           .arg(lineNumber)
                           .arg(key, escapedBytes(value)));
        }
    }
    // The warning comes only when key lines exist and none of them is in [General]; a file with no
    // key lines gives none.
    if (!anyGeneral && anyElsewhere) {
        warn(QStringLiteral("settings file has no [General] section: no value in it is read"));
    }
    if (more > 0) {
        warnings << QStringLiteral("%1 more settings lines like these").arg(more);
    }
    return warnings;
}

} // namespace station
