/*
 * Builds JavaScript texts that read or act on a web page, turns a snapshot's JSON into compact
 * lines, and judges from words whether an action looks risky. Each script is one self-calling
 * function put together in a fixed order: head opens it, constants carry the C++ arguments, shared
 * helpers follow, and the body closes it and returns a JSON string. No state is kept on the C++
 * side; the snapshot script leaves its ref map and last result on the page's window, where findEl
 * and the next diff look for them. The script builders do not consult isRiskyAction, so a click
 * script is built whatever its verdict would be.
 */
#include "NimbWebPageAgentBridge.h"

#include "NimbJson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace NimbWebPageAgentBridge {

namespace {

QString literal(const QString &text)
{
    return jsonStringLiteral(text);
}

// Clamps before printing, so a script never sees a limit outside its range; with 10 to 200, a
// value of 5 becomes 10 and 999 becomes 200.
QString number(int value, int low, int high)
{
    return QString::number(std::clamp(value, low, high));
}

// Finds the element of a target: "@eN" (or "@N") from the last snapshot while it
// is still in the document, "text=phrase" by its visible text (a whole match
// wins over the shortest containing one), else a CSS selector.
const char *const kFindElement = R"JS(
  function findEl(raw) {
    if (!raw) return null;
    let target = String(raw);
    if (/^@\d+$/.test(target)) target = '@e' + target.slice(1);
    if (target.startsWith('@')) {
      const map = window.__nimbRefMap;
      if (map && map.has(target)) {
        const el = map.get(target);
        return el && el.isConnected ? el : null;
      }
    }
    if (target.toLowerCase().startsWith('text=')) {
      const needle = target.slice(5).trim().toLowerCase();
      let nodes = [];
      try { nodes = document.querySelectorAll('a, button, [role="button"], [role="listitem"], [role="row"], span, div'); } catch (e) {}
      let best = null;
      let bestLength = 0;
      for (const el of nodes) {
        const text = String(el.innerText || el.getAttribute('aria-label') || '').replace(/\s+/g, ' ').trim().toLowerCase();
        if (!text) continue;
        if (text === needle) return el;
        if (text.includes(needle) && (!best || text.length < bestLength)) { best = el; bestLength = text.length; }
      }
      return best;
    }
    try { return document.querySelector(target); } catch (e) { return null; }
  }
)JS";

// A cyan ring around the element for a moment, with an "AI · badge" pill.
const char *const kHighlightRing = R"JS(
  function ring(el, badge) {
    try {
      const r = el.getBoundingClientRect();
      if (!r || !document.body || r.width < 2 || r.height < 2) return;
      const old = document.getElementById('__nimbAgentHighlightRing');
      if (old) old.remove();
      const box = document.createElement('div');
      box.id = '__nimbAgentHighlightRing';
      box.style.cssText = 'position:fixed;left:' + Math.max(0, r.left - 3) + 'px;top:' + Math.max(0, r.top - 3)
        + 'px;width:' + (r.width + 6) + 'px;height:' + (r.height + 6) + 'px;border:2px solid #38E8FF;border-radius:8px;'
        + 'box-shadow:0 0 0 3px rgba(56,232,255,0.22),0 0 18px rgba(56,232,255,0.55),0 6px 18px rgba(0,0,0,0.35);'
        + 'pointer-events:none;z-index:2147483647;opacity:1;transition:opacity 0.35s;';
      if (badge) {
        const pill = document.createElement('div');
        pill.textContent = 'AI · ' + String(badge).slice(0, 36);
        pill.style.cssText = 'position:absolute;left:-2px;top:-22px;padding:2px 8px;color:#38E8FF;background:#071921;'
          + 'border:1px solid rgba(56,232,255,0.6);border-radius:999px;font:600 10px system-ui,sans-serif;white-space:nowrap;';
        box.appendChild(pill);
      }
      document.body.appendChild(box);
      setTimeout(function() { box.style.opacity = '0'; }, 1250);
      setTimeout(function() { box.remove(); }, 1650);
    } catch (e) {}
  }
)JS";

// Splits the rendered text into lines, folds runs of white space into one blank and drops empty
// lines. The diff compares these lines as whole strings, so a change in spacing alone does not
// show up as new content. A null root gives an empty list.
const char *const kMainLines = R"JS(
  function textLines(root) {
    let raw = '';
    try { raw = root ? String(root.innerText || '') : ''; } catch (e) {}
    return raw.split('\n').map(function(l) { return l.replace(/\s+/g, ' ').trim(); }).filter(function(l) { return l.length > 0; });
  }
)JS";

// The list of roots grows while it is walked, which reaches nested shadow trees; the search for
// more stops once 40 are known. Refs are numbered by lines kept, so skipped elements leave no
// gaps, and each run replaces the ref map, even in diff mode. An element line includes its ref: an
// element that moves from @e3 to @e4 counts as one added and one removed. A diff needs an earlier
// snapshot of the same URL, else the full form is returned. Full text keeps its beginning, added
// text its end. Password values appear only as dots.
const char *const kSnapshotBody = R"JS(
  const SELECTORS = {
    all: 'a[href], button, input, textarea, select, [role="button"], [role="textbox"], [role="listitem"], [role="row"], [contenteditable="true"], [tabindex="0"]',
    forms: 'input, textarea, select, [role="textbox"], [contenteditable="true"], button[type="submit"]',
    buttons: 'button, [role="button"], input[type="submit"], input[type="button"]',
    links: 'a[href]'
  };
  const SELECTOR = Object.prototype.hasOwnProperty.call(SELECTORS, MODE) ? SELECTORS[MODE] : SELECTORS.all;
  function clean(t, n) {
    const s = String(t || '').replace(/\s+/g, ' ').trim();
    return s.length > n ? s.slice(0, n) + '…' : s;
  }
  function visible(el) {
    try {
      const style = getComputedStyle(el);
      if (style.display === 'none' || style.visibility === 'hidden' || style.opacity === '0') return false;
      const r = el.getBoundingClientRect();
      return r.width > 1 && r.height > 1;
    } catch (e) { return false; }
  }
  const roots = [document];
  const knownRoots = new Set(roots);
  for (let i = 0; i < roots.length && roots.length < 40; i++) {
    let all = [];
    try { all = roots[i].querySelectorAll('*'); } catch (e) {}
    for (const el of all) {
      if (el.shadowRoot && !knownRoots.has(el.shadowRoot)) { knownRoots.add(el.shadowRoot); roots.push(el.shadowRoot); }
    }
  }
  const refMap = new Map();
  window.__nimbRefMap = refMap;
  const lines = [];
  const seen = new Set();
  for (const root of roots) {
    let nodes = [];
    try { nodes = root.querySelectorAll(SELECTOR); } catch (e) {}
    for (const el of nodes) {
      if (seen.has(el) || !visible(el)) continue;
      seen.add(el);
      if (lines.length >= MAX_NODES) break;
      const tag = el.tagName.toLowerCase();
      const type = String(el.getAttribute('type') || '').toLowerCase();
      const role = el.getAttribute('role') || '';
      const aria = clean(el.getAttribute('aria-label') || el.getAttribute('title'), 80);
      const placeholder = clean(el.getAttribute('placeholder'), 60);
      const text = clean(el.innerText || el.textContent, 90);
      let value = '';
      if (tag === 'input' || tag === 'textarea' || tag === 'select') {
        if (type === 'password') value = el.value ? '••••' : '';
        else value = clean(el.value, 60);
      }
      const label = aria || text || placeholder || (el.getAttribute('data-testid') || '');
      const editable = el.isContentEditable === true;
      if (!label && !(tag === 'input' || tag === 'textarea' || editable)) continue;
      const ref = '@e' + (lines.length + 1);
      refMap.set(ref, el);
      const kind = (editable || role === 'textbox') ? 'textbox' : role === 'button' ? 'button' : (tag === 'input' && type) ? 'input:' + type : tag;
      const parts = [ref, '[' + kind + ']'];
      if (label) parts.push('"' + label + '"');
      if (value) parts.push('val="' + value + '"');
      if (el.disabled === true || el.getAttribute('aria-disabled') === 'true') parts.push('(disabled)');
      lines.push(parts.join(' '));
    }
    if (lines.length >= MAX_NODES) break;
  }
  let main = null;
  try { main = document.querySelector('main, [role="main"], #main') || document.body; } catch (e) { main = document.body; }
  const normalised = textLines(main);
  let bodyText = normalised.join('\n');
  if (bodyText.length > MAX_TEXT) bodyText = bodyText.slice(0, MAX_TEXT) + '\n…[truncated]';
  const title = String(document.title || '');
  const url = String(window.location.href || '');
  const previous = window.__nimbLastSnapshot;
  window.__nimbLastSnapshot = { url: url, title: title, elements: lines, lines: normalised };
  if (DIFF && previous && previous.url === url) {
    const before = new Set(previous.elements);
    const now = new Set(lines);
    const addedElements = lines.filter(function(l) { return !before.has(l); });
    const removedCount = previous.elements.filter(function(l) { return !now.has(l); }).length;
    const beforeLines = new Set(previous.lines);
    let addedText = normalised.filter(function(l) { return !beforeLines.has(l); }).join('\n');
    if (addedText.length > MAX_TEXT) addedText = addedText.slice(addedText.length - MAX_TEXT);
    const unchanged = addedElements.length === 0 && removedCount === 0 && addedText.length === 0 && previous.title === title;
    return JSON.stringify({ ok: true, isDiff: true, unchanged: unchanged, title: title, url: url, nodeCount: lines.length,
      addedElements: addedElements, removedCount: removedCount, addedText: addedText });
  }
  return JSON.stringify({ ok: true, isDiff: false, title: title, url: url, nodeCount: lines.length, elements: lines, text: bodyText });
})();)JS";

// Keeps the last MAX characters where the full snapshot keeps the first, so in a long conversation
// the messages at the bottom survive the cut. The cut counts characters and may fall in the middle
// of a line. Without a matching container the whole body is read.
const char *const kExtractBody = R"JS(
  let root = null;
  try { root = document.querySelector('#main, main, [role="main"], .messages-layout, [data-testid="conversation-panel-messages"]') || document.body; } catch (e) { root = document.body; }
  let text = textLines(root).join('\n');
  if (text.length > MAX) text = text.slice(text.length - MAX);
  return JSON.stringify({ ok: true, title: String(document.title || ''), url: String(window.location.href || ''), text: text });
})();)JS";

// Looks the target up without focusing, scrolling or clicking. The label joins aria-label, title,
// data-testid and the first 80 characters of text with blanks, so a data-testid of "send" stands
// as a word of its own, in the form containsWordAt can match.
const char *const kInspectBody = R"JS(
  const el = findEl(TARGET);
  if (!el) return JSON.stringify({ ok: false, found: false, label: '' });
  const parts = [el.getAttribute('aria-label'), el.getAttribute('title'), el.getAttribute('data-testid'),
    String(el.innerText || '').slice(0, 80)].filter(function(p) { return p; });
  return JSON.stringify({ ok: true, found: true, tag: el.tagName.toLowerCase(), label: parts.join(' ') });
})();)JS";

// Scrolling is instant so that the ring, placed by window coordinates, is measured where the
// element comes to rest. The label is read before the click because the page's handler may change
// or remove the element. An empty BADGE falls back to that label, then to "Click". The result ok:
// true means that click() did not throw, not that the page reacted.
const char *const kClickBody = R"JS(
  const el = findEl(TARGET);
  if (!el) return JSON.stringify({ ok: false, error: 'Target not found: ' + TARGET });
  try { el.scrollIntoView({ block: 'center', inline: 'center', behavior: 'instant' }); } catch (e) {}
  try { el.focus(); } catch (e) {}
  const resolvedLabel = String(el.getAttribute('aria-label') || el.innerText || el.tagName || '').replace(/\s+/g, ' ').trim().slice(0, 80);
  ring(el, BADGE || resolvedLabel || 'Click');
  try { el.click(); } catch (e) { return JSON.stringify({ ok: false, error: String(e) }); }
  return JSON.stringify({ ok: true, clicked: resolvedLabel });
})();)JS";

// Only an empty target falls back to the list of likely input fields; a target that was given but
// not found is an error, so the text cannot land in some other field. In a contenteditable element
// everything is selected first, so the insertion replaces the old text. For input and textarea the
// setter is taken from the prototype chain, passing over a value property that a framework such as
// React defines on the element itself. The input and change events are sent by hand because
// setting a value from script raises none.
const char *const kFillBody = R"JS(
  let el = findEl(TARGET);
  if (!el && !TARGET) {
    const composers = ['footer [contenteditable="true"][role="textbox"]', '[data-testid="conversation-compose-box-input"]',
      '#editable-message-text', '[role="textbox"][contenteditable="true"]', 'textarea', 'input[type="text"]', 'input[type="search"]'];
    for (const selector of composers) {
      try { el = document.querySelector(selector); } catch (e) { el = null; }
      if (el) break;
    }
  }
  if (!el) return JSON.stringify({ ok: false, error: 'Input element not found: ' + TARGET });
  try { el.scrollIntoView({ block: 'center', behavior: 'instant' }); } catch (e) {}
  try { el.focus(); } catch (e) {}
  ring(el, BADGE || 'Draft');
  const tag = el.tagName.toLowerCase();
  if (el.isContentEditable === true) {
    try {
      const selection = window.getSelection();
      const range = document.createRange();
      range.selectNodeContents(el);
      selection.removeAllRanges();
      selection.addRange(range);
      if (!document.execCommand('insertText', false, VALUE)) {
        el.textContent = VALUE;
        el.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: VALUE }));
      }
    } catch (e) {
      el.textContent = VALUE;
      el.dispatchEvent(new Event('input', { bubbles: true }));
    }
    return JSON.stringify({ ok: true, mode: 'contenteditable', length: VALUE.length });
  }
  if (tag === 'input' || tag === 'textarea') {
    let setter = null;
    for (let proto = Object.getPrototypeOf(el); proto && !setter; proto = Object.getPrototypeOf(proto)) {
      const descriptor = Object.getOwnPropertyDescriptor(proto, 'value');
      if (descriptor && descriptor.set) setter = descriptor.set;
    }
    if (setter) setter.call(el, VALUE); else el.value = VALUE;
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
    return JSON.stringify({ ok: true, mode: tag, length: VALUE.length });
  }
  return JSON.stringify({ ok: false, error: 'Target is not an editable field (' + tag + ')' });
})();)JS";

// The key goes to whatever has the focus, which the click and fill scripts set, so their order
// before this one matters. The events reach the page's own handlers, but for events made by script
// the browser does not type the character itself; ok: true says only that they were sent.
const char *const kKeyBody = R"JS(
  const target = document.activeElement || document.body;
  for (const type of ['keydown', 'keypress', 'keyup'])
    target.dispatchEvent(new KeyboardEvent(type, { key: KEY, code: KEY, bubbles: true, cancelable: true }));
  return JSON.stringify({ ok: true, key: KEY });
})();)JS";

// Any direction other than top, bottom or up scrolls down. Instant scrolling lets the progress be
// read straight after the move: with a height of 3000, a visible part of 1000 and scrollTop 500 it
// is 500 / 2000, or 25 percent. The lower bound of 1 keeps a page that fits its window from
// dividing by zero; it reports 0.
const char *const kScrollBody = R"JS(
  let scroller = null;
  try { scroller = document.querySelector('[data-testid="conversation-panel-messages"], .MessageList, [role="main"], main'); } catch (e) {}
  scroller = scroller || document.scrollingElement || document.documentElement;
  if (!scroller) return JSON.stringify({ ok: false, error: 'No scrollable container' });
  if (DIR === 'top') scroller.scrollTo({ top: 0, behavior: 'instant' });
  else if (DIR === 'bottom') scroller.scrollTo({ top: scroller.scrollHeight, behavior: 'instant' });
  else if (DIR === 'up') scroller.scrollBy({ top: -PX, behavior: 'instant' });
  else scroller.scrollBy({ top: PX, behavior: 'instant' });
  const max = Math.max(1, scroller.scrollHeight - scroller.clientHeight);
  return JSON.stringify({ ok: true, direction: DIR, progressPercent: Math.round(scroller.scrollTop / max * 100) });
})();)JS";

// Opens the function that the "})();" at the end of each body closes. The wrapper keeps constants
// such as TARGET out of the page's global scope, so that a second script in the same page can
// declare them again.
QString head()
{
    return QStringLiteral("(function() {\n");
}

// Matches the pattern as a word bounded by blanks or the ends of the text, or inside double
// quotes, so "resend code" does not match "send". After "=" no right-hand boundary is asked for:
// both "text=send" and "id=send-now" match. The text must already be in lower case, like the
// patterns.
bool containsWordAt(const QString &text, const QString &pattern)
{
    return text == pattern || text.contains(QLatin1Char(' ') + pattern + QLatin1Char(' '))
        || text.startsWith(pattern + QLatin1Char(' ')) || text.endsWith(QLatin1Char(' ') + pattern)
        || text.contains(QLatin1Char('=') + pattern) || text.contains(QLatin1Char('"') + pattern + QLatin1Char('"'));
}

// Accepts only whole numbers: 12 passes, 2.5 and "12" do not. JSON numbers arrive as doubles, and
// the limit of 9e15 lies just below 2^53, up to which a double holds each whole number exactly; it
// also keeps the cast to qint64 in range.
std::optional<qint64> integerOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (d != std::trunc(d) || std::fabs(d) > 9e15)
        return std::nullopt;
    return qint64(d);
}

std::optional<QStringList> stringsOf(const QJsonValue &value)
{
    return NimbJson::Value<QStringList>::read(value);
}

} // namespace

// English and Turkish words for sending, paying, deleting and the like. New entries must be in
// lower case, since isRiskyAction lowers its text before comparing.
const QStringList &riskyButtonPatterns()
{
    // The spellings without Turkish letters also serve capitals: QString::toLower ignores the
    // locale and turns "SATIN AL" into "satin al" with a dotted i, which "satın al" would not
    // match.
    static const QStringList patterns{
        QStringLiteral("send"),      QStringLiteral("gönder"),        QStringLiteral("gonder"),
        QStringLiteral("reply"),     QStringLiteral("yanıtla"),       QStringLiteral("pay"),
        QStringLiteral("öde"),       QStringLiteral("ode"),           QStringLiteral("checkout"),
        QStringLiteral("buy"),       QStringLiteral("satın al"),      QStringLiteral("satin al"),
        QStringLiteral("purchase"),  QStringLiteral("order"),         QStringLiteral("sipariş"),
        QStringLiteral("delete"),    QStringLiteral("sil"),           QStringLiteral("remove"),
        QStringLiteral("kaldır"),    QStringLiteral("kaldir"),        QStringLiteral("block"),
        QStringLiteral("engelle"),   QStringLiteral("report"),        QStringLiteral("şikayet"),
        QStringLiteral("transfer"),  QStringLiteral("confirm payment"), QStringLiteral("onayla ve öde")};
    return patterns;
}

// Quotes, backslashes and line breaks in the text come out escaped, so a target or value stays a
// single string inside the script and cannot end it early. Text that goes into a script must pass
// through here.
QString jsonStringLiteral(const QString &text)
{
    // QJsonDocument holds only an array or an object at its top, so the text is wrapped in a
    // one-element array and the brackets are cut off again: ["Pay"] becomes "Pay" with its quotes
    // kept.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    if (array.size() < 2 || !array.startsWith('[') || !array.endsWith(']'))
        return QStringLiteral("\"\"");
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Limits are clamped to 10 to 200 nodes and 400 to 16000 characters. An unknown mode is not an
// error; the script then takes the selector for "all". With diff set the stored snapshot is still
// replaced, so each diff is against the run just before it.
QString snapshotScript(int maxNodes, int maxTextChars, const QString &mode, bool diff)
{
    return head() + QStringLiteral("  const MAX_NODES = ") + number(maxNodes, 10, 200)
        + QStringLiteral(";\n  const MAX_TEXT = ") + number(maxTextChars, 400, 16000)
        + QStringLiteral(";\n  const MODE = ") + literal(mode) + QStringLiteral(";\n  const DIFF = ")
        + (diff ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(";") + QString::fromUtf8(kMainLines)
        + QString::fromUtf8(kSnapshotBody);
}

// Takes 500 to 20000 characters. Unlike snapshotScript it leaves the ref map and the stored
// snapshot alone, so refs handed out earlier keep working.
QString extractTextScript(int maxChars)
{
    return head() + QStringLiteral("  const MAX = ") + number(maxChars, 500, 20000) + QStringLiteral(";") + QString::fromUtf8(kMainLines)
        + QString::fromUtf8(kExtractBody);
}

QString inspectTargetScript(const QString &target)
{
    return head() + QStringLiteral("  const TARGET = ") + literal(target) + QStringLiteral(";") + QString::fromUtf8(kFindElement)
        + QString::fromUtf8(kInspectBody);
}

// An absent label and an empty one act alike here: both become an empty BADGE, and the ring then
// shows the element's own label.
QString clickScript(const QString &target, const std::optional<QString> &label)
{
    return head() + QStringLiteral("  const TARGET = ") + literal(target) + QStringLiteral(";\n  const BADGE = ")
        + literal(label.value_or(QString())) + QStringLiteral(";") + QString::fromUtf8(kFindElement) + QString::fromUtf8(kHighlightRing)
        + QString::fromUtf8(kClickBody);
}

// An absent label becomes "Draft" here, an empty one becomes "Draft" inside the script. An empty
// target asks for the fallback search for an input field. The value replaces what the field held
// and is not added to it.
QString fillScript(const QString &target, const QString &value, const std::optional<QString> &label)
{
    return head() + QStringLiteral("  const TARGET = ") + literal(target) + QStringLiteral(";\n  const VALUE = ")
        + literal(value) + QStringLiteral(";\n  const BADGE = ") + literal(label.value_or(QStringLiteral("Draft"))) + QStringLiteral(";")
        + QString::fromUtf8(kFindElement) + QString::fromUtf8(kHighlightRing) + QString::fromUtf8(kFillBody);
}

QString pressKeyScript(const QString &key)
{
    return head() + QStringLiteral("  const KEY = ") + literal(key) + QStringLiteral(";") + QString::fromUtf8(kKeyBody);
}

// The direction is lowered because the script compares exact words; "Top" would otherwise scroll
// down. The amount gives only the distance, clamped to 80 to 3000 pixels, so 0 and negative
// numbers both move 80 in the named direction; top and bottom ignore it.
QString scrollScript(const QString &direction, int amount)
{
    return head() + QStringLiteral("  const DIR = ") + literal(direction.toLower()) + QStringLiteral(";\n  const PX = ")
        + number(amount, 80, 3000) + QStringLiteral(";") + QString::fromUtf8(kScrollBody);
}

// Turns the JSON of snapshotScript into a heading with title and address, followed by sections
// that are left out when empty. Each field is checked for its type and has a fallback, so a
// partial object still gives a readable result.
QString formatCompactSnapshot(const QString &json)
{
    // Whatever does not parse as a JSON object is handed back as it came, so an error text from
    // the page is not lost.
    const auto parsed = NimbJson::parseObject(json.toUtf8());
    if (!parsed)
        return json;
    const QJsonObject &o = *parsed;
    const QJsonValue titleValue = o.value(QStringLiteral("title"));
    const QString title = titleValue.isString() && !titleValue.toString().isEmpty() ? titleValue.toString()
                                                                                     : QStringLiteral("(untitled)");
    const QJsonValue urlValue = o.value(QStringLiteral("url"));
    const QString url = urlValue.isString() ? urlValue.toString() : QString();
    QStringList lines;
    // Only a real true selects the diff form; a missing flag or a text "true" is treated as a full
    // snapshot.
    if (o.value(QStringLiteral("isDiff")) == QJsonValue(true)) {
        if (o.value(QStringLiteral("unchanged")) == QJsonValue(true))
            return QStringLiteral("PAGE (DIFF · UNCHANGED): ") + title + QStringLiteral(" | ") + url
                + QStringLiteral("\nNo changes since previous snapshot.");
        const QStringList added = stringsOf(o.value(QStringLiteral("addedElements"))).value_or(QStringList());
        const qint64 removed = integerOf(o.value(QStringLiteral("removedCount"))).value_or(0);
        const QJsonValue addedTextValue = o.value(QStringLiteral("addedText"));
        const QString addedText = addedTextValue.isString() ? addedTextValue.toString() : QString();
        // The total counts all refs on the page, not only the new ones. Without a usable count it
        // falls back to the number of added lines, the fewest there can be.
        const qint64 total = integerOf(o.value(QStringLiteral("nodeCount"))).value_or(added.size());
        lines << QStringLiteral("PAGE (DIFF): %1 | %2 [total refs: %3, +%4/-%5]")
                     .arg(title, url)
                     .arg(total)
                     .arg(added.size())
                     .arg(removed);
        if (!added.isEmpty()) {
            lines << QStringLiteral("NEW REFS (%1):").arg(added.size());
            // The lines already start with their refs, such as @e4, and are passed on unchanged,
            // because later scripts look the elements up by exactly that text.
            lines << added;
        }
        if (!addedText.isEmpty())
            lines << QStringLiteral("NEW CONTENT:") << addedText;
    } else {
        const QStringList elements = stringsOf(o.value(QStringLiteral("elements"))).value_or(QStringList());
        const QJsonValue textValue = o.value(QStringLiteral("text"));
        const QString text = textValue.isString() ? textValue.toString() : QString();
        lines << QStringLiteral("PAGE: ") + title + QStringLiteral(" | ") + url;
        if (!elements.isEmpty()) {
            lines << QStringLiteral("REFS (%1):").arg(elements.size());
            lines << elements;
        }
        if (!text.isEmpty())
            lines << QStringLiteral("CONTENT:") << text;
    }
    return lines.join(QLatin1Char('\n'));
}

// Judges by wording alone, across the target, the label and the text found on the element. A ref
// such as "@e5" carries no words, so for refs the verdict rests on the two other arguments. A true
// means that a marker or a pattern matched.
bool isRiskyAction(const QString &target, const std::optional<QString> &label,
                   const std::optional<QString> &resolvedElementText)
{
    // The blanks between the parts keep words from running together and give containsWordAt its
    // boundaries: "@e5", no label and "Pay now" become "@e5  pay now", where " pay " matches.
    const QString text
        = (target + QLatin1Char(' ') + label.value_or(QString()) + QLatin1Char(' ') + resolvedElementText.value_or(QString()))
              .toLower()
              .trimmed();
    if (text.isEmpty())
        return false;
    // These are searched as plain substrings because the word test misses some of them: in
    // "#send-button" the word is bounded by "#" and "-", not by blanks or quotes. They are decoded
    // as UTF-8 because one contains "ö".
    for (const char *marker : {"data-testid=\"send\"", "data-icon=\"send\"", "aria-label=\"send\"",
                               "aria-label=\"gönder\"", "send-button", "message-send"}) {
        if (text.contains(QString::fromUtf8(marker)))
            return true;
    }
    // The first match decides, so the order of the patterns does not affect the result.
    for (const QString &pattern : riskyButtonPatterns()) {
        if (containsWordAt(text, pattern))
            return true;
    }
    return false;
}

} // namespace NimbWebPageAgentBridge
