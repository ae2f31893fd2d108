#include "tests/e2e/chain_check.h"

#include "tests/e2e/expected_text.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <array>
#include <sqlite3.h>

namespace e2e {

namespace {

constexpr int kKeptProblems = 20;

QString latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A published item equals the card's text character for character. D-Bus strings cannot carry
// U+0000, so a NUL of the card may come as any one character in its place.
bool samePublished(const QString& value, const QString& expected) {
    if (value.size() != expected.size()) {
        return false;
    }
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != expected[i] && expected[i] != QChar(0)) {
            return false;
        }
    }
    return true;
}

QString utcDate() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyMMdd"));
}

// The store keeps the card's 8-bit text as UTF-8.
QByteArray storedForm(const std::string& cardText) {
    return latin1(cardText).toUtf8();
}

// One Planes row, columns in the store's order.
using PlaneColumns = std::array<QByteArray, 9>;

bool sameMessage(const PlaneColumns& row, const RecordedText& text) {
    const std::array<const std::string*, 7> values = {&text.mode, &text.address, &text.flight, &text.label,
                                                      &text.bloc, &text.msn,     &text.data};
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (row[i + 2] != storedForm(*values[i])) {
            return false;
        }
    }
    return true;
}

QString describeRow(const PlaneColumns& row) {
    QStringList parts;
    for (const QByteArray& column : row) {
        parts << printable(QString::fromUtf8(column).toLatin1(), 40);
    }
    return parts.join(QLatin1Char('|'));
}

} // namespace

QString printable(const QByteArray& bytes, int max) {
    QString out;
    for (qsizetype i = 0; i < bytes.size() && out.size() < max; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += QLatin1Char(static_cast<char>(c));
        } else {
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        }
    }
    if (out.size() >= max) {
        out += QStringLiteral("...");
    }
    return out;
}

ChainCheck::ChainCheck(RecordingOptions options) : m_options(options), m_startDate(utcDate()) {}

void ChainCheck::reserve(int texts) {
    m_delivered.reserve(static_cast<std::size_t>(texts));
    m_accepted.reserve(static_cast<std::size_t>(texts));
}

void ChainCheck::delivered(int index) {
    const RecordedText text = textAt(index);
    // The recording says by construction what the parser must do; a disagreement is a fault of the
    // parser (or of the recording), found before any output is looked at.
    if (!m_countOnly && expectedText(text.text).accepted != text.accepted) {
        problem(QStringLiteral("text %1 was built to be %2 but the message core %3 it: %4")
                    .arg(index)
                    .arg(text.accepted ? QStringLiteral("accepted") : QStringLiteral("rejected"))
                    .arg(text.accepted ? QStringLiteral("rejects") : QStringLiteral("accepts"))
                    .arg(printable(text.text)));
    }
    m_delivered.push_back({index, text.accepted});
    if (text.accepted) {
        m_accepted.push_back(index);
    }
}

void ChainCheck::deliveredRange(int first, int count) {
    m_delivered.reserve(m_delivered.size() + static_cast<std::size_t>(count));
    for (int i = first; i < first + count; ++i) {
        delivered(i);
    }
}

void ChainCheck::liveItem(const QString& value) {
    const int position = m_liveItems++;
    if (m_countOnly) {
        return;
    }
    const bool due = position < deliveredCount();
    const int index = due ? m_delivered[static_cast<std::size_t>(position)].index : -1;
    comparePublished(QStringLiteral("LiveItem"), position, deliveredCount(), index, value,
                     [&] { return textAt(index).text; });
}

void ChainCheck::liveData(const QString& value) {
    const int position = m_liveDatas++;
    if (m_countOnly) {
        return;
    }
    const bool due = position < acceptedCount();
    const int index = due ? m_accepted[static_cast<std::size_t>(position)] : -1;
    comparePublished(QStringLiteral("LiveData"), position, acceptedCount(), index, value,
                     [&] { return QByteArray::fromStdString(expectedText(textAt(index).text).liveData); });
}

void ChainCheck::comparePublished(const QString& item, int position, int due, int index, const QString& value,
                                  const std::function<QByteArray()>& expected) {
    if (position >= due) {
        problem(QStringLiteral("%1 published %2 times for %3 texts; the extra one: %4")
                    .arg(item)
                    .arg(position + 1)
                    .arg(due)
                    .arg(printable(value.toLatin1())));
        return;
    }
    const QByteArray text = expected();
    if (!samePublished(value, QString::fromLatin1(text))) {
        problem(QStringLiteral("%1 %2 (text %3): got %4, expected %5")
                    .arg(item)
                    .arg(position)
                    .arg(index)
                    .arg(printable(value.toLatin1()), printable(text)));
    }
}

StoreReport ChainCheck::checkStore(const QString& fileName, StoreRule rule) {
    StoreReport report;
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(fileName);
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        problem(QStringLiteral("store %1 cannot be opened: %2")
                    .arg(fileName, QString::fromUtf8(sqlite3_errmsg(db))));
        sqlite3_close(db);
        return report;
    }
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT Date, Hour, Mode, Address, Flight, Label, Bloc, Msn, Data FROM Planes "
                           "ORDER BY rowid;",
                           -1, &select, nullptr) != SQLITE_OK) {
        problem(QStringLiteral("store %1 cannot be read: %2")
                    .arg(fileName, QString::fromUtf8(sqlite3_errmsg(db))));
        sqlite3_close(db);
        return report;
    }
    report.found = true;
    static const QRegularExpression hourForm(QStringLiteral("^\\d{6}\\.\\d{3}$"));
    const QString today = utcDate();
    QByteArray lastTime;
    std::size_t next = 0; // position in m_accepted of the next expected row
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        PlaneColumns row;
        for (int c = 0; c < 9; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, c));
            row[static_cast<std::size_t>(c)] = QByteArray(text, sqlite3_column_bytes(select, c));
        }
        const int rowNumber = report.rows++;
        const QString date = QString::fromLatin1(row[0]);
        if (date != today && date != m_startDate) {
            problem(QStringLiteral("store row %1: Date %2 is not today (UTC)").arg(rowNumber).arg(date));
        }
        if (!hourForm.match(QString::fromLatin1(row[1])).hasMatch()) {
            problem(QStringLiteral("store row %1: Hour %2 is not hhmmss.mmm")
                        .arg(rowNumber)
                        .arg(QString::fromLatin1(row[1])));
        }
        const QByteArray time = row[0] + row[1];
        if (time < lastTime) {
            problem(QStringLiteral("store row %1: received before the row above it").arg(rowNumber));
        }
        lastTime = time;

        std::size_t match = next;
        if (rule == StoreRule::InOrderSubset) {
            while (match < m_accepted.size() && !sameMessage(row, textAt(m_accepted[match]))) {
                ++match;
            }
        }
        if (match >= m_accepted.size()) {
            problem(QStringLiteral("store row %1 is no delivered message (or one stored twice): %2")
                        .arg(rowNumber)
                        .arg(describeRow(row)));
            continue;
        }
        const RecordedText expected = textAt(m_accepted[match]);
        if (!sameMessage(row, expected)) {
            problem(QStringLiteral("store row %1 (text %2): got %3, expected %4")
                        .arg(rowNumber)
                        .arg(m_accepted[match])
                        .arg(describeRow(row), printable(expected.text)));
        }
        for (std::size_t skipped = next; skipped < match; ++skipped) {
            report.missingTexts.append(m_accepted[skipped]);
        }
        next = match + 1;
    }
    if (rc != SQLITE_DONE) {
        problem(QStringLiteral("store %1: reading stopped: %2")
                    .arg(fileName, QString::fromUtf8(sqlite3_errmsg(db))));
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    for (std::size_t skipped = next; skipped < m_accepted.size(); ++skipped) {
        report.missingTexts.append(m_accepted[skipped]);
    }
    report.missing = static_cast<int>(report.missingTexts.size());
    if (rule == StoreRule::Exact && report.rows != acceptedCount()) {
        problem(QStringLiteral("store holds %1 rows for %2 accepted texts")
                    .arg(report.rows)
                    .arg(acceptedCount()));
    }
    return report;
}

int ChainCheck::checkLog(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        problem(QStringLiteral("log %1 cannot be read: %2").arg(fileName, file.errorString()));
        return 0;
    }
    // Each record is a block followed by CR LF; a block starts with its stamp line.
    static const QRegularExpression stampLine(
        QStringLiteral("^= \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\dZ ={33}\\r\\n$"));
    int blocks = 0;
    QByteArray body;
    auto finishBlock = [&] {
        if (blocks == 0) {
            if (!body.isEmpty()) {
                problem(QStringLiteral("log starts with bytes outside a block: %1").arg(printable(body)));
            }
            return;
        }
        const int position = blocks - 1;
        if (position >= acceptedCount()) {
            if (position == acceptedCount()) {
                problem(
                    QStringLiteral("log holds more blocks than the %1 accepted texts; the first extra: %2")
                        .arg(acceptedCount())
                        .arg(printable(body)));
            }
            return;
        }
        const int index = m_accepted[static_cast<std::size_t>(position)];
        const QByteArray expected =
            QByteArray::fromStdString(expectedText(textAt(index).text).logBody) + "\r\n";
        if (body != expected) {
            problem(QStringLiteral("log block %1 (text %2): got %3, expected %4")
                        .arg(position)
                        .arg(index)
                        .arg(printable(body), printable(expected)));
        }
    };
    while (!file.atEnd()) {
        // The file is UTF-8; the card's text is Latin-1, byte for byte.
        const QByteArray raw = file.readLine();
        const QString line = QString::fromUtf8(raw);
        if (stampLine.match(line).hasMatch()) {
            finishBlock();
            ++blocks;
            body.clear();
        } else {
            body += line.toLatin1();
        }
    }
    finishBlock();
    if (blocks < acceptedCount()) {
        problem(QStringLiteral("log holds %1 blocks for %2 accepted texts").arg(blocks).arg(acceptedCount()));
    }
    return blocks;
}

void ChainCheck::problem(const QString& text) {
    ++m_problemCount;
    if (m_problems.size() < kKeptProblems) {
        m_problems.append(text);
    }
}

QString ChainCheck::summary() const {
    QString out = QStringLiteral("%1 problem(s)").arg(m_problemCount);
    for (const QString& p : m_problems) {
        out += QStringLiteral("\n  ") + p;
    }
    return out;
}

} // namespace e2e
