#pragma once
// The ad shield's request matcher: the block rules of a content rule list
// compiled once into a set of host suffixes (looked up label by label) and one
// regular expression for the remaining url-filter rules. shared() compiles
// TVWebBroadcastAdShield::contentRuleListJSON() itself, so the rule list and
// the matcher cannot drift apart; css-display-none rules are not request rules
// and are skipped (the style sheet reaches pages through the cleaner script).
//
// Matching follows the content-blocker format: a block rule's url-filter is
// tested, case-insensitively, against the request address in its canonical
// string form (requestString). Only http and https addresses are ever blocked.
//
// Threading: a compiled matcher is immutable; blocks() may run on any thread at
// the same time (the web engine calls it from its IO thread). shared() is
// created once, thread-safely, on first use.

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

class TVWebAdShieldMatcher
{
public:
    // Compiles the block rules of a rule list (JSON text). Rules that are not
    // block rules, or whose url-filter uses anything beyond the format's
    // dialect, are left out (and logged).
    explicit TVWebAdShieldMatcher(const QString &ruleListJSON);

    // The matcher of the shield's own rule list, one per process.
    static const TVWebAdShieldMatcher &shared();

    // True for an http/https address that a block rule matches.
    bool blocks(const QUrl &url) const;

    // The address as rules see it: lower-case scheme and host, no user info,
    // the scheme's default port dropped, an empty path written as "/".
    static QString requestString(const QUrl &url);

    // A url-filter pattern in the content-blocker dialect as a Perl-compatible
    // expression, or nothing when it uses something the dialect lacks.
    static std::optional<QString> translateURLFilter(const QString &filter);

    qsizetype hostSuffixCount() const { return m_hostSuffixes.size(); }
    qsizetype patternCount() const { return m_patternCount; }

private:
    bool blocksHost(QStringView hostAndRest) const;

    QSet<QString> m_hostSuffixes;
    QRegularExpression m_patterns; // the other url-filters, joined as alternatives
    qsizetype m_patternCount = 0;
};
