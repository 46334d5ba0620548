#pragma once
// Detached Ed25519 signatures of update images.
//
// A release is signed over a short statement that binds the file's SHA-256 digest
// to its version, so a validly signed file of one version cannot be passed off as
// another:  "NimbTV-AppImage\n" + version + "\n" + sha256 hex (lower case) + "\n".
// The signature file holds the 64 signature bytes, raw or in base64 text.
//
// The release public key (32 raw bytes, base64) comes from the user-defaults key
// "updateReleasePublicKey" when set, else the key built into the program.
//
// Pure functions over their inputs; any thread. Nothing throws.

#include <QByteArray>
#include <QString>

#include <optional>

namespace NimbTVUpdateSignature {

inline constexpr const char *settingsKey = "updateReleasePublicKey";
// Base64 of the 32-byte Ed25519 public key the releases are signed with.
extern const char *const builtInPublicKeyBase64;

// The configured key in base64 (setting, else built in).
QString configuredPublicKeyBase64();

// The statement a release signature covers.
QByteArray signedStatement(const QString &version, const QByteArray &sha256Hex);

// The 64 signature bytes from a signature file's content (raw or base64 text);
// nothing when it is neither.
std::optional<QByteArray> decodeSignature(const QByteArray &fileContent);

// True only for a well-formed key and a signature that verifies over message.
bool verify(const QByteArray &message, const QByteArray &signature, const QString &publicKeyBase64);

// Convenience: verifies the statement for version and digest.
bool verifyRelease(const QString &version, const QByteArray &sha256Hex, const QByteArray &signatureFileContent,
                   const QString &publicKeyBase64);

} // namespace NimbTVUpdateSignature
