// The page scripts of the ad shield. Each builder returns one immediately
// invoked function; the header states what each returns and how the cleaner
// reports. The scripts share their state through page globals ("__nimbTV…")
// and element attributes ("data-nimbtv-…"), so they must all run in the same
// script world.

#include "TVWebBroadcastAdShield.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace TVWebBroadcastAdShield {

namespace {

// The embedded players the video focus lifts and the autoplay upgrades.
QString jsonArrayText(const QStringList &items)
{
    // Compact JSON array text is also a valid JavaScript array literal, so the result can be
    // pasted straight into a script. The JSON writer escapes the double quotes inside attribute
    // selectors: [id^="x"] becomes "[id^=\"x\"]", which the page reads back as the original
    // selector.
    const QByteArray bytes = QJsonDocument(QJsonArray::fromStringList(items)).toJson(QJsonDocument::Compact);
    // The fallback keeps the script parseable: an empty text would leave "var SELECTORS = ;", a
    // syntax error that stops the whole cleaner.
    return bytes.isEmpty() ? QStringLiteral("[]") : QString::fromUtf8(bytes);
}

// The embedded players (YouTube, its no-cookie twin, Dailymotion, Vimeo) as a
// JavaScript array literal, in that order.
QString embedSelectorsArray()
{
    // The order matters to the video focus, which tries these selectors one at a time and stops at
    // the first with a large enough match. The autoplay joins them into one selector instead, so
    // there the frames come in document order. Each src test is a substring match and so accepts
    // any scheme or subdomain.
    return jsonArrayText({
        QStringLiteral("iframe[src*=\"%1/embed\"]").arg(QString(youTubeDomain)),
        QStringLiteral("iframe[src*=\"youtube-nocookie.com/embed\"]"),
        QStringLiteral("iframe[src*=\"dailymotion.com/embed\"]"),
        QStringLiteral("iframe[src*=\"vimeo.com/video\"]"),
    });
}

// Stops in the middle of an assignment: cosmeticCleanerUserScriptSource() must append the selector
// array next, then the CSS_TEXT declaration, then kCleanerBody. The window flag turns a second
// injection into the same page into a no-op, so there is one set of timers and one observer.
const char kCleanerHead[] = R"JS((function () {
  if (window.__nimbTVAdShieldInstalled) { return; }
  window.__nimbTVAdShieldInstalled = true;
  var SELECTORS = )JS";

// The leading semicolon closes the CSS_TEXT declaration. hide() marks what it hides, so an element
// is counted once over all sweeps, and it refuses anything that is or holds a player; as every
// iframe counts as one, iframe selectors act through the style sheet alone. Overlay matches must
// also be fixed or sticky and larger than 120 by 24 pixels. Scrolling is released only while the
// focus style is absent, because that style hides overflow on purpose. Sweeps run at once and
// after 600, 1800 and 4500 ms; the observer folds bursts of changes into one sweep per 250 ms and
// stops after 18 s.
const char kCleanerBody[] = R"JS(;
  var SKIP_SELECTORS = ['.ytp-ad-skip-button', '.ytp-skip-ad-button', '.ytp-ad-skip-button-modern',
    '.vjs-ad-skip-button', '.jw-skip', '[class*="skip-ad"]', '[class*="ad-skip"]'];
  var OVERLAY_SELECTORS = ['[id*="cookie"]', '[class*="cookie"]', '[class*="kvkk"]', '[id*="kvkk"]',
    '[class*="privacy-banner"]', '[class*="consent-banner"]', '[id*="onetrust"]', '.fc-consent-root'];
  var PLAYER_SELECTOR = 'video, [data-vp="tmdvpcontainer"], [data-type="playerlive"], ' +
    'iframe[src*="youtube"], iframe[src*="vimeo"], iframe[src*="dailymotion"], .video-js, .jwplayer';
  var hiddenCount = 0;

  function ensureStyle() {
    if (document.getElementById('nimbtv-ad-shield-style')) { return; }
    var style = document.createElement('style');
    style.id = 'nimbtv-ad-shield-style';
    style.textContent = CSS_TEXT;
    (document.head || document.documentElement).appendChild(style);
  }

  function containsPlayer(el) {
    if (el.tagName === 'VIDEO' || el.tagName === 'IFRAME') { return true; }
    return el.querySelector(PLAYER_SELECTOR) !== null;
  }

  function isHidden(el) {
    return el.getAttribute('data-nimbtv-hidden') === '1';
  }

  function hide(el) {
    if (!el || el.nodeType !== 1 || isHidden(el) || containsPlayer(el)) { return false; }
    el.setAttribute('data-nimbtv-hidden', '1');
    el.style.setProperty('display', 'none', 'important');
    el.style.setProperty('visibility', 'hidden', 'important');
    hiddenCount += 1;
    return true;
  }

  function report() {
    try {
      if (window.HANDLER && typeof window.HANDLER.postMessage === 'function') {
        window.HANDLER.postMessage({ hiddenCount: hiddenCount });
      }
    } catch (e) {}
  }

  function releaseOverflow(el) {
    if (el && getComputedStyle(el).overflow === 'hidden') {
      el.style.setProperty('overflow', 'auto', 'important');
    }
  }

  function sweep() {
    var hidNow = 0;
    var i, j, list;
    ensureStyle();
    for (i = 0; i < SELECTORS.length; i++) {
      try { list = document.querySelectorAll(SELECTORS[i]); } catch (e) { continue; }
      for (j = 0; j < list.length; j++) {
        if (hide(list[j])) { hidNow += 1; }
      }
    }
    for (i = 0; i < OVERLAY_SELECTORS.length; i++) {
      try { list = document.querySelectorAll(OVERLAY_SELECTORS[i]); } catch (e) { continue; }
      for (j = 0; j < list.length; j++) {
        try {
          var el = list[j];
          if (isHidden(el) || containsPlayer(el)) { continue; }
          var position = getComputedStyle(el).position;
          if (position !== 'fixed' && position !== 'sticky') { continue; }
          var box = el.getBoundingClientRect();
          if (box.width > 120 && box.height > 24 && hide(el)) { hidNow += 1; }
        } catch (e) {}
      }
    }
    if (!document.getElementById('nimbtv-video-focus-style')) {
      try {
        releaseOverflow(document.body);
        releaseOverflow(document.documentElement);
      } catch (e) {}
    }
    for (i = 0; i < SKIP_SELECTORS.length; i++) {
      try {
        var skip = document.querySelector(SKIP_SELECTORS[i]);
        if (skip && skip.offsetParent !== null && typeof skip.click === 'function') { skip.click(); }
      } catch (e) {}
    }
    if (hidNow > 0) { report(); }
  }

  sweep();
  setTimeout(sweep, 600);
  setTimeout(sweep, 1800);
  setTimeout(sweep, 4500);

  try {
    if (document.body) {
      var pending = false;
      var observer = new MutationObserver(function () {
        if (pending) { return; }
        pending = true;
        setTimeout(function () { pending = false; sweep(); }, 250);
      });
      observer.observe(document.body, { childList: true, subtree: true });
      setTimeout(function () { observer.disconnect(); }, 18000);
    }
  } catch (e) {}
})();
)JS";

// Clears the previous run's style and marks first, so sizes are measured without them. The target
// is the largest match of the first PRIORITY selector that has one of at least 200 by 120 pixels,
// then the largest video, then the largest iframe not on the excluded list. A video gives way to
// its parent when the parent has 90% of its area: for 640x360 (230400) the parent needs 207360.
// Ancestors lose transform, filter, contain and the like because these would make position: fixed
// relative to the ancestor instead of the window. Returns false when nothing qualifies.
const char kVideoFocusApply[] = R"JS((function () {
  var STYLE_ID = 'nimbtv-video-focus-style';
  var old = document.getElementById(STYLE_ID);
  if (old && old.parentNode) { old.parentNode.removeChild(old); }
  var marked = document.querySelectorAll('[data-nimbtv-focus-target], [data-nimbtv-focus-ancestor]');
  for (var m = 0; m < marked.length; m++) {
    marked[m].removeAttribute('data-nimbtv-focus-target');
    marked[m].removeAttribute('data-nimbtv-focus-ancestor');
  }

  function area(el) {
    try {
      var box = el.getBoundingClientRect();
      return (box.width >= 200 && box.height >= 120) ? box.width * box.height : 0;
    } catch (e) { return 0; }
  }

  function largest(list, accept) {
    var best = null;
    var bestArea = 0;
    for (var i = 0; i < list.length; i++) {
      if (accept && !accept(list[i])) { continue; }
      var a = area(list[i]);
      if (a > bestArea) { best = list[i]; bestArea = a; }
    }
    return best;
  }

  var PRIORITY = ['[data-vp="tmdvpcontainer"]', '[data-type="playerlive"]', '.aparaLivePlayerFrame',
    '.rmp-container', '.video-js', '.jwplayer', '.clappr-player', '.plyr', '.bitmovinplayer-container',
    '.flowplayer'].concat(EMBED_SELECTORS, ['[id*="live-player"]', '[class*="live-player"]', '[class*="video-player"]']);
  var FRAME_EXCLUDED = ['doubleclick', 'googlesyndication', 'criteo', 'facebook', 'twitter'];

  var target = null;
  for (var p = 0; p < PRIORITY.length && !target; p++) {
    target = largest(document.querySelectorAll(PRIORITY[p]));
  }
  if (!target) {
    var video = largest(document.querySelectorAll('video'));
    if (video) {
      var parent = video.parentElement;
      target = (parent && area(parent) >= 0.9 * area(video)) ? parent : video;
    }
  }
  if (!target) {
    target = largest(document.querySelectorAll('iframe'), function (frame) {
      var src = (frame.getAttribute('src') || '').toLowerCase();
      if (!src || src === 'about:blank') { return false; }
      for (var f = 0; f < FRAME_EXCLUDED.length; f++) {
        if (src.indexOf(FRAME_EXCLUDED[f]) !== -1) { return false; }
      }
      return true;
    });
  }
  if (!target) { return false; }

  var root = document.documentElement;
  root.setAttribute('data-nimbtv-video-focus', '1');
  target.setAttribute('data-nimbtv-focus-target', '1');
  for (var up = target.parentElement; up && up !== root; up = up.parentElement) {
    up.setAttribute('data-nimbtv-focus-ancestor', '1');
  }

  var H = 'html[data-nimbtv-video-focus="1"]';
  var T = '[data-nimbtv-focus-target="1"]';
  var style = document.createElement('style');
  style.id = STYLE_ID;
  style.textContent =
    H + ', ' + H + ' body { background: #000 !important; overflow: hidden !important;' +
      ' margin: 0 !important; padding: 0 !important; }\n' +
    H + ' header, ' + H + ' nav, ' + H + ' footer { visibility: hidden !important;' +
      ' pointer-events: none !important; z-index: 0 !important; }\n' +
    '[data-nimbtv-focus-ancestor="1"] { visibility: visible !important; overflow: visible !important;' +
      ' transform: none !important; filter: none !important; perspective: none !important;' +
      ' contain: none !important; will-change: auto !important; clip: auto !important;' +
      ' clip-path: none !important; z-index: auto !important; opacity: 1 !important; }\n' +
    T + ', ' + H + ' [data-vp="tmdvpcontainer"], ' + H + ' [data-type="playerlive"] {' +
      ' display: block !important; visibility: visible !important; opacity: 1 !important;' +
      ' pointer-events: auto !important; position: fixed !important; top: 0 !important;' +
      ' left: 0 !important; right: 0 !important; bottom: 0 !important; inset: 0 !important;' +
      ' width: 100vw !important; height: 100vh !important; min-width: 100vw !important;' +
      ' max-width: 100vw !important; min-height: 100vh !important; max-height: 100vh !important;' +
      ' margin: 0 !important; padding: 0 !important; z-index: 2147483646 !important;' +
      ' background: #000 !important; }\n' +
    T + ' .rmp-content, ' + T + ' .video-js, ' + T + ' video, ' + T + ' iframe, ' +
      H + ' [data-vp="tmdvpcontainer"] .rmp-content, ' + H + ' [data-vp="tmdvpcontainer"] video {' +
      ' width: 100% !important; height: 100% !important; max-width: 100% !important;' +
      ' max-height: 100% !important; object-fit: contain !important; }\n';
  (document.head || root).appendChild(style);

  try {
    window.scrollTo(0, 0);
    window.dispatchEvent(new Event('resize'));
  } catch (e) {}
  return true;
})();
)JS";

// Undoes kVideoFocusApply by the same style id and attributes; the cleaner tests that id too, so a
// rename has to reach all three scripts. Once the style is gone, the cleaner's next sweep may
// release overflow again. The resize event lets players lay themselves out for their restored
// size.
const char kVideoFocusRemove[] = R"JS((function () {
  document.documentElement.removeAttribute('data-nimbtv-video-focus');
  var style = document.getElementById('nimbtv-video-focus-style');
  if (style && style.parentNode) { style.parentNode.removeChild(style); }
  var marked = document.querySelectorAll('[data-nimbtv-focus-target], [data-nimbtv-focus-ancestor]');
  for (var i = 0; i < marked.length; i++) {
    marked[i].removeAttribute('data-nimbtv-focus-target');
    marked[i].removeAttribute('data-nimbtv-focus-ancestor');
  }
  try { window.dispatchEvent(new Event('resize')); } catch (e) {}
  return true;
})();
)JS";

// Works in stages and returns at the first that settles the matter. At most one embed is reloaded
// per run, and handled frames are marked so a later run moves on. Otherwise a playing video sets
// the done flag, which ends later runs at once. Failing that, the largest video is primary, with
// 1000000 added for a preferred one: 300x200 scores 1060000 and beats 1280x720 (921600), but not
// 1920x1080 (2073600). A button gets at most two clicks, and none if it looks like a pause
// control, since that would stop playback. A rejected play() is retried muted and unmuted 600 ms
// later.
const char kAutoPlay[] = R"JS((function () {
  if (window.__nimbTVAutoPlayDone === true) { return 'already_playing'; }
  var EMBEDS = EMBED_SELECTORS.join(', ');
  var i;

  try {
    var hinted = document.querySelectorAll('[data-vp="tmdvpcontainer"], [data-type="playerlive"]');
    for (i = 0; i < hinted.length; i++) {
      if (!hinted[i].hasAttribute('data-autoplay')) { hinted[i].setAttribute('data-autoplay', 'true'); }
    }
  } catch (e) {}

  var upgraded = false;
  try {
    var frames = document.querySelectorAll(EMBEDS);
    for (i = 0; i < frames.length && !upgraded; i++) {
      var frame = frames[i];
      if (frame.getAttribute('data-nimbtv-autoplay') === '1') { continue; }
      var allow = frame.getAttribute('allow') || '';
      if (allow.toLowerCase().indexOf('autoplay') === -1) {
        frame.setAttribute('allow', (allow ? allow + '; ' : '') +
          'autoplay; fullscreen; encrypted-media; picture-in-picture');
      }
      var src = frame.getAttribute('src');
      var address = null;
      if (src) {
        try { address = new URL(src, window.location.href); } catch (e) { address = null; }
      }
      if (address && address.searchParams.get('autoplay') !== '1') {
        address.searchParams.set('autoplay', '1');
        address.searchParams.set('playsinline', '1');
        frame.setAttribute('data-nimbtv-autoplay', '1');
        frame.src = address.toString();
        upgraded = true;
      } else {
        frame.setAttribute('data-nimbtv-autoplay', '1');
      }
    }
  } catch (e) {}
  if (upgraded) { return 'upgraded_iframe'; }

  var primary = null;
  var playing = false;
  try {
    var preferred = document.querySelector('[data-vp="tmdvpcontainer"] video, .rmp-video, .video-js video, .jw-video');
    var candidates = preferred ? [preferred] : [];
    var videos = document.querySelectorAll('video');
    for (i = 0; i < videos.length; i++) {
      if (candidates.indexOf(videos[i]) === -1) { candidates.push(videos[i]); }
    }
    for (i = 0; i < candidates.length && !playing; i++) {
      var c = candidates[i];
      if (!c.paused && !c.ended && c.readyState >= 2) {
        if (window.__nimbTVForceMuted === true) {
          c.muted = true;
        } else if (c.getAttribute('data-nimbtv-temp-muted') === '1') {
          c.muted = false;
          c.removeAttribute('data-nimbtv-temp-muted');
        }
        window.__nimbTVAutoPlayDone = true;
        playing = true;
      }
    }
    if (!playing) {
      var bestScore = -1;
      for (i = 0; i < candidates.length; i++) {
        var box = candidates[i].getBoundingClientRect();
        var score = box.width * box.height + (candidates[i] === preferred ? 1000000 : 0);
        if (score > bestScore) { bestScore = score; primary = candidates[i]; }
      }
    }
  } catch (e) {}
  if (playing) { return 'playing'; }

  function isVisible(el) {
    try {
      var cs = window.getComputedStyle(el);
      if (cs.display === 'none' || cs.visibility === 'hidden' || parseFloat(cs.opacity) < 0.05) { return false; }
      var box = el.getBoundingClientRect();
      return box.width > 12 && box.height > 12;
    } catch (e) { return false; }
  }

  var PLAY_SELECTORS = ['.vjs-big-play-button', '.rmp-overlay-button', '.rmp-play-pause',
    '.jw-display-icon-container', '.jw-icon-display', '.plyr__control--overlaid', '.ytp-large-play-button',
    '.fp-playbtn', '[data-vp="tmdvpcontainer"] button[class*="play" i]', 'button[aria-label="Play" i]',
    'button[aria-label="Oynat" i]', 'button[title="Play" i]', 'button[title="Oynat" i]'];
  var PAUSE_WORDS = ['pause', 'duraklat', 'vjs-playing', 'jw-state-playing', 'rmp-playing'];
  var clicked = false;
  for (var s = 0; s < PLAY_SELECTORS.length && !clicked; s++) {
    var buttons;
    try { buttons = document.querySelectorAll(PLAY_SELECTORS[s]); } catch (e) { continue; }
    for (var b = 0; b < buttons.length; b++) {
      var button = buttons[b];
      if (!isVisible(button)) { continue; }
      var words = [button.getAttribute('aria-label') || '', button.getAttribute('title') || '',
        button.getAttribute('class') || ''].join(' ').toLowerCase();
      var isPause = false;
      for (var w = 0; w < PAUSE_WORDS.length; w++) {
        if (words.indexOf(PAUSE_WORDS[w]) !== -1) { isPause = true; }
      }
      if (isPause) { continue; }
      var clicks = parseInt(button.getAttribute('data-nimbtv-play-clicks') || '0', 10);
      if (!(clicks >= 0)) { clicks = 0; }
      if (clicks >= 2) { continue; }
      button.setAttribute('data-nimbtv-play-clicks', String(clicks + 1));
      try { button.click(); } catch (e) {}
      clicked = true;
      break;
    }
  }

  try {
    if (primary && primary.paused && !primary.ended) {
      var video = primary;
      if (window.__nimbTVForceMuted === true) { video.muted = true; }
      var first = video.play();
      if (first && typeof first.then === 'function') {
        first.then(function () {
          if (window.__nimbTVForceMuted === true) { video.muted = true; }
          window.__nimbTVAutoPlayDone = true;
        }, function () {
          video.muted = true;
          video.setAttribute('data-nimbtv-temp-muted', '1');
          var second = video.play();
          if (second && typeof second.then === 'function') {
            second.then(function () {
              window.__nimbTVAutoPlayDone = true;
              if (window.__nimbTVForceMuted === true) { return; }
              setTimeout(function () {
                if (window.__nimbTVForceMuted === true) { return; }
                video.muted = false;
                video.removeAttribute('data-nimbtv-temp-muted');
              }, 600);
            }, function () {});
          }
        });
      }
    }
  } catch (e) {}

  return clicked ? 'clicked_play' : 'attempted';
})();
)JS";

// The flag is set before the loop because the autoplay script reads it, even in its delayed
// unmute, so a mute requested meanwhile still holds. It also covers videos the autoplay starts
// later, which this one pass over existing elements cannot reach. Unmuting also restores full
// volume, and the inner try keeps one failing element from ending the loop.
const char kMute[] = R"JS((function () {
  window.__nimbTVForceMuted = MUTED;
  try {
    var media = document.querySelectorAll('video, audio');
    for (var i = 0; i < media.length; i++) {
      try {
        media[i].muted = MUTED;
        if (!MUTED) { media[i].volume = 1.0; }
      } catch (e) {}
    }
  } catch (e) {}
  return MUTED;
})();
)JS";

// Runs in subframes only, and schedules once per frame document. The text ends right after "return
// " because the autoplay expression must begin on that same line: JavaScript ends a return
// statement at a line break, and attempt() would then return undefined without running anything.
const char kSubframeHead[] = R"JS((function () {
  if (window.self === window.top) { return; }
  if (window.__nimbTVSubframeAutoPlayScheduled) { return; }
  window.__nimbTVSubframeAutoPlayScheduled = true;
  function attempt() {
    return )JS";

// The first attempt comes after 350 ms and a second 900 ms later, about 1250 ms in all. Only
// 'playing' and 'already_playing' cancel the second; 'upgraded_iframe', 'attempted',
// 'clicked_play' and a caught 'error' all lead to it. Each call evaluates the whole autoplay
// function afresh.
const char kSubframeBody[] = R"JS(
  }
  function attemptSafely() {
    try { return attempt(); } catch (e) { return 'error'; }
  }
  setTimeout(function () {
    var first = attemptSafely();
    if (first === 'playing' || first === 'already_playing') { return; }
    setTimeout(attemptSafely, 900);
  }, 350);
})();
)JS";

} // namespace

QString cosmeticCleanerUserScriptSource()
{
    // All selectors share one rule, and a browser drops a whole rule when one selector in its list
    // is invalid. The script's own loop queries them one by one inside a try, so there a bad
    // selector costs only itself.
    const QString styleSheet = cosmeticHideSelectors().join(QLatin1String(",\n"))
        + QLatin1String(" { display: none !important; visibility: hidden !important; opacity: 0 !important;"
                        " pointer-events: none !important; height: 0 !important; min-height: 0 !important;"
                        " max-height: 0 !important; overflow: hidden !important; }");
    QString body = QString::fromUtf8(kCleanerBody);
    // Done on the body alone, before the parts are joined, so selector and style text can never be
    // altered by it. The name lands after "window." and must therefore be a plain JavaScript
    // identifier.
    body.replace(QLatin1String("HANDLER"), scriptMessageHandlerName);
    // Both SELECTORS and CSS_TEXT have to be defined ahead of the body, whose first sweep uses
    // them immediately. The style sheet contains line breaks and quotes, so it goes in as an
    // encoded string literal.
    return QString::fromUtf8(kCleanerHead) + jsonArrayText(cosmeticHideSelectors())
        + QLatin1String(";\n  var CSS_TEXT = ") + encodeJSONString(styleSheet) + body;
}

QString videoFocusScriptSource(bool enabled)
{
    // The removal script has no placeholders, so it is returned as it stands.
    if (!enabled)
        return QString::fromUtf8(kVideoFocusRemove);
    QString source = QString::fromUtf8(kVideoFocusApply);
    // The placeholder is an argument of concat(), which flattens the array into PRIORITY. The
    // embeds thus rank after the named player containers and before the loose "live-player" and
    // "video-player" matches.
    source.replace(QLatin1String("EMBED_SELECTORS"), embedSelectorsArray());
    return source;
}

QString autoPlayLiveStreamScriptSource()
{
    QString source = QString::fromUtf8(kAutoPlay);
    // The array literal lands in front of ".join(', ')", so the page builds the combined selector
    // itself.
    source.replace(QLatin1String("EMBED_SELECTORS"), embedSelectorsArray());
    return source;
}

QString setMediaMutedScriptSource(bool muted)
{
    QString source = QString::fromUtf8(kMute);
    // The replacement is case-sensitive, which leaves "__nimbTVForceMuted" and the ".muted"
    // property alone. With false, the volume test becomes "if (!false)" and the volume is raised;
    // with true it is skipped.
    source.replace(QLatin1String("MUTED"), muted ? QLatin1String("true") : QLatin1String("false"));
    return source;
}

QString subframeAutoPlayUserScriptSource()
{
    // Trimming removes the line break at the end of the raw string; without that, the semicolon
    // test below would fail.
    QString attempt = autoPlayLiveStreamScriptSource().trimmed();
    // The semicolon comes off here and is added back in the join, so the return statement ends in
    // exactly one whether or not the source had it.
    if (attempt.endsWith(QLatin1Char(';')))
        attempt.chop(1);
    return QString::fromUtf8(kSubframeHead) + attempt + QLatin1Char(';') + QString::fromUtf8(kSubframeBody);
}

} // namespace TVWebBroadcastAdShield
