/*
 * Builds the statement a release is signed over and checks an Ed25519 signature on it with
 * OpenSSL. verifyRelease() joins the steps: decodeSignature() yields 64 bytes, signedStatement()
 * rebuilds the text, and verify() checks one against the other. A malformed key or signature ends
 * in false.
 */
#include "NimbTVUpdateSignature.h"

#include "NimbDefaults.h"

#include <openssl/evp.h>

#include <memory>

namespace NimbTVUpdateSignature {

const char *const builtInPublicKeyBase64 = "pQx7+MyjnO8xSpJoZLnSxjvbnopm+Zpa2jN8MfUiKng=";

QString configuredPublicKeyBase64()
{
    // A blank setting counts as unset. A malformed one is not replaced by the built-in key and
    // makes verify() return false.
    const QString stored = NimbDefaults::standard()->value(QString::fromLatin1(settingsKey)).toString().trimmed();
    return stored.isEmpty() ? QString::fromLatin1(builtInPublicKeyBase64) : stored;
}

QByteArray signedStatement(const QString &version, const QByteArray &sha256Hex)
{
    return QByteArrayLiteral("NimbTV-AppImage\n") + version.toUtf8() + '\n' + sha256Hex.toLower() + '\n';
}

std::optional<QByteArray> decodeSignature(const QByteArray &fileContent)
{
    // Cannot be confused with base64 text, since 64 signature bytes encode to 88 characters.
    if (fileContent.size() == 64)
        return fileContent;
    const auto decoded = QByteArray::fromBase64Encoding(fileContent.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && decoded.decoded.size() == 64)
        return decoded.decoded;
    return std::nullopt;
}

bool verify(const QByteArray &message, const QByteArray &signature, const QString &publicKeyBase64)
{
    const auto key = QByteArray::fromBase64Encoding(publicKeyBase64.trimmed().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!key || key.decoded.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(key.decoded.constData()), 32),
        &EVP_PKEY_free);
    if (!pkey)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument is null because Ed25519 does its own hashing.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // Failure can be 0 or a negative value, so the result is compared with 1 and not used as a
    // bool.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(message.constData()),
                            size_t(message.size()))
        == 1;
}

bool verifyRelease(const QString &version, const QByteArray &sha256Hex, const QByteArray &signatureFileContent,
                   const QString &publicKeyBase64)
{
    const auto signature = decodeSignature(signatureFileContent);
    return signature && verify(signedStatement(version, sha256Hex), *signature, publicKeyBase64);
}

} // namespace NimbTVUpdateSignature
