/*
 * Hashes and checks the web password in libsodium's argon2id string format. Both hashPassword and
 * verifyPassword start libsodium once through sodiumReady and refuse passwords over 4096 UTF-8
 * bytes. verifyPassword also runs isUsableHash first, so a stored hash is only checked when its
 * cost is within the limits below.
 */
#include "web/password.h"

#include <QRegularExpression>
#include <sodium.h>

namespace web {

namespace {

constexpr qulonglong kMaxMemoryKiB = 1024ULL * 1024ULL; // 1 GiB
constexpr qulonglong kMaxPasses = 16;
constexpr int kMaxPasswordBytes = 4096;

bool sodiumReady() {
    // A function-local static runs sodium_init once, even when several threads call it; a failed
    // start is remembered, and every later call gets false.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

std::optional<QString> hashPassword(const QString& password) {
    const QByteArray utf8 = password.toUtf8();
    if (!sodiumReady() || utf8.size() > kMaxPasswordBytes) {
        return std::nullopt;
    }
    // Sized for the longest string libsodium writes, terminating NUL included; fromLatin1 below
    // stops at that NUL.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return std::nullopt;
    }
    return QString::fromLatin1(out);
}

bool isUsableHash(const QString& text, QString* why) {
    static const QRegularExpression form(
        QStringLiteral("^\\$argon2id\\$v=19\\$m=([0-9]{1,10}),t=([0-9]{1,10}),p=([0-9]{1,3})\\$[A-Za-z0-9+/]+\\$[A-Za-z0-9+/]+$"));
    const QRegularExpressionMatch match = form.match(text);
    // Besides matching the form, the text must be shorter than crypto_pwhash_STRBYTES characters.
    if (!match.hasMatch() || text.size() >= int(crypto_pwhash_STRBYTES)) {
        if (why != nullptr) {
            *why = QStringLiteral("not an argon2id hash");
        }
        return false;
    }
    // m is in KiB, so 1024 * 1024 KiB is the 1 GiB limit; "m=65536,t=2,p=1" passes, while t=0 or
    // t=17 is refused.
    if (match.captured(1).toULongLong() > kMaxMemoryKiB || match.captured(2).toULongLong() > kMaxPasses ||
        match.captured(2).toULongLong() == 0) {
        if (why != nullptr) {
            *why = QStringLiteral("an argon2id hash whose cost is beyond 1 GiB or 16 passes");
        }
        return false;
    }
    return true;
}

bool verifyPassword(const QString& password, const QString& hash) {
    const QByteArray utf8 = password.toUtf8();
    const QByteArray stored = hash.toLatin1();
    if (!sodiumReady() || utf8.size() > kMaxPasswordBytes || !isUsableHash(hash)) {
        return false;
    }
    return crypto_pwhash_str_verify(stored.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

} // namespace web
