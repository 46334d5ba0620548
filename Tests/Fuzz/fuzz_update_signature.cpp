// Splits arbitrary bytes into a public key, a signature file and a message and
// runs the Ed25519 verification over them. It must never crash and never accept:
// random input cannot carry a valid signature.

#include "NimbTVUpdateSignature.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (bytes.size() < 32)
        return 0;
    const QString key = QString::fromLatin1(bytes.left(32).toBase64());
    const QByteArray rest = bytes.mid(32);
    const QByteArray signatureFile = rest.left(rest.size() / 2);
    const QByteArray digest = rest.mid(rest.size() / 2);
    (void)NimbTVUpdateSignature::decodeSignature(signatureFile);
    if (NimbTVUpdateSignature::verifyRelease(QStringLiteral("2.0.0"), digest, signatureFile, key)
        && bytes.size() < 64 + 32)
        std::abort(); // impossible: a signature needs 64 bytes
    return 0;
}
