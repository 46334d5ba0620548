/*
 * Turns a JSON list of content-blocking rules into a yes/no test for web URLs. The constructor
 * sorts the usable block rules into two stores: plain host rules become entries in a suffix set,
 * and the other filters are checked, translated and joined into one regular expression. A query
 * tries the cheap host lookup first and runs the expression, against a normalised form of the URL,
 * only when that misses. Rules that can't be represented are left out with a warning, so they
 * block nothing. Both stores are filled during construction, and queries only read them.
 */
#include "TVWebAdShieldMatcher.h"

#include "TVWebBroadcastAdShield.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAdShield, "nimbtv.adshield", QtWarningMsg)

namespace {

// Compared as literal text, not run as an expression. A host rule spelled any other way still
// works, through the slower pattern path.
const QLatin1String kHostRulePrefix{"^https?://([^/]+\\.)?"};
const QLatin1String kHostRuleEnd{"[/:?]"};

// The suffix of a host rule ("^https?://([^/]+\.)?example\.com[/:?]"), when
// the filter has exactly that shape with a plain host in the middle.
std::optional<QString> hostRuleSuffix(const QString &filter)
{
    if (!filter.startsWith(kHostRulePrefix) || !filter.endsWith(kHostRuleEnd))
        return std::nullopt;
    const QStringView middle = QStringView(filter).mid(kHostRulePrefix.size(),
        filter.size() - kHostRulePrefix.size() - kHostRuleEnd.size());
    QString host;
    for (qsizetype i = 0; i < middle.size(); ++i) {
        const QChar c = middle.at(i);
        if (c == QLatin1Char('\\')) {
            // Only an escaped dot counts as a host dot. A bare "." is a wildcard, so such a filter
            // goes to the pattern path instead.
            if (i + 1 >= middle.size() || middle.at(i + 1) != QLatin1Char('.'))
                return std::nullopt;
            host += QLatin1Char('.');
            ++i;
        } else if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                   || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')) {
            // Lower case here pairs with the lowered host in blocks(), since the set lookup is
            // exact.
            host += c.toLower();
        } else {
            return std::nullopt;
        }
    }
    if (host.isEmpty() || host.startsWith(QLatin1Char('.')) || host.endsWith(QLatin1Char('.')))
        return std::nullopt;
    return host;
}

} // namespace

std::optional<QString> TVWebAdShieldMatcher::translateURLFilter(const QString &filter)
{
    // The dialect: literal ASCII characters, ".", "*", "+", "?", groups,
    // character sets with ranges and negation, "^" at the start, "$" at the end
    // and backslash escapes of punctuation. No alternation, counted repeats,
    // back references or class escapes.
    QString out;
    bool inSet = false;
    int depth = 0;
    for (qsizetype i = 0; i < filter.size(); ++i) {
        const QChar c = filter.at(i);
        // Printable ASCII is enough because requestString() yields a fully encoded URL.
        if (c.unicode() > 0x7e || c.unicode() < 0x20)
            return std::nullopt;
        if (c == QLatin1Char('\\')) {
            // Refuses a trailing backslash and escapes such as \d or \1. Escapes are handled
            // before sets, so "\]" doesn't close a set.
            if (i + 1 >= filter.size() || filter.at(i + 1).isLetterOrNumber() || filter.at(i + 1).unicode() > 0x7e)
                return std::nullopt;
            out += c;
            out += filter.at(++i);
            continue;
        }
        if (inSet) {
            if (c == QLatin1Char(']'))
                inSet = false;
            else if (c == QLatin1Char('['))
                return std::nullopt;
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case '|': case '{': case '}':
            return std::nullopt;
        case '[':
            inSet = true;
            out += c;
            break;
        case '(':
            ++depth;
            // Only whether a match exists is used, so groups needn't capture: "(ab)+" becomes
            // "(?:ab)+".
            out += QLatin1String("(?:");
            break;
        case ')':
            // Checked at each step, as "a)(b" would end with a balanced count.
            if (--depth < 0)
                return std::nullopt;
            out += c;
            break;
        case '^':
            if (i != 0)
                return std::nullopt;
            out += c;
            break;
        case '$':
            if (i != filter.size() - 1)
                return std::nullopt;
            out += c;
            break;
        default:
            out += c;
        }
    }
    // An empty expression would match every URL.
    if (inSet || depth != 0 || out.isEmpty())
        return std::nullopt;
    return out;
}

TVWebAdShieldMatcher::TVWebAdShieldMatcher(const QString &ruleListJSON)
{
    QStringList expressions;
    const QJsonArray rules = QJsonDocument::fromJson(ruleListJSON.toUtf8()).array();
    for (const QJsonValue &value : rules) {
        const QJsonObject rule = value.toObject();
        if (rule.value(QLatin1String("action")).toObject().value(QLatin1String("type")).toString()
            != QLatin1String("block"))
            continue;
        const QJsonObject trigger = rule.value(QLatin1String("trigger")).toObject();
        const QString filter = trigger.value(QLatin1String("url-filter")).toString();
        // Matching sees only the URL, so a further condition can't be tested; applying the rule
        // without it would block too much.
        if (filter.isEmpty() || trigger.size() != 1) {
            qCWarning(lcAdShield) << "ad shield: rule left out (trigger beyond a url-filter)" << trigger;
            continue;
        }
        if (const auto suffix = hostRuleSuffix(filter)) {
            m_hostSuffixes.insert(*suffix);
            continue;
        }
        const auto expression = translateURLFilter(filter);
        if (!expression) {
            qCWarning(lcAdShield) << "ad shield: url-filter left out" << filter;
            continue;
        }
        // Filters "^a" and "b$" end up joined as "(?:^a)|(?:b$)".
        expressions.append(QStringLiteral("(?:") + *expression + QLatin1Char(')'));
    }
    m_patternCount = expressions.size();
    if (!expressions.isEmpty()) {
        m_patterns = QRegularExpression(expressions.join(QLatin1Char('|')),
                                        QRegularExpression::CaseInsensitiveOption);
        if (!m_patterns.isValid()) {
            qCWarning(lcAdShield) << "ad shield: url-filters do not compile" << m_patterns.errorString();
            m_patterns = QRegularExpression();
            // The reset expression is empty and would match any string; the zero count keeps
            // blocks() from running it.
            m_patternCount = 0;
        } else {
            // Compiled now, so later matches from several threads only read it.
            m_patterns.optimize();
        }
    }
}

const TVWebAdShieldMatcher &TVWebAdShieldMatcher::shared()
{
    // Built on the first call; C++ makes that initialisation thread-safe.
    static const TVWebAdShieldMatcher matcher(TVWebBroadcastAdShield::contentRuleListJSON());
    return matcher;
}

QString TVWebAdShieldMatcher::requestString(const QUrl &url)
{
    QUrl canonical = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    const QString scheme = canonical.scheme().toLower();
    canonical.setScheme(scheme);
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    if (defaultPort != -1 && canonical.port() == defaultPort)
        canonical.setPort(-1);
    if (canonical.path().isEmpty() && !canonical.host().isEmpty())
        canonical.setPath(QStringLiteral("/"));
    return canonical.toString(QUrl::FullyEncoded);
}

bool TVWebAdShieldMatcher::blocksHost(QStringView host) const
{
    // A host rule matches when the host is the suffix or ends in "." and the
    // suffix: look the host up, then every tail that starts after a dot (the
    // rule's "([^/]+\.)?" needs at least one character before that dot).
    if (host.isEmpty() || m_hostSuffixes.isEmpty())
        return false;
    if (m_hostSuffixes.contains(host.toString()))
        return true;
    // For "ads.example.com" this tries "example.com", then "com". "notexample.com" doesn't match
    // the suffix "example.com", as only "com" is tried.
    for (qsizetype i = 1; i + 1 < host.size(); ++i) {
        if (host.at(i) == QLatin1Char('.') && m_hostSuffixes.contains(host.mid(i + 1).toString()))
            return true;
    }
    return false;
}

bool TVWebAdShieldMatcher::blocks(const QUrl &url) const
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    // The encoded form gives international names in their ASCII form, the only kind
    // hostRuleSuffix() accepts.
    if (blocksHost(url.host(QUrl::FullyEncoded).toLower()))
        return true;
    if (m_patternCount == 0)
        return false;
    // The search isn't anchored: a filter without "^" may match anywhere in the URL.
    return m_patterns.match(requestString(url)).hasMatch();
}
