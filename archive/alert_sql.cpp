// Alerts: the terms, their matching against each message as it is archived, and the hits.
#include "archive/archive_db.h"

#include <algorithm>
#include <sqlite3.h>

namespace archive::detail {

namespace {

bool isWordByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes of UTF-8 sequences count as letters: a term never matches inside a word of any script.
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80;
}

std::string_view withoutLeadingDots(std::string_view text) {
    while (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
    }
    return text;
}

std::string_view fieldValue(const Message& message, AlertField field) {
    switch (field) {
    case AlertField::Text:
        return message.text;
    case AlertField::Tail:
        return message.tail;
    case AlertField::Flight:
        return message.flight;
    case AlertField::Address:
        return message.address;
    case AlertField::Label:
        return message.label;
    }
    return message.text;
}

} // namespace

std::string asciiUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

bool containsWord(std::string_view upperText, std::string_view upperWord) {
    if (upperWord.empty()) {
        return false;
    }
    for (std::size_t at = upperText.find(upperWord); at != std::string_view::npos;
         at = upperText.find(upperWord, at + 1)) {
        const std::size_t end = at + upperWord.size();
        const bool startsWord = at == 0 || !isWordByte(upperText[at - 1]) || !isWordByte(upperWord.front());
        const bool endsWord = end == upperText.size() || !isWordByte(upperText[end]) || !isWordByte(upperWord.back());
        if (startsWord && endsWord) {
            return true;
        }
    }
    return false;
}

void AlertMatcher::setTerms(std::vector<AlertTerm> terms) {
    m_upper.clear();
    for (const AlertTerm& term : terms) {
        m_upper.push_back(asciiUpper(term.field == AlertField::Tail ? withoutLeadingDots(term.value) : term.value));
    }
    m_terms = std::move(terms);
    m_anyText = std::any_of(m_terms.begin(), m_terms.end(),
                            [](const AlertTerm& term) { return term.field == AlertField::Text; });
}

std::vector<AlertTerm> AlertMatcher::match(const Message& message) const {
    std::vector<AlertTerm> hits;
    if (m_terms.empty()) {
        return hits;
    }
    const std::string upperText = m_anyText ? asciiUpper(message.text) : std::string();
    for (std::size_t i = 0; i < m_terms.size(); ++i) {
        const AlertTerm& term = m_terms[i];
        const std::string& upperTerm = m_upper[i];
        bool matched = false;
        if (term.field == AlertField::Text) {
            matched = containsWord(upperText, upperTerm);
        } else {
            std::string_view value = fieldValue(message, term.field);
            if (term.field == AlertField::Tail) {
                value = withoutLeadingDots(value);
            }
            matched = !value.empty() && asciiUpper(value) == upperTerm;
        }
        if (!matched) {
            continue;
        }
        if (term.ignore) {
            return {};
        }
        hits.push_back(term);
    }
    return hits;
}

std::vector<AlertTerm> loadTerms(Connection& connection) {
    // Primary key of alert_terms.
    Statement statement(connection, "SELECT id, field, value, ignore FROM alert_terms ORDER BY id", "read alert terms");
    std::vector<AlertTerm> terms;
    while (statement.step()) {
        const auto field = parseAlertField(statement.columnText(1));
        if (!field) {
            continue; // a field this program does not know: written by a later version
        }
        terms.push_back({statement.columnInt64(0), *field, statement.columnText(2), statement.columnInt64(3) != 0});
    }
    return terms;
}

AlertTerm insertTerm(Connection& connection, const AlertTerm& term) {
    Statement statement(connection, "INSERT INTO alert_terms(field, value, ignore) VALUES(?1, ?2, ?3)",
                        "add an alert term");
    statement.bindText(1, alertFieldName(term.field));
    statement.bindText(2, term.value);
    statement.bindInt64(3, term.ignore ? 1 : 0);
    statement.step();
    AlertTerm added = term;
    added.id = sqlite3_last_insert_rowid(connection.handle());
    return added;
}

bool deleteTerm(Connection& connection, std::int64_t id) {
    // Primary key of alert_terms.
    Statement statement(connection, "DELETE FROM alert_terms WHERE id = ?1", "remove an alert term");
    statement.bindInt64(1, id);
    statement.step();
    return sqlite3_changes(connection.handle()) > 0;
}

std::int64_t insertHit(Connection& connection, std::int64_t messageId, std::int64_t timeMs, const AlertTerm& term) {
    Statement statement(connection,
                        "INSERT INTO alert_hits(message_id, time_ms, term_id, field, value) VALUES(?1, ?2, ?3, ?4, ?5)",
                        "record an alert hit");
    statement.bindInt64(1, messageId);
    statement.bindInt64(2, timeMs);
    statement.bindInt64(3, term.id);
    statement.bindText(4, alertFieldName(term.field));
    statement.bindText(5, term.value);
    statement.step();
    return sqlite3_last_insert_rowid(connection.handle());
}

// Primary key of alert_hits (newest first), then each message by its primary key.
const char* const kHitsSql = "SELECT h.id, h.message_id, h.time_ms, h.term_id, h.field, h.value FROM alert_hits h "
                             "WHERE h.id < ?1 ORDER BY h.id DESC LIMIT ?2";

HitPage queryHits(Connection& connection, const HitQuery& query) {
    Statement statement(connection, kHitsSql, "read alert hits");
    statement.bindInt64(1, query.before.value_or(INT64_MAX));
    statement.bindInt64(2, query.limit + 1);
    HitPage page;
    while (statement.step()) {
        if (static_cast<int>(page.hits.size()) == query.limit) {
            page.next = page.hits.back().id;
            break;
        }
        AlertHit hit;
        hit.id = statement.columnInt64(0);
        hit.messageId = statement.columnInt64(1);
        hit.timeMs = statement.columnInt64(2);
        hit.term.id = statement.columnInt64(3);
        hit.term.field = parseAlertField(statement.columnText(4)).value_or(AlertField::Text);
        hit.term.value = statement.columnText(5);
        page.hits.push_back(std::move(hit));
    }
    for (AlertHit& hit : page.hits) {
        if (const auto stored = queryMessage(connection, hit.messageId)) {
            hit.messageJson = formatMessageJson(*stored);
        }
    }
    return page;
}

} // namespace archive::detail
