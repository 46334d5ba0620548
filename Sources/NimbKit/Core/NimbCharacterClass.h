#pragma once
// Character classes shared by the text keys of the suite (names matched,
// identities resolved, file names made safe).
//
// Threading: pure functions, any thread.

namespace NimbCharacterClass {

// Letters, combining marks and digits of every script: the Unicode general
// categories L, M and N, judged per code point.
bool isAlphanumeric(char32_t codePoint);

} // namespace NimbCharacterClass
