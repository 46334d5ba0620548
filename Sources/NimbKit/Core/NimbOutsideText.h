#pragma once
// Text that comes from outside (playlists, guides, channel packs, servers'
// answers, catalogs) made fit to keep and to show: the one cleaning rule every
// reader of such text applies, and the lengths at which such text is cut.
//
// The rule, per character:
// - tabs and line breaks (LF, VT, FF, CR, NEL, U+2028 LINE SEPARATOR,
//   U+2029 PARAGRAPH SEPARATOR) become spaces;
// - the other C0 and C1 controls and DEL are dropped;
// - the bidirectional embeddings, overrides and isolates (U+202A to U+202E,
//   U+2066 to U+2069) and the zero-width characters (U+200B to U+200D, U+2060,
//   U+FEFF) are dropped, so that a name cannot reverse or hide the text drawn
//   beside it in a list;
// - everything else is kept, bytes that were not UTF-8 included (they were read
//   as U+FFFD).
// Text the rule changes is then trimmed of white space at both ends; text it
// leaves alone comes back as it was.
//
// Lengths: no real source needs more than maxNameLength UTF-16 units for a name,
// a group, a guide id or a label, nor more than maxAddressLength for an address
// or a header value. Readers cut texts there (or leave out an address that is
// longer, since a cut address points elsewhere) and count what they cut.
//
// Threading: pure functions and constants, any thread.

#include <QString>
#include <QStringView>

#include <optional>

namespace NimbOutsideText {

inline constexpr qsizetype maxNameLength = 512;
inline constexpr qsizetype maxAddressLength = 8192;

enum class Treatment { keep, space, drop };

// What the rule does with one character.
constexpr Treatment treatmentOf(char32_t c)
{
    if (c == U'\t' || (c >= U'\n' && c <= U'\r') || c == 0x85 || c == 0x2028 || c == 0x2029)
        return Treatment::space;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return Treatment::drop;
    if (c < 0x200B)
        return Treatment::keep;
    if (c <= 0x200D || (c >= 0x202A && c <= 0x202E) || c == 0x2060 || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF)
        return Treatment::drop;
    return Treatment::keep;
}

// True when the rule changes something of `text` other than trimming.
bool needsCleaning(QStringView text);

// `text` cleaned by the rule and trimmed; text the rule leaves alone unchanged
// (and shared).
QString cleaned(const QString &text);

// Cuts `text` to at most `maxLength` UTF-16 units without splitting a surrogate
// pair, then trims the end again; true when anything was cut.
bool cut(QString &text, qsizetype maxLength);

// cleaned() then cut() to maxNameLength; `cutCount`, when given, goes up by one
// when the name had to be cut.
QString cleanedName(const QString &text, qsizetype *cutCount = nullptr);

// cleaned() and trimmed; nothing when that is longer than maxAddressLength (a
// cut address would point elsewhere; `cutCount` goes up by one) or empty.
std::optional<QString> cleanedAddress(const QString &text, qsizetype *cutCount = nullptr);

} // namespace NimbOutsideText
