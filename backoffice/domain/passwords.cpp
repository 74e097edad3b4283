/*
 * Hashes passwords with PBKDF2-HMAC-SHA256 into the text form "scheme$iterations$salt$key", checks
 * them, and makes random URL-safe secrets with their hex SHA-256 digests. hash draws a 16-byte
 * salt and derives a 32-byte key. verify parses the four parts, refuses any malformed one,
 * recomputes with the stored salt and iteration count, and compares in constant time.
 */
#include "domain/passwords.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

#include <array>
#include <cstring>

namespace {

constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr int kSecretBytes = 32;
const QString kScheme = QStringLiteral("pbkdf2-sha256");

// Draws 64 bytes as sixteen 32-bit words from the system generator and keeps the first count of
// them, so count must be at most 64.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    std::array<quint32, 16> words{};
    Q_ASSERT(count <= static_cast<int>(words.size() * sizeof(quint32)));
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    std::memcpy(bytes.data(), words.data(), static_cast<size_t>(count));
    return bytes;
}

// Every byte difference is ORed together, so the loop runs over the full length wherever a
// mismatch lies.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

} // namespace

// PBKDF2-HMAC-SHA256 (RFC 8018) on two reused hash objects: QPasswordDigestor
// allocates on every round, which makes the many rounds several times slower.
QByteArray Passwords::pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations)
{
    constexpr qsizetype kBlock = 64;
    constexpr qsizetype kDigest = 32;
    QByteArray key = password;
    // An HMAC key longer than the 64-byte block is hashed first, then zero-padded to the block.
    if (key.size() > kBlock)
        key = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    key.resize(kBlock, '\0');
    QByteArray innerPad(kBlock, Qt::Uninitialized);
    QByteArray outerPad(kBlock, Qt::Uninitialized);
    for (qsizetype i = 0; i < kBlock; ++i) {
        innerPad[i] = static_cast<char>(key.at(i) ^ 0x36);
        outerPad[i] = static_cast<char>(key.at(i) ^ 0x5c);
    }
    QCryptographicHash inner(QCryptographicHash::Sha256);
    QCryptographicHash outer(QCryptographicHash::Sha256);
    std::array<char, kDigest> round{};
    const auto hmac = [&](QByteArrayView message) {
        inner.reset();
        inner.addData(innerPad);
        inner.addData(message);
        outer.reset();
        outer.addData(outerPad);
        outer.addData(inner.resultView());
        std::memcpy(round.data(), outer.resultView().data(), kDigest);
    };

    // The stored key is one 32-byte block, so one block is derived.
    static_assert(kKeyBytes <= kDigest);
    // The big-endian block index 1 follows the salt, as PBKDF2's first block requires.
    const QByteArray firstMessage = salt + QByteArray("\0\0\0\1", 4);
    hmac(firstMessage);
    std::array<char, kDigest> result = round;
    // Each round is the HMAC of the previous one, XORed into the result; with iterations 1 the
    // result is the first HMAC alone.
    for (int i = 1; i < iterations; ++i) {
        hmac(QByteArrayView(round.data(), kDigest));
        for (qsizetype j = 0; j < kDigest; ++j)
            result[j] = static_cast<char>(result[j] ^ round[j]);
    }
    return QByteArray(result.data(), kKeyBytes);
}

QString Passwords::hash(const QString &password, int iterations)
{
    const QByteArray salt = randomBytes(kSaltBytes);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kScheme, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
             QString::fromLatin1(pbkdf2Sha256(password.toUtf8(), salt, iterations).toBase64()));
}

bool Passwords::verify(const QString &password, const QString &encoded)
{
    const QStringList parts = encoded.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != kScheme)
        return false;
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    // A zero, negative or non-numeric count is refused rather than derived.
    if (!ok || iterations <= 0)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts.at(3).toLatin1());
    // An empty salt or a key that is not 32 bytes fails before any hashing.
    if (salt.isEmpty() || expected.size() != kKeyBytes)
        return false;
    return constantTimeEquals(pbkdf2Sha256(password.toUtf8(), salt, iterations), expected);
}

QByteArray randomSecret()
{
    // 32 random bytes give 43 base64url characters with no padding.
    return randomBytes(kSecretBytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString secretDigest(QByteArrayView secret)
{
    // 64 lowercase hex characters, the form tokens are looked up by.
    return QString::fromLatin1(QCryptographicHash::hash(secret, QCryptographicHash::Sha256).toHex());
}
