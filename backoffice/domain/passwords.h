#pragma once

#include <QByteArray>
#include <QString>

// PBKDF2-HMAC-SHA256 password hashes, stored as
// "pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>".
namespace Passwords {

inline constexpr int kIterations = 100000;

QString hash(const QString &password, int iterations = kIterations);
// False for a wrong password and for anything that is not a hash of this format.
bool verify(const QString &password, const QString &encoded);
// The 32-byte PBKDF2-HMAC-SHA256 key (RFC 8018).
QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations);

} // namespace Passwords

// Random secrets for tokens: 32 bytes from the system generator, base64url.
QByteArray randomSecret();
// SHA-256 of a token, hex: what the database keeps instead of the token.
QString secretDigest(QByteArrayView secret);
