#pragma once
// QueryParams: the query string of one API request, read once and checked before anything uses
// it. A route names the parameters it takes; one it does not know, one given twice, one longer
// than kMaxValueLength, a time that is no time, a number out of its range: each is an error with
// a message for the client (HTTP 400), never a guess. No value ever becomes SQL text: the
// archive binds every value it is given.

#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

namespace web {

class QueryParams {
public:
    static constexpr int kMaxValueLength = 1024;
    static constexpr int kMaxParameters = 32;

    // `allowed` are the parameter names the route takes.
    QueryParams(const QUrlQuery& query, std::initializer_list<const char*> allowed);

    // A text value (UTF-8), at most maxBytes long and without control characters; "" when absent.
    std::string text(const char* name, std::size_t maxBytes);
    // A whole number in [low, high]; `def` when absent.
    std::int64_t integer(const char* name, std::int64_t def, std::int64_t low, std::int64_t high);
    std::optional<std::int64_t> optionalInteger(const char* name, std::int64_t low, std::int64_t high);
    // A time: seconds since 1970-01-01 UTC ("1734400000", decimals allowed), an ISO 8601 date
    // ("2026-12-17", midnight UTC) or date and time ("2026-12-17T08:30:00Z", "...+01:00"; without
    // a zone, UTC). In milliseconds; nullopt when absent.
    std::optional<std::int64_t> time(const char* name);
    // One of the given words; `def` when absent.
    QString word(const char* name, const QStringList& words, const QString& def);

    [[nodiscard]] bool ok() const { return m_error.isEmpty(); }
    // The first problem found.
    [[nodiscard]] const QString& error() const { return m_error; }
    void fail(const QString& message);

private:
    std::optional<QString> raw(const char* name);

    QUrlQuery m_query;
    QString m_error;
};

// A time as QueryParams::time reads it; nullopt when it is none.
std::optional<std::int64_t> parseTimeMs(const QString& text);

} // namespace web
