#pragma once
// Small text helpers shared by the discovery services: stable identifiers for
// programmes that are not YouTube videos, the encoding of values placed in a
// query string, and the reading of a tool's network failures. Pure functions;
// any thread.

#include <QString>

namespace TVDiscoveryHelpers {

// The decimal magnitude of the FNV-1a 64-bit hash of the text's UTF-8 bytes, the
// hash read as a signed 64-bit number ("local_" + this for a file path). The same
// text gives the same digits in every run and on every machine, so identifiers
// built from it (watched and favourite lists keep them) survive restarts.
QString stableHashDigits(const QString &text);

// The text percent-encoded for use as one value of a query string: letters,
// digits and -._~!$'()*,;:@/? stay as they are, every other byte of the UTF-8
// form becomes "%XX". "&", "=" and "+" are encoded too, so a value can never end
// itself early, add a parameter or turn into a space.
QString encodedQueryValue(const QString &text);

// Whether a tool's error output says the network could not be reached (no
// connection, name resolution, refused, reset or timed-out connections) rather
// than that the site answered with an error.
bool isNetworkFailureText(const QString &text);

} // namespace TVDiscoveryHelpers
