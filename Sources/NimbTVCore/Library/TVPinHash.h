#pragma once
// Profile PINs are kept only as salted PBKDF2-HMAC-SHA256 hashes, in the same
// `pinCode` field that once held the clear digits (library file, channel packs,
// sync copy). The stored text describes itself:
//
//     pbkdf2-sha256$<iterations>$<salt, base64>$<derived key, base64>
//
// with a 16-byte random salt (QRandomGenerator::system()) and a 32-byte key.
// Any stored text that is not such a hash is a legacy clear PIN; the records
// hash it on reading (TVProfile), so a clear PIN never reaches a file again.
//
// The clear PIN is never logged; nothing here keeps a copy of it.
// Threading: pure functions, any thread. The iteration setting is atomic.
// Errors: none surface. A malformed hash text is treated as a clear value.

#include <QString>

namespace TVPinHash {

// Iterations used for new hashes. 210000 by default; tests, fuzzers and
// benchmarks may lower it (not below minimumIterations).
int defaultIterations();
void setDefaultIterations(int iterations);

// Bounds accepted when reading a hash text; a count outside them makes the text
// an ordinary (clear) value, so a crafted file cannot stall verification.
inline constexpr int minimumIterations = 1000;
inline constexpr int maximumIterations = 5000000;

// A fresh hash of `pin` (any text, taken as UTF-8) with a new random salt.
QString hash(const QString &pin, int iterations = defaultIterations());

// True when the text is a well-formed hash text of this module.
bool isHashText(const QString &stored);

// The stored value for a PIN field: a hash text is kept as it is; any other
// non-empty text is hashed; an empty text stays empty.
QString protectedValue(const QString &storedOrClear);

// True when `candidate` is the PIN behind `stored`: a hash text is recomputed
// with its own salt and iterations; any other stored text is compared as clear
// text. Comparisons take the same time wherever the first difference is.
bool verify(const QString &stored, const QString &candidate);

} // namespace TVPinHash
