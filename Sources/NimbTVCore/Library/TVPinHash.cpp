/*
 * Turns a PIN into a salted PBKDF2 text that carries its own parameters, and checks candidates
 * against such a text. One strict parser decides what counts as a hash, and both the conversion of
 * stored values and the check branch on it: text that parses is kept or derived again, other text
 * is hashed or compared directly. The only shared state is the atomic default count, read whenever
 * a caller of hash() names no count.
 */
#include "TVPinHash.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <optional>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
std::atomic<int> gIterations{210000};

QByteArray derive(const QString &pin, const QByteArray &salt, int iterations)
{
    const QByteArray secret = pin.toUtf8();
    // Left uninitialised because a successful derivation fills all 32 bytes.
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                                     reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                                     iterations, EVP_sha256(), kKeyBytes,
                                     reinterpret_cast<unsigned char *>(key.data()));
    // OpenSSL reports success as 1; an empty array stands for failure, which verify() tests for.
    if (ok != 1)
        return {};
    return key;
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // CRYPTO_memcmp takes one length for both buffers, so unequal sizes must be turned away first.
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

struct Parsed
{
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

std::optional<Parsed> parse(const QString &stored)
{
    if (!stored.startsWith(kScheme + QLatin1Char('$')))
        return std::nullopt;
    const QStringList parts = stored.split(QLatin1Char('$'));
    // The Base64 alphabet has no '$', so a well-formed text always splits into exactly four parts.
    if (parts.size() != 4)
        return std::nullopt;
    // Only plain decimal digits: no sign, no blanks, no leading "+".
    const QString &count = parts.at(1);
    // Nine digits reach at most 999999999, which fits an int, so toInt() below cannot overflow.
    if (count.isEmpty() || count.size() > 9)
        return std::nullopt;
    for (const QChar c : count) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int iterations = count.toInt();
    if (iterations < TVPinHash::minimumIterations || iterations > TVPinHash::maximumIterations)
        return std::nullopt;
    const auto options = QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors;
    const auto salt = QByteArray::fromBase64Encoding(parts.at(2).toLatin1(), options);
    const auto key = QByteArray::fromBase64Encoding(parts.at(3).toLatin1(), options);
    // New salts have 16 bytes, but 8 or more are accepted; the key must match the length derive()
    // produces.
    if (!salt || !key || salt.decoded.size() < 8 || key.decoded.size() != kKeyBytes)
        return std::nullopt;
    // Base64 text must be exactly the canonical form (no stray characters).
    if (salt.decoded.toBase64() != parts.at(2).toLatin1() || key.decoded.toBase64() != parts.at(3).toLatin1())
        return std::nullopt;
    return Parsed{iterations, salt.decoded, key.decoded};
}

} // namespace

namespace TVPinHash {

int defaultIterations()
{
    return gIterations.load(std::memory_order_relaxed);
}

void setDefaultIterations(int iterations)
{
    gIterations.store(std::clamp(iterations, minimumIterations, maximumIterations), std::memory_order_relaxed);
}

QString hash(const QString &pin, int iterations)
{
    iterations = std::clamp(iterations, minimumIterations, maximumIterations);
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // Fills the salt as four 32-bit words (16 / 4), so kSaltBytes has to stay a multiple of 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltBytes / 4);
    const QByteArray key = derive(pin, salt, iterations);
    return kScheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$')
        + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool isHashText(const QString &stored)
{
    return parse(stored).has_value();
}

QString protectedValue(const QString &storedOrClear)
{
    // Keeping hash texts makes this idempotent: a value can pass through on every load and save
    // without being hashed twice.
    if (storedOrClear.isEmpty() || isHashText(storedOrClear))
        return storedOrClear;
    return hash(storedOrClear);
}

bool verify(const QString &stored, const QString &candidate)
{
    if (const auto parsed = parse(stored)) {
        // The count comes from the stored text, so changing the default leaves existing hashes
        // verifiable.
        const QByteArray key = derive(candidate, parsed->salt, parsed->iterations);
        return !key.isEmpty() && sameBytes(key, parsed->key);
    }
    return sameBytes(stored.toUtf8(), candidate.toUtf8());
}

} // namespace TVPinHash
