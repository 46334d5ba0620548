#pragma once
// How the credits views write amounts, sizes and caps, and how they read a cap
// the user typed. Pure functions: no state, nothing fails, any thread.

#include "NimbCreditsAccountStore.h"
#include "NimbLanguage.h"

#include <QString>

#include <optional>

// A typed cap: valid with a value, valid without one (no cap), or not valid.
struct NimbLimitInput
{
    bool valid = false;
    std::optional<double> value;
    friend bool operator==(const NimbLimitInput &, const NimbLimitInput &) = default;
};

namespace NimbCreditsUIFormatter {

// An amount of credits in the language's number format (its grouping and
// decimal mark). Non-finite and negative amounts count as 0. From 100 up no
// fraction digits; below 100, an amount within 0.005 of a whole number shows at
// most one, any other at least one and at most two. Ties round to even.
QString formatCredits(double amount, NimbLanguage language);

// The unit word after an amount: "cr" / "kr".
QString unitWord(NimbLanguage language);

// formatCredits, a space and the unit word ("12.5 cr").
QString creditsWithUnit(double amount, NimbLanguage language);

// The colour of the account's health in every view: "textMuted" when
// disconnected, "success", "warning", "danger".
QString healthTone(NimbCreditsHealthStatus status);

// A micros amount in dollars, "$%.2f" with a full stop in every language;
// negative counts as 0.
QString dollarsText(qint64 micros);

// Empty for 0 or less; "%.1f GB" of bytes / 2^30 from one GiB up, else
// "%.0f MB" of bytes / 2^20. The same in every language.
QString formatBytes(qint64 bytes);

// Reads a typed cap in the language's number format. Blank text is valid with
// no value (no cap); spaces are dropped. A full stop and a comma are read as the
// language's decimal mark or group separator:
//  - text with both marks: the last one is the decimal mark, the other groups
//    thousands (in groups of three) and must be the language's group
//    separator;
//  - a mark used more than once groups thousands, so it must be the
//    language's group separator ("1,000,000" in English, "1.000.000" in
//    Turkish): the language's decimal mark twice is not valid;
//  - one mark, once: the language's decimal mark is a decimal mark; the
//    language's group separator groups thousands when the groups are right
//    ("1,000" in English, "1.000" in Turkish), else it is a decimal mark
//    ("12,5" in English). A single decimal mark followed by exactly three digits
//    after one to three leading digits ("1.000" in English, "1,000" in Turkish)
//    reads two ways and is not valid.
// An optional exponent ("5e2") follows. A negative, infinite or not-a-number
// value is not valid; 0 is valid with no value.
NimbLimitInput parseLimitInput(const QString &text, NimbLanguage language);

// The text of a cap field: empty for none, 0 or less and non-finite values;
// the whole number in plain digits when within 0.005 of one; else "%.2f".
QString editableNumberText(std::optional<double> value);

} // namespace NimbCreditsUIFormatter
