// Who may use the API: a server with a password answers 401 until a login, takes the session as a
// cookie (with its flags) or a bearer token, limits login attempts, refuses the live stream
// without a session and requests a page of another site makes; the settings refuse a server
// bound beyond the loopback without a password and keep a plain password only as its hash.

#include "tests/web/web_test_support.h"
#include "web/password.h"
#include "web/web_settings.h"

#include <QSettings>
#include <sodium.h>
#include <QTemporaryDir>
#include <QtTest>

using namespace webtest;

// Each test function gets its own password-protected server from init and loses it in cleanup. So
// sessions, rate-limit buckets and live clients never carry from one function to the next. The
// password hash is made once and shared by all of them.
class WebAuthTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void requestsWithoutSessionAre401_data();
    void requestsWithoutSessionAre401();
    void loginGivesStrictHttpOnlyCookie();
    void bearerTokenWorksForScripts();
    void wrongPasswordAndBadBodies_data();
    void wrongPasswordAndBadBodies();
    void logoutEndsSession();
    void loginAttemptsAreRateLimited();
    void liveStreamNeedsSession();
    void otherSitesCannotChangeOrListen();
    void noPasswordOnLoopbackIsOpen();
    void tlsServesOnlyTlsWithSecureCookie();
    void tlsSettingsMustComeInPairs();

    void listenSettings_data();
    void listenSettings();
    void plainPasswordIsReplacedByItsHash();
    void passwordHashChecks();

private:
    // Uses plain http. Tests that call this reach the server started by init, which has no TLS.
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->port()).arg(path));
    }
    QByteArray login(QNetworkAccessManager& manager);

    QString m_hash;
    std::unique_ptr<web::WebServer> m_server;
};

void WebAuthTest::initTestCase() {
    // The station's own cost (64 MiB, about 0.1 s a check, far more under the sanitizers) would
    // let the rate limit's buckets refill while a test makes its attempts: the tests' hash is of
    // the same kind at the least cost libsodium allows.
    QVERIFY(sodium_init() >= 0);
    const QByteArray password = "correct horse";
    // crypto_pwhash_STRBYTES leaves room for the whole encoded hash with its terminating zero.
    char hash[crypto_pwhash_STRBYTES];
    // A return of zero means the hash was made. The minimum operations and memory limits keep each
    // check cheap, for the reason given above.
    QCOMPARE(crypto_pwhash_str_alg(hash, password.constData(), static_cast<unsigned long long>(password.size()),
                                   crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN, crypto_pwhash_ALG_ARGON2ID13),
             0);
    // The encoded hash is ASCII text, so Latin-1 reads it unchanged.
    m_hash = QString::fromLatin1(hash);
}

// Runs before each test function, so every test starts with a server that has never seen a login
// or a failed attempt.
void WebAuthTest::init() {
    m_server = std::make_unique<web::WebServer>();
    web::WebSettings settings = loopbackSettings();
    settings.passwordHash = m_hash;
    QString error;
    QVERIFY2(m_server->start(settings, &error), qPrintable(error));
}

void WebAuthTest::cleanup() {
    m_server.reset();
}

// Logs in with the password behind m_hash and returns the token from the body. On any status but
// 200 it returns an empty array, which callers test for. The manager's cookie jar also keeps the
// session cookie.
QByteArray WebAuthTest::login(QNetworkAccessManager& manager) {
    const Reply reply = send(manager, "POST", url(QStringLiteral("/api/login")), R"({"password":"correct horse"})");
    if (reply.status != 200) {
        return {};
    }
    return QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("token")).toString().toLatin1();
}

// Every route behind the password answers 401 without a session, whatever the method. /healthz is
// the exception and stays 200.
void WebAuthTest::requestsWithoutSessionAre401_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("status") << QByteArray("GET") << QStringLiteral("/api/status") << 401;
    QTest::newRow("messages") << QByteArray("GET") << QStringLiteral("/api/messages?q=MAYDAY") << 401;
    QTest::newRow("one message") << QByteArray("GET") << QStringLiteral("/api/messages/1") << 401;
    QTest::newRow("stats") << QByteArray("GET") << QStringLiteral("/api/stats") << 401;
    QTest::newRow("adding an alert") << QByteArray("POST") << QStringLiteral("/api/alerts") << 401;
    QTest::newRow("deleting an alert") << QByteArray("DELETE") << QStringLiteral("/api/alerts/1") << 401;
    QTest::newRow("metrics") << QByteArray("GET") << QStringLiteral("/metrics") << 401;
    QTest::newRow("health check stays open") << QByteArray("GET") << QStringLiteral("/healthz") << 200;
}

void WebAuthTest::requestsWithoutSessionAre401() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QNetworkAccessManager manager;
    // A POST carries a valid empty JSON object, so only the missing session can explain the 401.
    const Reply reply = send(manager, method, url(path), method == "POST" ? QByteArray("{}") : QByteArray());
    QCOMPARE(reply.status, status);
    if (status == 401) {
        // A 401 names Bearer in its challenge and carries an "error" member in its JSON body.
        QVERIFY(reply.header("WWW-Authenticate").startsWith("Bearer"));
        QVERIFY(reply.body.contains("\"error\""));
    }
}

void WebAuthTest::loginGivesStrictHttpOnlyCookie() {
    QNetworkAccessManager manager;
    const Reply reply = send(manager, "POST", url(QStringLiteral("/api/login")), R"({"password":"correct horse"})");
    QCOMPARE(reply.status, 200);
    const QByteArray cookie = reply.header("Set-Cookie");
    QVERIFY2(cookie.startsWith("zarvex_session="), cookie.constData());
    QVERIFY(cookie.contains("; HttpOnly"));
    QVERIFY(cookie.contains("; SameSite=Strict"));
    QVERIFY(cookie.contains("; Path=/"));
    // The request is plain http, so the cookie must not be marked Secure.
    QVERIFY(!cookie.contains("Secure")); // no TLS here
    // The answer that carries the session must not be cached.
    QCOMPARE(reply.header("Cache-Control"), QByteArray("no-store"));
    // The manager's cookie jar sends it back.
    QCOMPARE(send(manager, "GET", url(QStringLiteral("/api/status"))).status, 200);
    // /metrics accepts the same cookie.
    QCOMPARE(send(manager, "GET", url(QStringLiteral("/metrics"))).status, 200);
}

void WebAuthTest::bearerTokenWorksForScripts() {
    QNetworkAccessManager loginManager;
    const QByteArray token = login(loginManager);
    // The login token is 64 characters long.
    QCOMPARE(token.size(), 64);
    // This manager has never logged in, so only the header can carry the session.
    QNetworkAccessManager script; // no cookies
    QCOMPARE(send(script, "GET", url(QStringLiteral("/api/status")), {}, {{"Authorization", "Bearer " + token}}).status,
             200);
    QByteArray wrong = token;
    // The first character becomes 'b' if it was 'a', and 'a' otherwise. So the token always
    // differs in exactly one place and must be refused.
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    QCOMPARE(send(script, "GET", url(QStringLiteral("/api/status")), {}, {{"Authorization", "Bearer " + wrong}}).status,
             401);
    // An empty token after Bearer is refused too.
    QCOMPARE(send(script, "GET", url(QStringLiteral("/api/status")), {}, {{"Authorization", "Bearer "}}).status, 401);
    // The altered token fails in the cookie just as it does in the header.
    QCOMPARE(send(script, "GET", url(QStringLiteral("/api/status")), {}, {{"Cookie", "zarvex_session=" + wrong}}).status,
             401);
}

// Well-formed bodies with a wrong or empty password give 401. A non-text password, a body that is
// not JSON, and a JSON array give 400.
void WebAuthTest::wrongPasswordAndBadBodies_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("wrong password") << QByteArray(R"({"password":"battery staple"})") << 401;
    QTest::newRow("empty password") << QByteArray(R"({"password":""})") << 401;
    QTest::newRow("password not a text") << QByteArray(R"({"password":42})") << 400;
    QTest::newRow("not JSON") << QByteArray("password=correct horse") << 400;
    QTest::newRow("a list") << QByteArray(R"(["correct horse"])") << 400;
}

void WebAuthTest::wrongPasswordAndBadBodies() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QNetworkAccessManager manager;
    const Reply reply = send(manager, "POST", url(QStringLiteral("/api/login")), body);
    QCOMPARE(reply.status, status);
    // A failed login sets no cookie, and the next request from the same manager is still refused.
    QVERIFY(reply.header("Set-Cookie").isEmpty());
    QCOMPARE(send(manager, "GET", url(QStringLiteral("/api/status"))).status, 401);
}

void WebAuthTest::logoutEndsSession() {
    QNetworkAccessManager manager;
    const QByteArray token = login(manager);
    QVERIFY(!token.isEmpty());
    // The logout request goes with the cookie that the login left in this manager.
    const Reply out = send(manager, "POST", url(QStringLiteral("/api/logout")), "{}");
    QCOMPARE(out.status, 200);
    // Max-Age=0 tells the client to drop the cookie at once.
    QVERIFY(out.header("Set-Cookie").contains("Max-Age=0"));
    // A new manager holding only the old token shows that the session ended on the server, not
    // just in the cookie.
    QNetworkAccessManager script;
    QCOMPARE(send(script, "GET", url(QStringLiteral("/api/status")), {}, {{"Authorization", "Bearer " + token}}).status,
             401);
}

void WebAuthTest::loginAttemptsAreRateLimited() {
    QNetworkAccessManager manager;
    // The server is fresh from init, so its bucket is full. Each of the kBurst wrong guesses is
    // answered as a plain failed login.
    for (int i = 0; i < web::WebAuth::kBurst; ++i) {
        QCOMPARE(send(manager, "POST", url(QStringLiteral("/api/login")), R"({"password":"guess"})").status, 401);
    }
    const Reply limited = send(manager, "POST", url(QStringLiteral("/api/login")), R"({"password":"guess"})");
    // The next attempt is over the limit, and its answer asks the client to wait a positive number
    // of seconds.
    QCOMPARE(limited.status, 429);
    QVERIFY(limited.header("Retry-After").toInt() > 0);
    // The right password does not get through the limit either: it would tell a guesser the answer.
    QCOMPARE(send(manager, "POST", url(QStringLiteral("/api/login")), R"({"password":"correct horse"})").status, 429);
}

void WebAuthTest::liveStreamNeedsSession() {
    QWebSocket refused;
    // Without a session, the WebSocket handshake fails and no live client is counted.
    QVERIFY(!openSocket(refused, QUrl(QStringLiteral("ws://127.0.0.1:%1/api/live").arg(m_server->port()))));
    QCOMPARE(m_server->live().clientCount(), 0);
    // A handshake written by hand shows that the refusal is an HTTP 401 answer, not just a closed
    // connection.
    const QByteArray answer = exchange(m_server->port(),
                                       "GET /api/live HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                       "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                       "Sec-WebSocket-Version: 13\r\n\r\n",
                                       500);
    QCOMPARE(statusOf(answer), 401);

    QNetworkAccessManager manager;
    const QByteArray token = login(manager);
    QWebSocket allowed;
    // The same kind of handshake succeeds when it carries a bearer token from a login.
    QVERIFY(openSocket(allowed, QUrl(QStringLiteral("ws://127.0.0.1:%1/api/live").arg(m_server->port())),
                       {{"Authorization", "Bearer " + token}}));
    // QTRY_COMPARE keeps the event loop running and retries until the server counts the client or
    // the macro's timeout passes.
    QTRY_COMPARE(m_server->live().clientCount(), 1);
}

void WebAuthTest::otherSitesCannotChangeOrListen() {
    QNetworkAccessManager manager;
    const QByteArray token = login(manager);
    // A foreign Origin header, as a page of another site would send it.
    const QList<QPair<QByteArray, QByteArray>> foreign{{"Origin", "http://evil.example"}};
    // The manager holds a valid session cookie, yet a changing request from another origin is
    // refused with a 403.
    QCOMPARE(send(manager, "POST", url(QStringLiteral("/api/alerts")), R"({"field":"text","value":"X"})", foreign).status,
             403);
    QWebSocket socket;
    // A valid token does not open the live stream from another origin either.
    QVERIFY(!openSocket(socket, QUrl(QStringLiteral("ws://127.0.0.1:%1/api/live").arg(m_server->port())),
                        {{"Authorization", "Bearer " + token}, {"Origin", "http://evil.example"}}));
    // The station's own pages are of the same origin.
    const QByteArray own = "http://127.0.0.1:" + QByteArray::number(m_server->port());
    QWebSocket same;
    // An Origin with the same scheme, address and port as the server is accepted.
    QVERIFY(openSocket(same, QUrl(QStringLiteral("ws://127.0.0.1:%1/api/live").arg(m_server->port())),
                       {{"Authorization", "Bearer " + token}, {"Origin", own}}));
}

void WebAuthTest::noPasswordOnLoopbackIsOpen() {
    // A second server, separate from the one init made, started with no password.
    web::WebServer open;
    QString error;
    QVERIFY2(open.start(loopbackSettings(), &error), qPrintable(error));
    QNetworkAccessManager manager;
    QCOMPARE(send(manager, "GET", QUrl(QStringLiteral("http://127.0.0.1:%1/api/status").arg(open.port()))).status, 200);
    // With no password set, login succeeds on an empty body and its answer says that no password
    // is required.
    const Reply login = send(manager, "POST", QUrl(QStringLiteral("http://127.0.0.1:%1/api/login").arg(open.port())), "{}");
    QCOMPARE(login.status, 200);
    QVERIFY(login.body.contains("\"required\":false"));
}

void WebAuthTest::tlsServesOnlyTlsWithSecureCookie() {
    web::WebServer server;
    web::WebSettings settings = loopbackSettings();
    settings.passwordHash = m_hash;
    // The certificate and key from the test data are a matching pair, so the server starts with
    // TLS.
    settings.certificateFile = QStringLiteral(ZARVEX_TEST_DATA "/test_certificate.pem");
    settings.keyFile = QStringLiteral(ZARVEX_TEST_DATA "/test_key.pem");
    QString error;
    QVERIFY2(server.start(settings, &error), qPrintable(error));
    // With a certificate, the server's own URL is https.
    QVERIFY(server.url().startsWith(QStringLiteral("https://127.0.0.1:")));
    QNetworkAccessManager manager;
    // The test's certificate is its own: trust it for this run only.
    connect(&manager, &QNetworkAccessManager::sslErrors, this,
            [](QNetworkReply* reply, const QList<QSslError>&) { reply->ignoreSslErrors(); });
    const QUrl base(QStringLiteral("https://127.0.0.1:%1").arg(server.port()));
    QCOMPARE(send(manager, "GET", base.resolved(QUrl(QStringLiteral("/healthz")))).status, 200);
    const Reply login = send(manager, "POST", base.resolved(QUrl(QStringLiteral("/api/login"))),
                             R"({"password":"correct horse"})");
    QCOMPARE(login.status, 200);
    // Over TLS, the session cookie must carry Secure.
    QVERIFY(login.header("Set-Cookie").contains("; Secure"));
    // The cookie set over TLS is sent back and accepted.
    QCOMPARE(send(manager, "GET", base.resolved(QUrl(QStringLiteral("/api/status")))).status, 200);
    // Plain HTTP on the TLS port gets no answer.
    const QByteArray answer = exchange(server.port(), "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", 500);
    QCOMPARE(statusOf(answer), 0);
}

void WebAuthTest::tlsSettingsMustComeInPairs() {
    QTemporaryDir dir;
    // Only the certificate setting is written at first; the key is left out.
    QSettings file(dir.filePath(QStringLiteral("Zarvex.ini")), QSettings::IniFormat);
    file.setValue(QLatin1String(web::kCertificateSetting), QStringLiteral(ZARVEX_TEST_DATA "/test_certificate.pem"));
    web::WebSettings settings = web::readWebSettings(file);
    // Half a pair turns the server off, and the first error says the two go together.
    QVERIFY(!settings.enabled);
    QVERIFY(settings.errors.value(0).contains(QStringLiteral("go together")));
    // Both settings are present now, but the key's path names a missing file, and the error says
    // so.
    file.setValue(QLatin1String(web::kKeySetting), dir.filePath(QStringLiteral("missing.pem")));
    settings = web::readWebSettings(file);
    QVERIFY(settings.errors.value(0).contains(QStringLiteral("no such file")));
    // A key file that holds no key: the server does not start, and says why.
    file.setValue(QLatin1String(web::kKeySetting), QStringLiteral(ZARVEX_TEST_DATA "/test_certificate.pem"));
    settings = web::readWebSettings(file);
    // Both files exist, so reading the settings reports no error. The wrong key shows only when
    // start tries to use it, with the message checked below.
    QVERIFY(settings.errors.isEmpty());
    settings.port = 0;
    web::WebServer server;
    QString error;
    QVERIFY(!server.start(settings, &error));
    QVERIFY2(error.contains(QStringLiteral("no unencrypted PEM key")), qPrintable(error));
}

// Each row holds the listen value (an invalid QVariant means the key is not written at all) and
// whether a password is set. Then come the expected enabled state, address, port and error text.
void WebAuthTest::listenSettings_data() {
    QTest::addColumn<QVariant>("listen");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("error");
    const QVariant none;
    // With no listen key, the server is on at the loopback, port 8480. An empty value turns it off
    // without an error.
    QTest::newRow("default: loopback 8480") << none << QString() << true << "127.0.0.1" << 8480 << QString();
    QTest::newRow("empty turns it off") << QVariant(QString()) << QString() << false << "127.0.0.1" << 8480 << QString();
    QTest::newRow("IPv6 loopback") << QVariant(QStringLiteral("[::1]:9000")) << QString() << true << "::1" << 9000
                                   << QString();
    QTest::newRow("localhost") << QVariant(QStringLiteral("localhost:0")) << QString() << true << "127.0.0.1" << 0
                               << QString();
    // Listening on every interface needs a password. Without one, the server is off with exactly
    // this message; with one, the same value is accepted.
    QTest::newRow("every interface without password refused")
        << QVariant(QStringLiteral("0.0.0.0:8480")) << QString() << false << "0.0.0.0" << 8480
        << QStringLiteral("WebListen \"0.0.0.0:8480\" is not a loopback address and WebPassword is not set");
    QTest::newRow("every interface with password") << QVariant(QStringLiteral("0.0.0.0:8480")) << QStringLiteral("hash")
                                                   << true << "0.0.0.0" << 8480 << QString();
    // In rows that turn the server off, the expected address and port are never compared, because
    // listenSettings checks them only when enabled.
    QTest::newRow("no port") << QVariant(QStringLiteral("127.0.0.1")) << QString() << false << "127.0.0.1" << 8480
                             << QStringLiteral("no port");
    QTest::newRow("port out of range") << QVariant(QStringLiteral("127.0.0.1:70000")) << QString() << false
                                       << "127.0.0.1" << 8480 << QStringLiteral("from 0 to 65535");
    QTest::newRow("a host name") << QVariant(QStringLiteral("example.org:80")) << QString() << false << "127.0.0.1"
                                 << 8480 << QStringLiteral("not an IP address");
    // An IPv6 address without brackets is refused with a message naming the brackets. A list of
    // values is refused as not a single value.
    QTest::newRow("IPv6 without brackets") << QVariant(QStringLiteral("::1:8480")) << QString() << false
                                           << "127.0.0.1" << 8480 << QStringLiteral("brackets");
    QTest::newRow("a list") << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")}) << QString() << false
                            << "127.0.0.1" << 8480 << QStringLiteral("not a single value");
}

void WebAuthTest::listenSettings() {
    QFETCH(QVariant, listen);
    QFETCH(QString, password);
    QFETCH(bool, enabled);
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QSettings file(dir.filePath(QStringLiteral("Zarvex.ini")), QSettings::IniFormat);
    // An invalid QVariant leaves the key out of the file, unlike an empty string, which is
    // written.
    if (listen.isValid()) {
        file.setValue(QLatin1String(web::kListenSetting), listen);
    }
    if (!password.isEmpty()) {
        // The row's password text only says whether a password is set. The stored value is always
        // m_hash.
        file.setValue(QLatin1String(web::kPasswordSetting), m_hash);
    }
    const web::WebSettings settings = web::readWebSettings(file);
    QCOMPARE(settings.enabled, enabled);
    if (enabled) {
        // Compared as QHostAddress, so "::1" matches the parsed IPv6 loopback.
        QCOMPARE(settings.address, QHostAddress(address));
        QCOMPARE(int(settings.port), port);
    }
    if (error.isEmpty()) {
        QVERIFY2(settings.errors.isEmpty(), qPrintable(settings.errors.join(u'\n')));
    } else {
        // Each bad row gives exactly one error, which contains the row's text and ends by saying
        // the server is off.
        QCOMPARE(settings.errors.size(), 1);
        QVERIFY2(settings.errors.front().contains(error), qPrintable(settings.errors.front()));
        QVERIFY(settings.errors.front().endsWith(QStringLiteral("the web server is off")));
    }
}

// A plain password in the settings file is read as a usable hash, and the file is rewritten so
// that it holds only the hash.
void WebAuthTest::plainPasswordIsReplacedByItsHash() {
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("Zarvex.ini"));
    {
        // The QSettings lives in this block so that it is destroyed, writing its changes out,
        // before the file is read raw below.
        QSettings file(fileName, QSettings::IniFormat);
        file.setValue(QLatin1String(web::kPasswordSetting), QStringLiteral("plain words"));
        const web::WebSettings settings = web::readWebSettings(file);
        QVERIFY(settings.errors.isEmpty());
        // The hash from the settings checks against the plain text that was written.
        QVERIFY(web::verifyPassword(QStringLiteral("plain words"), settings.passwordHash));
        QCOMPARE(settings.notes.size(), 1);
        // The single note about the change does not repeat the password.
        QVERIFY(!settings.notes.front().contains(QStringLiteral("plain words")));
    }
    QFile raw(fileName);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray stored = raw.readAll();
    QVERIFY(!stored.contains("plain words"));
    // The file now holds an argon2id hash in place of the plain text.
    QVERIFY(stored.contains("$argon2id$"));
}

void WebAuthTest::passwordHashChecks() {
    // hashPassword uses the station's own cost, which the prefix shows: m=65536 KiB, t=2 passes,
    // p=1 lane.
    const std::optional<QString> stationHash = web::hashPassword(QStringLiteral("correct horse"));
    QVERIFY(stationHash);
    QVERIFY(stationHash->startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$")));
    QVERIFY(web::verifyPassword(QStringLiteral("correct horse"), *stationHash));
    // The cheap test hash from initTestCase is accepted as well. So verification reads the cost
    // from each hash rather than assuming the station's.
    QVERIFY(web::isUsableHash(m_hash));
    QVERIFY(web::verifyPassword(QStringLiteral("correct horse"), m_hash));
    // Changing the case of one letter fails the check.
    QVERIFY(!web::verifyPassword(QStringLiteral("correct horsE"), m_hash));
    // A hash whose cost a settings file could set to many gigabytes is refused before any check.
    QString costly = m_hash;
    // Only the m= field changes, to 4194304000 KiB. The rest of the string stays well formed, so
    // the cost alone makes it unusable.
    costly.replace(QRegularExpression(QStringLiteral("m=[0-9]+")), QStringLiteral("m=4194304000"));
    QVERIFY(!web::isUsableHash(costly));
    // verifyPassword gives false for that hash as well.
    QVERIFY(!web::verifyPassword(QStringLiteral("correct horse"), costly));
    // A string with the right prefix but no valid fields is not usable.
    QVERIFY(!web::isUsableHash(QStringLiteral("$argon2id$garbage")));
}

QTEST_MAIN(WebAuthTest)
#include "tst_web_auth.moc"
