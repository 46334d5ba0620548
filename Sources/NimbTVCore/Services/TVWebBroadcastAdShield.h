#pragma once
// The ad shield of the official web player: the keys its placements share, the
// blocked hosts, URL patterns and cosmetic selectors, the content rule list
// built from them, the navigation test, and the source text of the page scripts
// the web player installs or evaluates. No state, no file or network access, no
// web view.
//
// Rule list: a JSON array in the content-blocker format (105 rules, in order):
// one block rule per host suffix ("^https?://([^/]+\.)?<host>[/:?]"), the four
// YouTube ad-path block rules, then one css-display-none rule carrying every
// cosmetic selector. TVWebAdShieldMatcher compiles it into a request matcher;
// the style sheet of the last rule reaches pages through the cleaner script.
//
// Navigation test: refuses every scheme but http/https/about/data/blob, hosts
// of the blocked list, and cross-site http(s) targets whose path carries an ad
// click marker. IP literals are one site only with themselves.
//
// Page scripts: each builder returns one immediately invoked function; its
// value is the script's result. All five run in one isolated script world of
// the page (the same world for all: they share page globals, e.g. the mute
// script's choice is read by the autoplay script). Report contract of the cleaner: the web player defines, in that same
// world, a global object named by scriptMessageHandlerName ("nimbAdShield")
// with a function postMessage(obj). The cleaner posts only when
//     window.nimbAdShield && typeof window.nimbAdShield.postMessage === "function"
// holds, and posts {hiddenCount: n} where n is the number of elements it has
// hidden in this document so far (it grows; it is posted after each sweep that
// hid something). Page globals begin "__nimbTV", attributes "data-nimbtv-".
// Results read by the web player:
//   videoFocusScriptSource(true)   -> true when a player was lifted, else false
//   videoFocusScriptSource(false)  -> true
//   autoPlayLiveStreamScriptSource -> "already_playing", "upgraded_iframe",
//                                     "playing", "clicked_play" or "attempted"
//   setMediaMutedScriptSource(m)   -> m
// Page errors in the scripts never reach the user.
//
// Threading: constants and pure functions, callable from any thread; the
// tables are built once, on first use (thread-safe static initialisation).

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace TVWebBroadcastAdShield {

// The application's identifier at the front of the keys below
// (NimbSuiteApps::bundleIdentifier of the TV application).
inline constexpr QLatin1String bundleIdentifier{"com.quenvaris.nimbtv"};
// The name under which the rule list is kept once compiled.
inline constexpr QLatin1String ruleListIdentifier{"com.quenvaris.nimbtv.web-ad-shield.v2"};
// The global the cleaner posts its count to (see the contract above).
inline constexpr QLatin1String scriptMessageHandlerName{"nimbAdShield"};
// User-defaults Booleans; both count as on when absent or not a Boolean.
inline constexpr QLatin1String enabledDefaultsKey{"com.quenvaris.nimbtv.webAdShieldEnabled"};
inline constexpr QLatin1String videoFocusDefaultsKey{"com.quenvaris.nimbtv.webVideoFocusEnabled"};
inline constexpr bool defaultVideoFocusEnabled = true;

// The YouTube domain of the ad-path patterns and the embed selectors.
inline constexpr QLatin1String youTubeDomain{"youtube.com"};

// 100 lower-case host suffixes (no scheme, port, path or leading dot).
const QStringList &blockedHostSuffixes();
// 4 url-filter patterns: ^https?://([^/]+\.)?youtube\.com followed by
// "/pagead/", "/api/stats/ads", "/ptracking" and "/get_midroll_".
const QStringList &blockedURLFilterPatterns();
// 71 CSS selectors hidden on every page with the shield on.
const QStringList &cosmeticHideSelectors();

// The 105-rule list as compact JSON text; "[]" if it cannot be written.
QString contentRuleListJSON();

// True when the host (any case, dots and spaces at either end ignored) is a
// listed suffix or ends with "." and one. Empty hosts are never blocked.
bool matchesBlockedHost(const QString &host);

// True = refuse the navigation to `to`. `from` is the page's current address;
// std::nullopt (or an address without a host) means there is none, which makes
// every navigation cross-site.
bool shouldBlockNavigation(const QUrl &to, const std::optional<QUrl> &from);

// Two lower-case hosts are one site when equal, or when their last k labels
// agree (k = 3 when either ends in ".com.tr" or ".co.uk", else 2; a host with
// fewer than k labels matches only itself). IPv4/IPv6 literals are one site
// only when they are the same address.
bool isSameSite(const QString &a, const QString &b);

// s as a double-quoted JSON string literal (also a valid JavaScript string
// literal); "\"\"" if it cannot be written.
QString encodeJSONString(const QString &s);

// Page scripts (see the contract above).
// The cosmetic cleaner: a user script for the main frame, at document end.
QString cosmeticCleanerUserScriptSource();
// Video focus: true lifts the largest live player to fill the view (undoing
// any earlier run first); false removes every trace of it.
QString videoFocusScriptSource(bool enabled);
// One autoplay attempt in the main frame.
QString autoPlayLiveStreamScriptSource();
// Mutes or unmutes every media element (unmuting sets volume 1.0) and
// remembers the choice for the autoplay script.
QString setMediaMutedScriptSource(bool muted);
// A user script for all frames, at document end: in a subframe it runs one
// autoplay attempt after 350 ms and, unless that found a video playing, one more
// 900 ms later; in the top frame it does nothing.
QString subframeAutoPlayUserScriptSource();

} // namespace TVWebBroadcastAdShield
