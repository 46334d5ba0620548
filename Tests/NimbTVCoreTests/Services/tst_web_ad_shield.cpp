// The web player's ad shield: the rule list's shape, the request matcher held
// against the rule list itself, the host and navigation tests, the JSON string
// literal and the text of the page scripts.

#include "NimbSuiteApp.h"
#include "NimbTestMain.h"
#include "TVWebAdShieldMatcher.h"
#include "TVWebBroadcastAdShield.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace TVWebBroadcastAdShield;

// navigationTest carries its source page in a column of this type. QTest::addColumn and QFETCH go
// through Qt's meta-type system, so the type is declared here at global scope, outside the
// anonymous namespace and ahead of its first use.
Q_DECLARE_METATYPE(std::optional<QUrl>)

namespace {

// Parses the list afresh on each call. Text that fails to parse, or whose top level is not an
// array, comes back as an empty array, which then shows up as 0 rules against the expected 105 and
// as no address being blocked.
QJsonArray parsedRules()
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(contentRuleListJSON().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    return document.array();
}

// What the rule list itself says of an address: any block rule whose
// url-filter matches it, case-insensitively, as the content-blocker format
// evaluates url-filters.
bool ruleListBlocks(const QString &address)
{
    // One matching block rule is enough, so the order of the rules has no bearing on the answer.
    for (const QJsonValue &value : parsedRules()) {
        const QJsonObject rule = value.toObject();
        if (rule[QLatin1String("action")].toObject()[QLatin1String("type")].toString() != QLatin1String("block"))
            continue;
        const QRegularExpression filter(rule[QLatin1String("trigger")].toObject()[QLatin1String("url-filter")].toString(),
                                        QRegularExpression::CaseInsensitiveOption);
        // The match is a search, not a whole-string comparison, so a filter is tied to the start
        // or end of the address only by its own ^ or $.
        if (filter.match(address).hasMatch())
            return true;
    }
    return false;
}

} // namespace

// QtTest runs each private slot as a test, and a slot with a partner ending in _data once per row
// of that partner's table. The checks build on one another: the tables are pinned first, then the
// rule list made from them, then the matcher against that list. The host, navigation, site and
// string functions are called directly with hand-written answers, and the page scripts are
// examined as text without being run.
class TestWebAdShield : public QObject
{
    Q_OBJECT

private slots:
    void keysStartWithTheApplicationIdentifier()
    {
        const QString app = NimbSuiteApps::bundleIdentifier(NimbSuiteApp::nimbTV);
        QCOMPARE(QString(bundleIdentifier), app);
        QCOMPARE(QString(ruleListIdentifier), app + QLatin1String(".web-ad-shield.v2"));
        QCOMPARE(QString(enabledDefaultsKey), app + QLatin1String(".webAdShieldEnabled"));
        QCOMPARE(QString(videoFocusDefaultsKey), app + QLatin1String(".webVideoFocusEnabled"));
        // scriptTexts looks for window.nimbAdShield in the cleaner script, so this name and the
        // script text have to change together.
        QCOMPARE(QString(scriptMessageHandlerName), QStringLiteral("nimbAdShield"));
    }

    void tablesHoldTheirEntries()
    {
        const QStringList hosts = blockedHostSuffixes();
        // The table sizes recur in this class: adding a host also moves the rule count of 105, the
        // indices 100 and 104 in ruleListHasItsOrderAndShapes and the suffix count in
        // matcherCompilesEveryBlockRule.
        QCOMPARE(hosts.size(), 100);
        // Equal sizes of the set and the list prove that no host is entered twice.
        QCOMPARE(QSet<QString>(hosts.begin(), hosts.end()).size(), 100);
        // An entry is at least two lower-case ASCII labels joined by single dots, with no dot at
        // either end. Because the dot is then the only character special to a regular expression,
        // ruleListHasItsOrderAndShapes can rebuild a filter by escaping dots alone.
        const QRegularExpression plainHost(QStringLiteral("^[a-z0-9-]+(\\.[a-z0-9-]+)+$"));
        for (const QString &host : hosts)
            QVERIFY2(plainHost.match(host).hasMatch(), qPrintable(host));
        QCOMPARE(cosmeticHideSelectors().size(), 71);
        QCOMPARE(cosmeticHideSelectors().first(), QStringLiteral(".AdvertMiniPopupDiv"));
        QCOMPARE(cosmeticHideSelectors().at(63), QStringLiteral(".onesignal-bell-launcher"));
        // The last seven entries, 64 to 70, pick frames by their source address. Index 63 is
        // pinned above as the final entry before them, so an insertion in the earlier part shifts
        // the border and fails here.
        for (int i = 64; i < 71; ++i)
            QVERIFY(cosmeticHideSelectors().at(i).startsWith(QLatin1String("iframe[src*=\"")));
        QCOMPARE(blockedURLFilterPatterns(),
                 (QStringList{QStringLiteral("^https?://([^/]+\\.)?youtube\\.com/pagead/"),
                              QStringLiteral("^https?://([^/]+\\.)?youtube\\.com/api/stats/ads"),
                              QStringLiteral("^https?://([^/]+\\.)?youtube\\.com/ptracking"),
                              QStringLiteral("^https?://([^/]+\\.)?youtube\\.com/get_midroll_")}));
    }

    // The list is laid out as rules 0 to 99 for the hosts, 100 to 103 for the address patterns and
    // 104 for the cosmetic rule. The checks below address the rules by these positions.
    void ruleListHasItsOrderAndShapes()
    {
        const QJsonArray rules = parsedRules();
        QCOMPARE(rules.size(), 105);
        // Indexing a QJsonValue that lacks the key gives an undefined value, and toString turns
        // that into an empty string, so a misshapen rule fails the comparison instead of crashing.
        const auto filterOf = [](const QJsonValue &rule) {
            return rule[QLatin1String("trigger")][QLatin1String("url-filter")].toString();
        };
        for (int i = 0; i < 105; ++i) {
            const QJsonObject rule = rules.at(i).toObject();
            // QJsonObject returns its keys sorted, so this checks which keys exist and not the
            // order they are written in.
            QCOMPARE(rule.keys(), (QStringList{QStringLiteral("action"), QStringLiteral("trigger")}));
            // The trigger carries no further condition such as resource-type. That matters to the
            // matcher, which leaves out a block rule that has one, as
            // matcherCompilesEveryBlockRule shows.
            QCOMPARE(rule[QLatin1String("trigger")].toObject().keys(), QStringList{QStringLiteral("url-filter")});
            const QJsonObject action = rule[QLatin1String("action")].toObject();
            // Comparing the whole action object rules out extra keys too. Rule 104 is left out
            // because its action also holds a selector.
            if (i < 104) {
                QCOMPARE(action, (QJsonObject{{QStringLiteral("type"), QStringLiteral("block")}}));
            }
        }
        for (int i = 0; i < 100; ++i) {
            QString escaped = blockedHostSuffixes().at(i);
            escaped.replace(QLatin1Char('.'), QLatin1String("\\."));
            // For doubleclick.net the filter is ^https?://([^/]+\.)?doubleclick\.net[/:?]. The
            // optional group must end in a dot, which keeps out notdoubleclick.net, and the
            // closing set demands the end of the host, which keeps out doubleclick.network.
            QCOMPARE(filterOf(rules.at(i)), QStringLiteral("^https?://([^/]+\\.)?") + escaped + QStringLiteral("[/:?]"));
        }
        for (int i = 0; i < 4; ++i)
            QCOMPARE(filterOf(rules.at(100 + i)), blockedURLFilterPatterns().at(i));
        QCOMPARE(filterOf(rules.at(104)), QStringLiteral("^https?://"));
        const QJsonObject cosmetic = rules.at(104)[QLatin1String("action")].toObject();
        QCOMPARE(cosmetic[QLatin1String("type")].toString(), QStringLiteral("css-display-none"));
        // The rule joins the selectors with a comma and a space, while the cleaner script's style
        // sheet joins the same table with a comma and a line feed.
        QCOMPARE(cosmetic[QLatin1String("selector")].toString(), cosmeticHideSelectors().join(QLatin1String(", ")));
        QCOMPARE(cosmetic.size(), 2);
    }

    void matcherAgreesWithTheRuleList_data()
    {
        // Addresses in the canonical form a browser requests them in (see
        // requestString), so the rule list's own expressions can judge them.
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("host equal to a suffix") << "https://doubleclick.net/" << true;
        QTest::newRow("subdomain") << "http://ad.doubleclick.net/ddm/trackclk" << true;
        QTest::newRow("deep subdomain") << "https://securepubads.g.doubleclick.net/tag/js/gpt.js" << true;
        QTest::newRow("lookalike without dot boundary") << "https://notdoubleclick.net/" << false;
        QTest::newRow("suffix as a leading label") << "https://doubleclick.net.example.com/" << false;
        QTest::newRow("longer top-level label") << "https://doubleclick.network/" << false;
        QTest::newRow("with a port") << "https://doubleclick.net:8443/x" << true;
        // The subdomain part of the filter cannot cross a slash, so a listed name after the first
        // slash of the path is never reached. The next row shows the same for a name in the path
        // itself.
        QTest::newRow("listed host in the query") << "https://example.com/?ref=https://doubleclick.net/" << false;
        QTest::newRow("listed host in the path") << "https://example.com/doubleclick.net/x" << false;
        QTest::newRow("upper case host") << "https://WWW.GOOGLE-ANALYTICS.COM/analytics.js" << true;
        QTest::newRow("three-label suffix") << "https://cdn.admatic.com.tr/x.js" << true;
        QTest::newRow("three-label suffix, other second level") << "https://admatic.org.tr/" << false;
        QTest::newRow("platform ad host") << "https://adservice.google.com/ddm/fls" << true;
        QTest::newRow("platform itself") << "https://www.google.com/search?q=tv" << false;
        // The listed adservice.google.com is followed here by a dot, which is not in the closing
        // set, so the longer country host stays open.
        QTest::newRow("platform ad host, other country") << "https://adservice.google.com.tr/x" << false;
        QTest::newRow("analytics host of a portal") << "https://mc.yandex.ru/watch/1" << true;
        QTest::newRow("portal itself") << "https://yandex.ru/" << false;
        QTest::newRow("digit first label") << "https://3lift.com/" << true;
        QTest::newRow("exchange") << "https://ib.adnxs.com/ut/v3/prebid" << true;
        QTest::newRow("retargeting") << "https://static.criteo.net/js/ld/publishertag.js" << true;
        QTest::newRow("retargeting, unlisted top level") << "https://criteo.org/" << false;
        QTest::newRow("short suffix, lookalike") << "https://socialmedia.net/" << false;
        QTest::newRow("short suffix") << "https://contextual.media.net/x" << true;
        QTest::newRow("pop-under") << "https://serve.popads.net/c" << true;
        QTest::newRow("pop-under lookalike") << "https://mypopads.net/" << false;
        // The dot after net ends the match for the rule list, and the matcher has to follow it.
        // matchesBlockedHost differs here, since it strips dots around the host, as hostTest
        // shows.
        QTest::newRow("trailing dot host") << "https://doubleclick.net./" << false;
        QTest::newRow("youtube pagead") << "https://www.youtube.com/pagead/viewthroughconversion/1/" << true;
        QTest::newRow("youtube stats ads") << "https://youtube.com/api/stats/ads?ver=2" << true;
        QTest::newRow("youtube ptracking") << "https://www.youtube.com/ptracking?html5=1" << true;
        QTest::newRow("youtube midroll") << "https://m.youtube.com/get_midroll_info?ei=x" << true;
        // QUrl lowers the case of the host but keeps that of the path, so the matcher must itself
        // ignore case in its address patterns to agree with the list.
        QTest::newRow("youtube upper case path") << "https://WWW.YOUTUBE.COM/PAGEAD/x" << true;
        QTest::newRow("youtube watch time") << "https://www.youtube.com/api/stats/watchtime?x=1" << false;
        QTest::newRow("youtube marker in the query") << "https://www.youtube.com/watch?v=x&p=/pagead/" << false;
        QTest::newRow("youtube lookalike") << "https://notyoutube.com/pagead/x" << false;
        // The youtube patterns want a slash directly after com, so a port breaks the match,
        // whereas the host filters accept a colon there.
        QTest::newRow("youtube with a port") << "https://www.youtube.com:8443/pagead/x" << false;
        QTest::newRow("youtube as a leading label") << "https://youtube.com.example.org/pagead/x" << false;
        QTest::newRow("youtube in the path") << "https://example.com/www.youtube.com/pagead/" << false;
        QTest::newRow("youtube thumbnails") << "https://i.ytimg.com/vi/x/hqdefault.jpg" << false;
        QTest::newRow("ftp") << "ftp://doubleclick.net/x" << false;
        QTest::newRow("websocket") << "ws://doubleclick.net/" << false;
        QTest::newRow("data") << "data:text/html,https://doubleclick.net/" << false;
        QTest::newRow("loopback") << "http://127.0.0.1:8080/pagead/" << false;
        QTest::newRow("ipv6 loopback") << "http://[::1]/pagead/" << false;
    }
    void matcherAgreesWithTheRuleList()
    {
        QFETCH(QString, address);
        QFETCH(bool, blocked);
        const QUrl url(address);
        QVERIFY(url.isValid());
        // Both sides are held against the hand-written answer, not just against each other, so a
        // mistake they share is still caught. The list judges the address as typed and the matcher
        // judges the parsed QUrl.
        QCOMPARE(ruleListBlocks(address), blocked);
        QCOMPARE(TVWebAdShieldMatcher::shared().blocks(url), blocked);
    }

    void matcherCompilesEveryBlockRule()
    {
        const TVWebAdShieldMatcher &matcher = TVWebAdShieldMatcher::shared();
        QCOMPARE(matcher.hostSuffixCount(), 100);
        QCOMPARE(matcher.patternCount(), 4);
        // Equal addresses show that shared() hands out one object, so the list is not compiled
        // again for each request.
        QCOMPARE(&TVWebAdShieldMatcher::shared(), &matcher);
        // Another list: its own hosts and expressions, nothing of the shield's.
        const TVWebAdShieldMatcher other(QStringLiteral(
            R"([{"trigger":{"url-filter":"^https?://([^/]+\\.)?ads\\.example[/:?]"},"action":{"type":"block"}},)"
            R"({"trigger":{"url-filter":"/banner[0-9]+\\.png$"},"action":{"type":"block"}},)"
            R"({"trigger":{"url-filter":"a|b"},"action":{"type":"block"}},)"
            R"({"trigger":{"url-filter":"tracker","resource-type":["image"]},"action":{"type":"block"}},)"
            R"({"trigger":{"url-filter":".*"},"action":{"type":"css-display-none","selector":".x"}}])"));
        QCOMPARE(other.hostSuffixCount(), 1);
        // Only the banner rule counts as a pattern. The first rule is taken as a host suffix, a|b
        // is refused by translateURLFilter, the tracker rule is bound to a resource type, and the
        // last rule hides elements instead of blocking.
        QCOMPARE(other.patternCount(), 1);
        QVERIFY(other.blocks(QUrl(QStringLiteral("https://cdn.ads.example/x"))));
        QVERIFY(other.blocks(QUrl(QStringLiteral("http://site.test/img/banner12.png"))));
        // The filter ends in $, so png must close the address, and the query after it prevents the
        // match.
        QVERIFY(!other.blocks(QUrl(QStringLiteral("http://site.test/img/banner12.png?x=1"))));
        QVERIFY(!other.blocks(QUrl(QStringLiteral("https://doubleclick.net/"))));
        // This address contains both tracker and the letter a, so it would be blocked if either
        // the resource-type rule or the alternation rule had been let in.
        QVERIFY(!other.blocks(QUrl(QStringLiteral("https://site.test/a/tracker"))));
        // A list that cannot be parsed leaves a matcher that blocks nothing.
        QVERIFY(!TVWebAdShieldMatcher(QStringLiteral("not json")).blocks(QUrl(QStringLiteral("https://doubleclick.net/"))));
    }

    void requestStringIsCanonical_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("canonical");
        // QUrl yields an empty path here, and the slash has to be added because the host filters
        // need a character after the host.
        QTest::newRow("empty path") << "https://Example.COM" << "https://example.com/";
        QTest::newRow("default https port") << "https://example.com:443/a" << "https://example.com/a";
        QTest::newRow("default http port") << "HTTP://example.com:80/a" << "http://example.com/a";
        // A port is dropped only when it is the default of its own scheme: 443 belongs to https,
        // so it stays on an http address.
        QTest::newRow("other port kept") << "http://example.com:443/a" << "http://example.com:443/a";
        QTest::newRow("user info dropped") << "https://user:pw@doubleclick.net/x" << "https://doubleclick.net/x";
        QTest::newRow("fragment dropped") << "https://example.com/a?b=1#c" << "https://example.com/a?b=1";
    }
    void requestStringIsCanonical()
    {
        QFETCH(QString, address);
        QFETCH(QString, canonical);
        QCOMPARE(TVWebAdShieldMatcher::requestString(QUrl(address)), canonical);
    }

    void userInfoDoesNotHideABlockedHost()
    {
        // "user:pw@" before the host would slip past the rule's text pattern.
        QVERIFY(TVWebAdShieldMatcher::shared().blocks(QUrl(QStringLiteral("https://user:pw@doubleclick.net/x"))));
        QVERIFY(TVWebAdShieldMatcher::shared().blocks(QUrl(QStringLiteral("https://x@www.youtube.com/pagead/1"))));
        // Here the listed name is the user part and example.com is the host, so the request must
        // pass.
        QVERIFY(!TVWebAdShieldMatcher::shared().blocks(QUrl(QStringLiteral("https://doubleclick.net@example.com/"))));
    }

    void translatesTheURLFilterDialect_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expression"); // empty: refused
        // The capturing group comes back as a non-capturing one, and the rest of the filter is
        // unchanged.
        QTest::newRow("group") << R"(^https?://([^/]+\.)?a\.b/)" << R"(^https?://(?:[^/]+\.)?a\.b/)";
        QTest::newRow("set with range and end") << "/ad[0-9]+\\.js$" << "/ad[0-9]+\\.js$";
        // Inside a set a parenthesis is an ordinary character, so it neither opens a group nor
        // gets rewritten.
        QTest::newRow("parenthesis inside a set") << "[(]x" << "[(]x";
        QTest::newRow("alternation") << "a|b" << "";
        QTest::newRow("counted repeat") << "a{2}" << "";
        QTest::newRow("class escape") << "\\d+" << "";
        // A caret is accepted as the first character of a filter and a dollar as the last. This
        // row and the next place them in the middle, where the filter is refused.
        QTest::newRow("caret inside") << "a^b" << "";
        QTest::newRow("dollar inside") << "a$b" << "";
        QTest::newRow("open group") << "(a" << "";
        QTest::newRow("close without open") << "a)" << "";
        QTest::newRow("open set") << "[ab" << "";
        QTest::newRow("non-ascii") << "reklamı" << "";
        QTest::newRow("empty") << "" << "";
    }
    void translatesTheURLFilterDialect()
    {
        QFETCH(QString, filter);
        QFETCH(QString, expression);
        const auto translated = TVWebAdShieldMatcher::translateURLFilter(filter);
        // A refused filter is an empty optional, and value_or turns it into the empty string that
        // the table uses for refusals.
        QCOMPARE(translated.value_or(QString()), expression);
    }

    void hostTest_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("suffix itself") << "doubleclick.net" << true;
        QTest::newRow("subdomain") << "ad.doubleclick.net" << true;
        QTest::newRow("lookalike") << "notdoubleclick.net" << false;
        QTest::newRow("suffix in front") << "doubleclick.net.example.com" << false;
        QTest::newRow("upper case") << "AD.DoubleClick.NET" << true;
        // Dots and spaces are stripped from both ends, even when mixed, leaving ad.doubleclick.net
        // to be tested.
        QTest::newRow("dots and spaces around") << " .ad.doubleclick.net. " << true;
        QTest::newRow("empty") << "" << false;
        // Nothing remains after the stripping, and an empty host must not match an entry.
        QTest::newRow("only dots and spaces") << " . . " << false;
        QTest::newRow("three-label suffix") << "x.admatic.com.tr" << true;
        QTest::newRow("unlisted") << "www.trt.com.tr" << false;
        // The first and last rows of the table are tried so that a search stopping short at either
        // end is noticed.
        QTest::newRow("first entry") << blockedHostSuffixes().first() << true;
        QTest::newRow("last entry") << QStringLiteral("x.") + blockedHostSuffixes().last() << true;
    }
    void hostTest()
    {
        QFETCH(QString, host);
        QFETCH(bool, blocked);
        QCOMPARE(matchesBlockedHost(host), blocked);
    }

    void navigationTest_data()
    {
        QTest::addColumn<QUrl>("to");
        // An empty optional means that no source page is known, which is distinct from a present
        // but empty QUrl. The table tries both.
        QTest::addColumn<std::optional<QUrl>>("from");
        QTest::addColumn<bool>("refused");
        const std::optional<QUrl> none;
        // The page lies under com.tr, so another host needs three labels in common with it to
        // count as the same site.
        const std::optional<QUrl> page = QUrl(QStringLiteral("https://www.example.com.tr/canli"));
        const auto url = [](const char *text) { return QUrl(QString::fromUtf8(text)); };
        QTest::newRow("about:blank") << url("about:blank") << page << false;
        QTest::newRow("data") << url("data:text/html,<b>x</b>") << none << false;
        QTest::newRow("blob") << url("blob:https://www.example.com.tr/1234") << page << false;
        QTest::newRow("no scheme") << url("canli/yayin") << page << false;
        // This row and the four after it use schemes that are neither web addresses nor the inline
        // kinds let through above, and each is refused even with a known source page.
        QTest::newRow("javascript") << url("javascript:alert(1)") << page << true;
        QTest::newRow("file") << url("file:///etc/passwd") << page << true;
        QTest::newRow("mail") << url("mailto:a@example.com") << page << true;
        QTest::newRow("telephone") << url("tel:+902120000000") << page << true;
        QTest::newRow("application store") << url("itms-apps://apps.example.com/app") << page << true;
        QTest::newRow("upper-case scheme") << url("HTTPS://www.example.com.tr/x") << page << false;
        QTest::newRow("http without host") << url("http:") << page << false;
        // A listed host is refused on its own account, without any marker in the path.
        QTest::newRow("blocked host, same site") << url("https://ad.doubleclick.net/x") << page << true;
        QTest::newRow("blocked host, upper case") << url("https://AD.DOUBLECLICK.NET/x") << none << true;
        // The same path marker is accepted between hosts of one site and refused across sites, as
        // the next row shows.
        QTest::newRow("same site with marker") << url("https://video.example.com.tr/pagead/x") << page << false;
        QTest::newRow("cross site with marker") << url("https://ads.other.com/pagead/x") << page << true;
        // With no source the navigation cannot be shown to stay on one site, so a marker is enough
        // to refuse it, even on a host that passes when the page is known.
        QTest::newRow("no source with marker") << url("https://www.example.com.tr/pagead/x") << none << true;
        QTest::newRow("source without host") << url("https://www.example.com.tr/aclk?x") << std::optional<QUrl>(QUrl()) << true;
        QTest::newRow("cross site, no marker") << url("https://other.com/live") << page << false;
        // The marker /clicktrack is found regardless of case and need not stand at the start of
        // the path.
        QTest::newRow("marker upper case") << url("https://other.com/Track/ClickTrack?u=1") << page << true;
        // %70 is the letter p, so the path reads /popunder/ and an encoded spelling gives the same
        // answer as the plain one.
        QTest::newRow("marker percent-encoded") << url("https://other.com/%70opunder/") << page << true;
        // Markers are sought in the path alone: neither the query here nor the fragment in the
        // next row counts.
        QTest::newRow("marker only in query") << url("https://other.com/x?next=/pagead/") << page << false;
        QTest::newRow("marker only in fragment") << url("https://other.com/x#/adclick") << page << false;
        for (const char *marker : {"/pcs/click", "/adclick", "/clicktrack", "/adserve", "/popunder"})
            QTest::addRow("cross site %s", marker) << QUrl(QStringLiteral("https://other.com") + QLatin1String(marker)) << page << true;
        QTest::newRow("other site sharing two labels") << url("https://www.other.com.tr/pagead/") << page << true;
        // The two addresses agree in their last parts, 0 and 1. Compared like host names they
        // would pass for one site, so addresses are compared whole.
        QTest::newRow("address to other private address") << url("http://192.168.0.1/pagead/") << std::optional<QUrl>(url("http://10.0.0.1/")) << true;
        // The ports differ but the hosts are equal, so this stays within one site and the marker
        // is accepted.
        QTest::newRow("address to itself") << url("http://10.0.0.1/pagead/") << std::optional<QUrl>(url("http://10.0.0.1:8080/")) << false;
    }
    void navigationTest()
    {
        QFETCH(QUrl, to);
        QFETCH(std::optional<QUrl>, from);
        QFETCH(bool, refused);
        QCOMPARE(shouldBlockNavigation(to, from), refused);
    }

    void sameSite_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("equal") << "example.com" << "example.com" << true;
        QTest::newRow("two labels shared") << "www.example.com" << "cdn.example.com" << true;
        QTest::newRow("other registrable") << "www.example.com" << "www.example.net" << false;
        QTest::newRow("com.tr three labels shared") << "www.kanal.com.tr" << "video.kanal.com.tr" << true;
        // Both hosts end in com.tr, a suffix under which separate sites are registered, so the two
        // shared labels do not make them one site.
        QTest::newRow("com.tr two labels only") << "kanal.com.tr" << "other.com.tr" << false;
        // The second host has just two labels, so there is no third label to share.
        QTest::newRow("co.uk on one side") << "news.bbc.co.uk" << "co.uk" << false;
        QTest::newRow("co.uk three labels shared") << "www.bbc.co.uk" << "player.bbc.co.uk" << true;
        QTest::newRow("single label and itself") << "localhost" << "localhost" << true;
        QTest::newRow("single label and another") << "localhost" << "x.localhost" << false;
        // Dropping the empty labels leaves www, example, com and example, com, which share their
        // last two.
        QTest::newRow("empty labels dropped") << "www..example.com" << "example.com." << true;
        QTest::newRow("ipv4 different") << "10.0.0.1" << "192.168.0.1" << false;
        QTest::newRow("ipv4 sharing two labels") << "10.0.0.1" << "10.1.0.1" << false;
        QTest::newRow("ipv4 same") << "10.0.0.1" << "10.0.0.1" << true;
        // The two spellings stand for one address, so IPv6 hosts must be compared by value and not
        // by text.
        QTest::newRow("ipv6 same written twice") << "2001:db8::1" << "2001:db8:0::1" << true;
        QTest::newRow("ipv6 different") << "2001:db8::1" << "2001:db8::2" << false;
        // Comparing the last two labels would join these hosts. The first is held to be an address
        // and the second a name, and such a pair is not one site.
        QTest::newRow("address and name") << "0.1" << "x.0.1" << false;
    }
    void sameSite()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(isSameSite(a, b), same);
        // The answer must not depend on which host is the source and which the target, so each row
        // is also tried the other way round.
        QCOMPARE(isSameSite(b, a), same);
    }

    void jsonStringLiteral_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << "abc" << "\"abc\"";
        QTest::newRow("empty") << "" << "\"\"";
        QTest::newRow("quote") << "a\"b" << "\"a\\\"b\"";
        QTest::newRow("backslash") << "a\\b" << "\"a\\\\b\"";
        QTest::newRow("line feed") << "a\nb" << "\"a\\nb\"";
        QTest::newRow("tab and control") << QStringLiteral("a\tb") + QChar(0x01) << "\"a\\tb\\u0001\"";
        QTest::newRow("non-ascii") << "Oynat çğü İ" << "\"Oynat çğü İ\"";
        QTest::newRow("script end tag") << "</script>" << "\"</script>\"";
    }
    void jsonStringLiteral()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        const QString encoded = encodeJSONString(text);
        QCOMPARE(encoded, literal);
        // The literal is wrapped in an array because QJsonDocument holds an object or an array at
        // the top level. Reading it back proves that the literal is valid JSON and that no
        // character was lost.
        const QJsonDocument back = QJsonDocument::fromJson(QStringLiteral("[%1]").arg(encoded).toUtf8());
        QCOMPARE(back.array().at(0).toString(), text);
    }

    void scriptTexts()
    {
        const QString cleaner = cosmeticCleanerUserScriptSource();
        QCOMPARE(cleaner.count(QLatin1String("window.nimbAdShield")), 3);
        QVERIFY(cleaner.contains(QLatin1String("typeof window.nimbAdShield.postMessage === 'function'")));
        // The selector array and the style sheet both carry every selector.
        const QRegularExpression arrayDeclaration(QStringLiteral("var SELECTORS = (\\[.*?\\]);\\n"));
        // The lazy capture ends at the first closing bracket followed by a semicolon and a line
        // feed, so the brackets inside the iframe selectors do not cut it short. If the
        // declaration is not found, the array is empty and the size check fails.
        const QJsonArray selectors =
            QJsonDocument::fromJson(arrayDeclaration.match(cleaner).captured(1).toUtf8()).array();
        QCOMPARE(selectors.size(), 71);
        QCOMPARE(selectors.last().toString(), cosmeticHideSelectors().last());
        // Removing the closing quote lets the style sheet's string go on after the last selector,
        // while the opening quote still requires that the string begin with the first one.
        QVERIFY(cleaner.contains(encodeJSONString(cosmeticHideSelectors().join(QLatin1String(",\n")))
                                     .chopped(1)));

        for (const bool muted : {true, false}) {
            const QString source = setMediaMutedScriptSource(muted);
            const QString flag = muted ? QStringLiteral("true") : QStringLiteral("false");
            const QString other = muted ? QStringLiteral("false") : QStringLiteral("true");
            // The count takes in every whole word true or false in the script, so adding an
            // unrelated boolean literal to it breaks this check or the next.
            QCOMPARE(source.count(QRegularExpression(QStringLiteral("\\b%1\\b").arg(flag))), 4);
            QCOMPARE(source.count(QRegularExpression(QStringLiteral("\\b%1\\b").arg(other))), 0);
        }
        QVERIFY(videoFocusScriptSource(true) != videoFocusScriptSource(false));
        // The subframe script must contain the autoplay script in full except for its final
        // semicolon, which allows the call to be embedded within a larger statement.
        QVERIFY(subframeAutoPlayUserScriptSource().contains(autoPlayLiveStreamScriptSource().trimmed().chopped(1)));
        for (const QString &source : {cleaner, videoFocusScriptSource(true), videoFocusScriptSource(false),
                                      autoPlayLiveStreamScriptSource(), setMediaMutedScriptSource(true),
                                      subframeAutoPlayUserScriptSource()}) {
            // Wrapping each script in a function called at once keeps its var declarations out of
            // the page's global scope.
            QVERIFY(source.startsWith(QLatin1String("(function () {")));
            QVERIFY(source.trimmed().endsWith(QLatin1String("})();")));
            QVERIFY(!source.contains(QLatin1String("EMBED_SELECTORS")));
        }
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// below, after the class is complete.
NIMB_TEST_GUILESS_MAIN(TestWebAdShield)
#include "tst_web_ad_shield.moc"
