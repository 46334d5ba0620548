/*
 * Decides which addresses the shield refuses and which page elements it hides. Fixed tables of
 * host suffixes, selectors and url-filters are turned by contentRuleListJSON() into one content
 * rule list, while shouldBlockNavigation() judges single navigations in code. Both routes read the
 * same host table, so a new suffix takes effect in each. The tables are function-local statics,
 * built on first call and handed out by const reference. Hosts are lower-cased before comparison
 * but table entries are not, so entries must be written in lower case.
 */
#include "TVWebBroadcastAdShield.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace TVWebBroadcastAdShield {

namespace {

// Matches the host itself or any subdomain on whole labels: the optional group must end in a dot,
// so "cdn.media.net" passes for "media.net" and "socialmedia.net" does not. The group cannot cross
// a slash, which keeps a host name inside a path from matching. Being a namespace-level object, it
// may still be unset if a static initialiser in another source file calls in.
const QString kFilterHostPrefix = QStringLiteral("^https?://([^/]+\\.)?");

// The path markers of ad clicks and pop-unders, refused on cross-site targets.
const QStringList kAdPathMarkers = {
    QStringLiteral("/pagead/"), QStringLiteral("/pcs/click"), QStringLiteral("/aclk"),
    QStringLiteral("/adclick"), QStringLiteral("/clicktrack"), QStringLiteral("/adserve"),
    QStringLiteral("/popunder"),
};

QString escapedHost(QString host)
{
    // Backslashes go first. In the other order the backslash just added before a dot would itself
    // be doubled, and the dot would be a wildcard again.
    host.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    // Unescaped, the dot in "media.net" would match any character, as in "mediaxnet".
    host.replace(QLatin1Char('.'), QLatin1String("\\."));
    return host;
}

QJsonObject blockRule(const QString &filter)
{
    // The filter is stored as plain regular expression text; JSON escaping happens when the
    // document is written, so callers must not double backslashes for it.
    return QJsonObject{
        {QStringLiteral("trigger"), QJsonObject{{QStringLiteral("url-filter"), filter}}},
        {QStringLiteral("action"), QJsonObject{{QStringLiteral("type"), QStringLiteral("block")}}},
    };
}

bool isIPLiteral(const QString &host)
{
    QHostAddress address;
    // Only parses numeric IPv4 or IPv6 text; a host name yields false and no lookup takes place.
    return address.setAddress(host);
}

} // namespace

// Each entry is a bare host without a leading dot and covers its subdomains too. A longer entry
// such as "connect.facebook.net" limits the block to that branch and leaves the parent domain
// reachable.
const QStringList &blockedHostSuffixes()
{
    // In order: Turkish-market networks and a broadcaster group's ad sales;
    // the ad, tag and analytics hosts of the large platforms; exchanges and
    // supply platforms; verification; video-ad servers; native and
    // recommendation networks; measurement; data management and identity sync;
    // web push; pop-under networks.
    static const QStringList table = {
        QStringLiteral("admatic.com.tr"), QStringLiteral("medyanet.net"), QStringLiteral("reklamstore.com"),
        QStringLiteral("adhood.com"), QStringLiteral("mobilike.com"), QStringLiteral("doubleclick.net"),
        QStringLiteral("googlesyndication.com"), QStringLiteral("googleadservices.com"), QStringLiteral("googletagservices.com"),
        QStringLiteral("googletagmanager.com"), QStringLiteral("google-analytics.com"), QStringLiteral("adservice.google.com"),
        QStringLiteral("connect.facebook.net"), QStringLiteral("ads-twitter.com"), QStringLiteral("analytics.twitter.com"),
        QStringLiteral("ads.linkedin.com"), QStringLiteral("amazon-adsystem.com"), QStringLiteral("analytics.tiktok.com"),
        QStringLiteral("ads.pinterest.com"), QStringLiteral("bat.bing.com"), QStringLiteral("mc.yandex.ru"),
        QStringLiteral("an.yandex.ru"), QStringLiteral("adnxs.com"), QStringLiteral("rubiconproject.com"),
        QStringLiteral("pubmatic.com"), QStringLiteral("openx.net"), QStringLiteral("casalemedia.com"),
        QStringLiteral("indexww.com"), QStringLiteral("smartadserver.com"), QStringLiteral("adform.net"),
        QStringLiteral("yieldlab.net"), QStringLiteral("lijit.com"), QStringLiteral("33across.com"),
        QStringLiteral("sharethrough.com"), QStringLiteral("3lift.com"), QStringLiteral("teads.tv"),
        QStringLiteral("improvedigital.com"), QStringLiteral("smaato.net"), QStringLiteral("contextweb.com"),
        QStringLiteral("adsrvr.org"), QStringLiteral("bidswitch.net"), QStringLiteral("yieldmo.com"),
        QStringLiteral("media.net"), QStringLiteral("gumgum.com"), QStringLiteral("onetag-sys.com"),
        QStringLiteral("adition.com"), QStringLiteral("criteo.com"), QStringLiteral("criteo.net"),
        QStringLiteral("doubleverify.com"), QStringLiteral("adsafeprotected.com"), QStringLiteral("moatads.com"),
        QStringLiteral("serving-sys.com"), QStringLiteral("flashtalking.com"), QStringLiteral("fwmrm.net"),
        QStringLiteral("spotxchange.com"), QStringLiteral("springserve.com"), QStringLiteral("innovid.com"),
        QStringLiteral("aniview.com"), QStringLiteral("vidoomy.com"), QStringLiteral("smartclip.net"),
        QStringLiteral("stickyadstv.com"), QStringLiteral("taboola.com"), QStringLiteral("outbrain.com"),
        QStringLiteral("revcontent.com"), QStringLiteral("mgid.com"), QStringLiteral("zemanta.com"),
        QStringLiteral("plista.com"), QStringLiteral("ligatus.com"), QStringLiteral("scorecardresearch.com"),
        QStringLiteral("comscore.com"), QStringLiteral("chartbeat.com"), QStringLiteral("chartbeat.net"),
        QStringLiteral("quantserve.com"), QStringLiteral("hotjar.com"), QStringLiteral("gemius.pl"),
        QStringLiteral("mixpanel.com"), QStringLiteral("clarity.ms"), QStringLiteral("crwdcntrl.net"),
        QStringLiteral("bluekai.com"), QStringLiteral("demdex.net"), QStringLiteral("krxd.net"),
        QStringLiteral("exelator.com"), QStringLiteral("rlcdn.com"), QStringLiteral("id5-sync.com"),
        QStringLiteral("tapad.com"), QStringLiteral("agkn.com"), QStringLiteral("mathtag.com"),
        QStringLiteral("eyeota.net"), QStringLiteral("onesignal.com"), QStringLiteral("pushwoosh.com"),
        QStringLiteral("izooto.com"), QStringLiteral("pushengage.com"), QStringLiteral("webpushr.com"),
        QStringLiteral("popads.net"), QStringLiteral("popcash.net"), QStringLiteral("propellerads.com"),
        QStringLiteral("adsterra.com"), QStringLiteral("exoclick.com"), QStringLiteral("hilltopads.net"),
        QStringLiteral("adcash.com"),
    };
    return table;
}

// These selectors are joined into a single list in the rule list and in the cleaner's style sheet,
// so each must be valid CSS on its own and contain no trailing comma. The cleaner also queries
// them singly.
const QStringList &cosmeticHideSelectors()
{
    static const QStringList table = {
        QStringLiteral(".AdvertMiniPopupDiv"),
        QStringLiteral("#AdvertMiniPopupDiv"),
        QStringLiteral(".billBoardFrame"),
        QStringLiteral(".bandReklam"),
        QStringLiteral(".adModelsPlayerBanner"),
        QStringLiteral(".adModelsPlayerBannerV2"),
        QStringLiteral(".adModelsPlayerBannerV3"),
        QStringLiteral("#id_d_player_banner_V3"),
        QStringLiteral(R"([data-wbzone^="PlayerBanner"])"),
        QStringLiteral(".modalShowcasePop"),
        QStringLiteral("#stickyLink"),
        QStringLiteral(".stickyLink"),
        QStringLiteral("#div-szctv_interstitial"),
        QStringLiteral("#div-szctv_masthead"),
        QStringLiteral("#div-szctv_mobil_interstitial"),
        QStringLiteral("#div-szctv_mobil_masthead"),
        QStringLiteral(R"([id*="szctv_interstitial"])"),
        QStringLiteral(R"([id*="szctv_masthead"])"),
        QStringLiteral(".adv-masthead"),
        QStringLiteral(".adv-block"),
        QStringLiteral(".medyanet-header"),
        QStringLiteral(".interstitial-wrapper"),
        QStringLiteral("#advMasthead"),
        QStringLiteral(R"([id*="pageskin_sol"])"),
        QStringLiteral(R"([id*="pageskin_sag"])"),
        QStringLiteral(R"([id*="interstitial_oop"])"),
        QStringLiteral("#mastheadslot"),
        QStringLiteral("#pageskinsag"),
        QStringLiteral("#pageskinsol"),
        QStringLiteral("#interstitial_oop"),
        QStringLiteral(R"([id^="ad_300x250"])"),
        QStringLiteral(".adpro"),
        QStringLiteral(".desktop-ad"),
        QStringLiteral(".ad-tower-container"),
        QStringLiteral(".page-skin-left"),
        QStringLiteral(".page-skin-right"),
        QStringLiteral(".pageskin"),
        QStringLiteral(".pageskin-left"),
        QStringLiteral(".pageskin-right"),
        QStringLiteral(".masthead-fixed"),
        QStringLiteral(".head-masthead"),
        QStringLiteral("ins.adsbygoogle"),
        QStringLiteral(".adsbygoogle"),
        QStringLiteral(R"([id^="div-gpt-ad"])"),
        QStringLiteral(R"([id*="google_ads_iframe"])"),
        QStringLiteral(".ad-slot"),
        QStringLiteral(".ad-banner"),
        QStringLiteral(".ad-wrapper"),
        QStringLiteral(".ad-container"),
        QStringLiteral(".ad-leaderboard"),
        QStringLiteral(".adbox"),
        QStringLiteral(".ad-box"),
        QStringLiteral(".popup-ad"),
        QStringLiteral(".sticky-ad"),
        QStringLiteral(".floating-ad"),
        QStringLiteral(".video-ad-overlay"),
        QStringLiteral(".vjs-ad-overlay"),
        QStringLiteral(".ima-ad-container"),
        QStringLiteral(".ytp-ad-overlay-container"),
        QStringLiteral(".ytp-ad-image-overlay"),
        QStringLiteral(".ytp-ad-text-overlay"),
        QStringLiteral(".onesignal-slidedown-container"),
        QStringLiteral("#onesignal-slidedown-container"),
        QStringLiteral(".onesignal-bell-launcher"),
        QStringLiteral(R"(iframe[src*="doubleclick.net"])"),
        QStringLiteral(R"(iframe[src*="googlesyndication.com"])"),
        QStringLiteral(R"(iframe[src*="adnxs.com"])"),
        QStringLiteral(R"(iframe[src*="criteo."])"),
        QStringLiteral(R"(iframe[src*="taboola.com"])"),
        QStringLiteral(R"(iframe[src*="outbrain.com"])"),
        QStringLiteral(R"(iframe[src*="mgid.com"])"),
    };
    return table;
}

// This domain also serves the embedded players the scripts look for, so it is filtered by path and
// not listed as a blocked host. The patterns have no end anchor: anything that continues after
// "/get_midroll_" matches.
const QStringList &blockedURLFilterPatterns()
{
    static const QStringList table = [] {
        const QString host = kFilterHostPrefix + escapedHost(QString(youTubeDomain));
        return QStringList{
            host + QStringLiteral("/pagead/"),
            host + QStringLiteral("/api/stats/ads"),
            host + QStringLiteral("/ptracking"),
            host + QStringLiteral("/get_midroll_"),
        };
    }();
    return table;
}

QString contentRuleListJSON()
{
    QJsonArray rules;
    // The closing class requires the host to end there, at a path, port or query. "media.net/" and
    // "media.net:8443" match, "media.network" does not.
    for (const QString &suffix : blockedHostSuffixes())
        rules.append(blockRule(kFilterHostPrefix + escapedHost(suffix) + QStringLiteral("[/:?]")));
    // These are complete expressions with the prefix already in place; escaping them again would
    // break them.
    for (const QString &pattern : blockedURLFilterPatterns())
        rules.append(blockRule(pattern));
    // The hiding rule applies to every http and https page, with all selectors in one
    // comma-separated list.
    rules.append(QJsonObject{
        {QStringLiteral("trigger"), QJsonObject{{QStringLiteral("url-filter"), QStringLiteral("^https?://")}}},
        {QStringLiteral("action"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("css-display-none")},
                     {QStringLiteral("selector"), cosmeticHideSelectors().join(QLatin1String(", "))}}},
    });
    const QByteArray bytes = QJsonDocument(rules).toJson(QJsonDocument::Compact);
    // The caller gets a parseable, empty rule list even when no text was produced.
    if (bytes.isEmpty())
        return QStringLiteral("[]");
    return QString::fromUtf8(bytes);
}

bool matchesBlockedHost(const QString &host)
{
    QStringView h = host;
    const auto trimmed = [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(' '); };
    // Dots and spaces are stripped from both ends, so the fully qualified form "media.net."
    // compares like "media.net".
    while (!h.isEmpty() && trimmed(h.front()))
        h = h.sliced(1);
    while (!h.isEmpty() && trimmed(h.back()))
        h.chop(1);
    if (h.isEmpty())
        return false;
    const QString lower = h.toString().toLower();
    for (const QString &suffix : blockedHostSuffixes()) {
        if (lower == suffix)
            return true;
        // The character before the suffix must be a dot. For "cdn.media.net" (13) and "media.net"
        // (9) that is index 3, a dot; for "socialmedia.net" (15) it is index 5, an "l". The size
        // test comes first to keep the index from going negative.
        if (lower.size() > suffix.size() && lower.endsWith(suffix)
            && lower.at(lower.size() - suffix.size() - 1) == QLatin1Char('.'))
            return true;
    }
    return false;
}

bool isSameSite(const QString &a, const QString &b)
{
    // The comparison is case-sensitive, so callers pass lower-case hosts, as
    // shouldBlockNavigation() does.
    if (a == b)
        return true;
    // Addresses have no registrable part: two different ones are two sites
    // (10.0.0.1 and 192.168.0.1 share no owner).
    if (isIPLiteral(a) || isIPLiteral(b)) {
        // An address against a name is never the same site. Parsed values are compared, not text,
        // so "::1" equals "0:0:0:0:0:0:0:1".
        QHostAddress left, right;
        return left.setAddress(a) && right.setAddress(b) && left.isEqual(right);
    }
    const QStringList left = a.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QStringList right = b.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const auto twoLevel = [](const QString &h) {
        return h.endsWith(QLatin1String(".com.tr")) || h.endsWith(QLatin1String(".co.uk"));
    };
    // Under a two-level ending the site is three labels long. With two, "a.com.tr" and "b.com.tr"
    // would both shrink to "com.tr" and pass as one site.
    const qsizetype k = (twoLevel(a) || twoLevel(b)) ? 3 : 2;
    // A host too short to have a site part, such as "localhost", matches only itself, which the
    // first test has settled.
    if (left.size() < k || right.size() < k)
        return false;
    return left.mid(left.size() - k) == right.mid(right.size() - k);
}

bool shouldBlockNavigation(const QUrl &to, const std::optional<QUrl> &from)
{
    const QString scheme = to.scheme().toLower();
    if (scheme.isEmpty())
        return false;
    if (scheme == QLatin1String("about") || scheme == QLatin1String("data") || scheme == QLatin1String("blob"))
        return false;
    // Every scheme left at this point, such as mailto or an app's own, is refused, so a page
    // cannot open another program.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return true;
    const QString host = to.host().toLower();
    if (host.isEmpty())
        return false;
    // Checked before the site comparison, so a listed host is refused even when the navigation
    // starts on that same host.
    if (matchesBlockedHost(host))
        return true;
    const QString sourceHost = from ? from->host().toLower() : QString();
    // A missing source, or one without a host, counts as cross-site, so the path markers are still
    // tested.
    const bool crossSite = sourceHost.isEmpty() || !isSameSite(host, sourceHost);
    if (!crossSite)
        return false;
    // Decoding and lower-casing make "/%50agead/" read as "/pagead/". The query is not part of the
    // path, so a marker there has no effect.
    const QString path = to.path(QUrl::FullyDecoded).toLower();
    for (const QString &marker : kAdPathMarkers) {
        if (path.contains(marker))
            return true;
    }
    return false;
}

QString encodeJSONString(const QString &s)
{
    // The string is wrapped in a one-element array to be written as a document, then the brackets
    // are cut off: ["a"] has 5 characters, and the middle 3 are the quoted literal.
    const QByteArray bytes = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    const QString text = QString::fromUtf8(bytes);
    if (text.size() < 2)
        return QStringLiteral("\"\"");
    return text.mid(1, text.size() - 2);
}

} // namespace TVWebBroadcastAdShield
