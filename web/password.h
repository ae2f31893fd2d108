#pragma once
// The web password, kept only as a salted slow hash: libsodium's argon2id (crypto_pwhash_str),
// with its "interactive" cost (64 MiB, 2 passes: about 0.1 s a check on this class of machine).

#include <QString>
#include <optional>

namespace web {

// The hash of a password, in the "$argon2id$v=19$m=...,t=...,p=...$salt$hash" form; nullopt when
// libsodium cannot start or the memory is not there.
std::optional<QString> hashPassword(const QString& password);

// Whether `text` is a hash hashPassword could have written, with a cost this machine can afford
// to check (a settings file could name a gigabyte of memory per check): at most 1 GiB and 16
// passes.
bool isUsableHash(const QString& text, QString* why = nullptr);

// Whether the password matches the hash (time independent of where they differ).
bool verifyPassword(const QString& password, const QString& hash);

} // namespace web
