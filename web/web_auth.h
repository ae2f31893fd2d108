#pragma once
// WebAuth: who may use the API. Without a password (only allowed on the loopback) everyone on
// this machine may. With one, a request needs a session: POST /api/login with the password gives
// a random 256-bit token, sent back as the cookie "zarvex_session" (HttpOnly, SameSite=Strict,
// Secure under TLS) for browsers and in the body for scripts, which send it as
// "Authorization: Bearer <token>". Sessions last kSessionSeconds; at most kMaxSessions are kept
// (the oldest goes first).
//
// Login attempts are rate-limited per client address (kBurst at once, then one every
// kRefillSeconds) and over all addresses together (kGlobalPerMinute), so that neither guessing
// nor the hash's cost (about 0.1 s and 64 MiB a check) can be used against the station.

#include "web/http_adapter.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <deque>
#include <optional>

namespace web {

inline constexpr char kSessionCookie[] = "zarvex_session";

class WebAuth {
public:
    static constexpr qint64 kSessionSeconds = 12 * 3600;
    static constexpr int kMaxSessions = 1024;
    static constexpr int kBurst = 5;
    static constexpr qint64 kRefillSeconds = 12;
    static constexpr int kGlobalPerMinute = 30;
    static constexpr int kMaxTrackedAddresses = 4096;

    // `passwordHash` "" : no login needed. `secureCookie`: the server speaks TLS.
    WebAuth(QString passwordHash, bool secureCookie);

    [[nodiscard]] bool required() const { return !m_hash.isEmpty(); }

    // Whether the request carries a valid session (or none is needed).
    [[nodiscard]] bool allowed(const HttpRequest& request);

    // POST /api/login: {"password":"..."} gives 200 with {"token":...,"expires":...} and the
    // cookie; 401 for a wrong password; 429 (with Retry-After) when the address or everyone has
    // tried too often.
    HttpResponse login(const HttpRequest& request);
    // POST /api/logout: ends the request's session and clears the cookie.
    HttpResponse logout(const HttpRequest& request);

    // The 401 every other refused request gets.
    static HttpResponse unauthorized();

private:
    struct Bucket {
        double tokens = kBurst;
        qint64 lastMs = 0;
    };
    [[nodiscard]] std::optional<QByteArray> tokenOf(const HttpRequest& request) const;
    // Takes one attempt from the address's bucket and the global window; the seconds to wait when
    // none is left.
    std::optional<qint64> takeAttempt(const QHostAddress& peer);
    [[nodiscard]] qint64 nowMs() const { return m_clock.elapsed(); }

    QString m_hash;
    bool m_secure;
    QElapsedTimer m_clock;
    QHash<QByteArray, qint64> m_sessions; // token (hex) -> expiry, ms on m_clock
    std::deque<QByteArray> m_sessionOrder;
    QHash<QString, Bucket> m_buckets;
    std::deque<qint64> m_recentAttempts; // ms of the attempts within the last minute
};

} // namespace web
