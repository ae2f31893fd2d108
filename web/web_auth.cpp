/*
 * Keeps login sessions and guards the login route. login rate-limits through takeAttempt and
 * checks the password against the stored hash. It then issues a random hex token and records it in
 * m_sessions with its expiry and in m_sessionOrder for eviction. allowed and logout find the token
 * through tokenOf, in a bearer header or the session cookie. Expiry runs on a monotonic timer
 * started in the constructor, so wall-clock changes do not affect it.
 */
#include "web/web_auth.h"

#include "web/password.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <sodium.h>

namespace web {

namespace {

constexpr std::size_t kTokenBytes = 32;
constexpr qint64 kMinuteMs = 60 * 1000;

QByteArray newToken() {
    unsigned char bytes[kTokenBytes];
    randombytes_buf(bytes, sizeof bytes);
    // 32 random bytes become 64 hex characters, the only token length allowed accepts.
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex();
}

} // namespace

WebAuth::WebAuth(QString passwordHash, bool secureCookie) : m_hash(std::move(passwordHash)), m_secure(secureCookie) {
    // libsodium is started here so that randombytes_buf in newToken runs on an initialised
    // library.
    [[maybe_unused]] const int ready = sodium_init(); // also checked where a hash is made or read
    m_clock.start();
}

HttpResponse WebAuth::unauthorized() {
    HttpResponse response = HttpResponse::error(401, QStringLiteral("log in first (POST /api/login)"));
    response.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"zarvex\"");
    return response;
}

std::optional<QByteArray> WebAuth::tokenOf(const HttpRequest& request) const {
    const QByteArray authorization = request.header("authorization");
    // The bearer header takes precedence over the cookie; its scheme is matched case-insensitively
    // and must be followed by at least one byte.
    if (authorization.size() > 7 && authorization.left(7).compare("bearer ", Qt::CaseInsensitive) == 0) {
        return authorization.mid(7).trimmed();
    }
    const QByteArray cookies = request.header("cookie");
    for (const QByteArray& part : cookies.split(';')) {
        const QByteArray pair = part.trimmed();
        const QByteArray prefix = QByteArray(kSessionCookie) + '=';
        if (pair.startsWith(prefix)) {
            return pair.mid(prefix.size());
        }
    }
    return std::nullopt;
}

bool WebAuth::allowed(const HttpRequest& request) {
    if (!required()) {
        return true;
    }
    const std::optional<QByteArray> token = tokenOf(request);
    if (!token || token->size() != qsizetype(2 * kTokenBytes)) {
        return false;
    }
    const auto found = m_sessions.constFind(*token);
    if (found == m_sessions.constEnd()) {
        return false;
    }
    // Expired sessions are removed only when their token is next presented; their entry in
    // m_sessionOrder stays until login compacts it.
    if (found.value() <= nowMs()) {
        m_sessions.remove(*token);
        return false;
    }
    return true;
}

std::optional<qint64> WebAuth::takeAttempt(const QHostAddress& peer) {
    const qint64 now = nowMs();
    // Sliding one-minute window over all addresses: timestamps 60 s old or older fall out.
    while (!m_recentAttempts.empty() && m_recentAttempts.front() <= now - kMinuteMs) {
        m_recentAttempts.pop_front();
    }
    if (int(m_recentAttempts.size()) >= kGlobalPerMinute) {
        // Whole seconds until the oldest attempt leaves the window, plus one: oldest at now -
        // 59500 ms gives 500 / 1000 + 1 = 1 s.
        return (m_recentAttempts.front() + kMinuteMs - now) / 1000 + 1;
    }
    const QString key = peer.toString();
    if (!m_buckets.contains(key) && m_buckets.size() >= kMaxTrackedAddresses) {
        // Full buckets tell nothing: drop them to make room; if none is full, the global window
        // still holds.
        for (auto it = m_buckets.begin(); it != m_buckets.end();) {
            // A bucket that would have refilled to kBurst by now behaves exactly like a new one,
            // so removing it changes no limit.
            const double refilled = it->tokens + double(now - it->lastMs) / (1000.0 * kRefillSeconds);
            it = refilled >= kBurst ? m_buckets.erase(it) : std::next(it);
        }
        if (m_buckets.size() >= kMaxTrackedAddresses) {
            // Every tracked address still has attempts spent, so the new one is told to wait one
            // refill period.
            return kRefillSeconds;
        }
    }
    auto it = m_buckets.find(key);
    if (it == m_buckets.end()) {
        it = m_buckets.insert(key, Bucket{double(kBurst), now});
    }
    Bucket& bucket = *it;
    // Refill is one attempt per kRefillSeconds, capped at kBurst: 0.25 tokens and 6 s later give
    // 0.75.
    bucket.tokens = std::min<double>(kBurst, bucket.tokens + double(now - bucket.lastMs) / (1000.0 * kRefillSeconds));
    bucket.lastMs = now;
    if (bucket.tokens < 1.0) {
        // The time to reach one full token, plus a second: (1 - 0.75) * 12 = 3, so 4 s.
        return qint64((1.0 - bucket.tokens) * kRefillSeconds) + 1;
    }
    // Only an accepted attempt is spent and enters the global window; a refused one costs neither.
    bucket.tokens -= 1.0;
    m_recentAttempts.push_back(now);
    return std::nullopt;
}

HttpResponse WebAuth::login(const HttpRequest& request) {
    if (!required()) {
        return HttpResponse::json(200, R"({"token":null,"required":false})");
    }
    // The limit comes before parsing and hashing, so malformed bodies count as attempts, and
    // argon2id checks cannot run faster than the limits allow.
    if (const std::optional<qint64> wait = takeAttempt(request.peer)) {
        HttpResponse response = HttpResponse::error(429, QStringLiteral("too many login attempts; try again later"));
        response.headers.emplace_back("Retry-After", QByteArray::number(*wait));
        return response;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value(QStringLiteral("password")).isString()) {
        return HttpResponse::error(400, QStringLiteral("the body must be {\"password\":\"...\"}"));
    }
    if (!verifyPassword(document.object().value(QStringLiteral("password")).toString(), m_hash)) {
        return HttpResponse::error(401, QStringLiteral("wrong password"));
    }
    const QByteArray token = newToken();
    const qint64 expiry = nowMs() + kSessionSeconds * 1000;
    // The oldest tokens are dropped until there is room; entries already ended by logout or expiry
    // are popped on the way without freeing space.
    while (int(m_sessions.size()) >= kMaxSessions && !m_sessionOrder.empty()) {
        m_sessions.remove(m_sessionOrder.front());
        m_sessionOrder.pop_front();
    }
    m_sessions.insert(token, expiry);
    m_sessionOrder.push_back(token);
    // Compaction runs only when the order holds more than twice kMaxSessions entries, which keeps
    // the linear erase_if rare.
    if (m_sessionOrder.size() > 2 * std::size_t(kMaxSessions)) {
        // Sessions ended by a logout or their age leave their place in the order behind.
        std::erase_if(m_sessionOrder, [this](const QByteArray& old) { return !m_sessions.contains(old); });
    }
    HttpResponse response = HttpResponse::json(
        200, "{\"token\":\"" + token + "\",\"expires_in\":" + QByteArray::number(kSessionSeconds) + '}');
    QByteArray cookie = QByteArray(kSessionCookie) + '=' + token +
                        "; Path=/; Max-Age=" + QByteArray::number(kSessionSeconds) + "; HttpOnly; SameSite=Strict";
    if (m_secure) {
        cookie += "; Secure";
    }
    response.headers.emplace_back("Set-Cookie", cookie);
    return response;
}

HttpResponse WebAuth::logout(const HttpRequest& request) {
    // Any presented token is removed without a check that it is valid, and the cookie is cleared
    // in every case.
    if (const std::optional<QByteArray> token = tokenOf(request)) {
        m_sessions.remove(*token);
    }
    HttpResponse response = HttpResponse::json(200, R"({"ok":true})");
    response.headers.emplace_back("Set-Cookie", QByteArray(kSessionCookie) +
                                                    "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict" +
                                                    (m_secure ? "; Secure" : ""));
    return response;
}

} // namespace web
