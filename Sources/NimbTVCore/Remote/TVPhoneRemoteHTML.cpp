// The phone remote page: a fixed document in the application's language whose
// script receives the server's token. Every text that comes from the application (names, titles, labels) is
// set with textContent or option.text, never parsed as HTML.
#include "TVPhoneRemotePage.h"

#include "NimbText.h"

namespace {

// The first half of the page stops right after "const TOKEN = ", because render puts the quoted
// token there and kTail carries on with the semicolon. The ids and data-a values are a contract
// with the script in kTail: each button with data-a gets one click handler that sends that value
// as the action with an empty value, and the empty keypad, mosaicList and chList containers are
// filled on every rendered state. A new simple button therefore needs only a data-a here, while a
// renamed id must change in both halves.
const char kHead[] = R"PAGE(<!doctype html>
<html lang="{{lang}}"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1,maximum-scale=1,user-scalable=no,viewport-fit=cover">
<meta name="apple-mobile-web-app-capable" content="yes">
<meta name="theme-color" content="#0B1024">
<title>NimbTV Remote</title>
<link rel="icon" href="data:,">
<style>
:root{--bg1:#16204E;--bg2:#0B0F26;--card:rgba(255,255,255,0.08);--border:rgba(255,255,255,0.16);--accent:#7CA4FF;--cyan:#38E8FF;--live:#FF4D6D;--text:#F6F8FF;--muted:rgba(246,248,255,0.62)}
*{box-sizing:border-box;-webkit-tap-highlight-color:transparent}
body{margin:0;min-height:100vh;color:var(--text);font:15px -apple-system,system-ui,sans-serif;background:radial-gradient(circle at 20% 0,var(--bg1),var(--bg2) 65%)}
main{max-width:450px;margin:0 auto;padding:14px;display:flex;flex-direction:column;gap:11px}
.card{background:var(--card);border:1px solid var(--border);border-radius:20px;padding:13px;backdrop-filter:blur(18px);-webkit-backdrop-filter:blur(18px)}
h2{margin:0 0 8px;font-size:11px;text-transform:uppercase;color:var(--muted);letter-spacing:.08em}
.brand{font-weight:800;display:flex;align-items:center;gap:8px}
.dot{width:9px;height:9px;border-radius:50%;background:#3EE6A8;box-shadow:0 0 10px #3EE6A8}
.row{display:flex;gap:8px;align-items:center}
.grid{display:grid;gap:8px}.g3{grid-template-columns:repeat(3,1fr)}.g4{grid-template-columns:repeat(4,1fr)}.g2{grid-template-columns:repeat(2,1fr)}
button,select,input{font:inherit;color:var(--text);background:rgba(255,255,255,0.06);border:1px solid var(--border);border-radius:13px;padding:11px 8px}
button{transition:transform .1s}button:active{transform:scale(.95);background:rgba(124,164,255,0.25)}
input:focus{outline:none;border-color:var(--cyan)}
select{flex:1;background:rgba(124,164,255,0.18)}
.primary{background:linear-gradient(135deg,rgba(124,164,255,0.55),rgba(56,232,255,0.45));font-weight:700}
.big{padding:18px;font-size:18px}
.play{border-radius:50%;aspect-ratio:1;background:linear-gradient(135deg,#5F8BFF,#38E8FF);color:#091026;font-size:22px}
.rec-on{background:rgba(255,77,109,0.25);border-color:#FF4D6D;color:#FFD1DA}
.livebtn{background:rgba(255,77,109,0.25);color:#FFD1DA}
#nowCh{color:var(--cyan);font-weight:700;margin-top:8px}
#nowTitle{display:-webkit-box;-webkit-line-clamp:2;-webkit-box-orient:vertical;overflow:hidden;margin-top:4px}
.chips{display:flex;flex-wrap:wrap;gap:6px}
.ch-item{display:flex;justify-content:space-between;width:100%;text-align:left;margin-bottom:6px}
.ch-item.active,#keypad .active{border-color:var(--cyan);background:rgba(124,164,255,0.22)}
.meta{font-size:12px;opacity:.6}
#chList{max-height:360px;overflow:auto}
#toast{position:fixed;left:50%;bottom:18px;transform:translateX(-50%);padding:10px 18px;border-radius:999px;background:rgba(11,16,38,0.92);border:1px solid var(--cyan);opacity:0;transition:opacity .2s;pointer-events:none}
#toast.show{opacity:1}
.hidden{display:none}
</style></head><body><main>
<section class="card"><div class="row"><div class="brand"><span class="dot"></span>NimbTV v2</div><select id="profileSelect"></select></div>
<div id="nowCh">{{connecting}}</div><div id="nowTitle">{{ready}}</div></section>
<section class="card"><div class="grid g2"><button class="primary big" data-a="ch_up">CH ▲</button><button class="primary big" data-a="ch_down">CH ▼</button></div>
<div class="grid g3" style="margin-top:8px"><button data-a="last">↩ LAST</button><button data-a="vol_up">🔊 +</button><button data-a="surf">🎲 {{surf}}</button>
<button data-a="prev_prog">⏮ Prog</button><button id="playBtn" class="play" data-a="play_pause">⏯</button><button data-a="next_prog">Prog ⏭</button>
<button data-a="mute">🔇</button><button data-a="vol_down">🔉 −</button><button data-a="restart">↺ {{restart}}</button></div></section>
<section class="card"><div class="grid g4"><button id="mvBtn" data-a="multiview">⊞ 1×1</button><button id="subBtn" data-a="subtitles">CC</button><button id="radioBtn" data-a="radio">📻</button><button id="recBtn" data-a="rec">● REC</button>
<button id="speedBtn" data-a="speed">1.0×</button><button id="autoZapBtn" data-a="autozap">✨ {{auto}}</button><button id="sleepBtn" data-a="sleep">🌙</button><button data-a="snapshot">📸</button></div>
<div class="grid g2" style="margin-top:8px"><button data-a="like">👍 {{like}}</button><button data-a="dislike">👎 {{skip}}</button></div></section>
<section class="card hidden" id="mosaicCard"><h2>{{mosaics}}</h2><div class="chips" id="mosaicList"></div></section>
<section class="card"><div class="grid g3" id="keypad"></div></section>
<section class="card"><h2>{{addTitle}}</h2><div class="row"><input id="topicInput" style="flex:1" maxlength="300" placeholder="{{addPlaceholder}}"><button class="primary" id="addBtn">+</button><button class="livebtn" id="liveBtn">LIVE</button></div></section>
<section class="card"><h2>{{channelsTitle}}</h2><input id="filterInput" style="width:100%;margin-bottom:8px" placeholder="{{searchPlaceholder}}"><div id="chList"></div></section>
</main><div id="toast"></div>
<script>
"use strict";
const TOKEN = )PAGE";

// The second half of the page is the script. A click posts an action through cmd, whose reply is a
// whole new state, and poll fetches the same kind of state at start and every 2500 ms; both end in
// renderState. That stores lastState before it calls renderChannelList, so typing in the filter
// can redraw the list without a request. The property names read from s are the keys
// PhoneRemoteStateSnapshot::toJson writes, so both must change together. The filter matches part
// of a name or the exact number: "7" finds channel 7, but 17 only if its name contains a 7.
const char kTail[] = R"PAGE(;
let lastState = null;
const $ = id => document.getElementById(id);
function el(tag, cls, text) { const e = document.createElement(tag); if (cls) e.className = cls; if (text !== undefined) e.textContent = text; return e; }
function showToast(text) { const t = $("toast"); t.textContent = text; t.classList.add("show"); setTimeout(() => t.classList.remove("show"), 1700); }
async function cmd(action, value) {
  try {
    const r = await fetch("/api/cmd?token=" + encodeURIComponent(TOKEN), { method: "POST", headers: { "Content-Type": "application/json", "X-NimbTV-Token": TOKEN }, body: JSON.stringify({ action: action, value: value === undefined ? "" : String(value) }) });
    if (!r.ok) { showToast({{js:authError}}); return; }
    const s = await r.json();
    if (s.message) showToast(s.message);
    renderState(s);
  } catch (e) { showToast({{js:disconnected}}); }
}
async function poll() {
  try { const r = await fetch("/api/state?token=" + encodeURIComponent(TOKEN)); if (r.ok) renderState(await r.json()); } catch (e) {}
}
function renderState(s) {
  lastState = s;
  $("nowCh").textContent = (s.isLive ? "🔴 " : "") + (s.activeChannelLabel || {{js:noChannel}});
  $("nowTitle").textContent = s.programTitle || {{js:addHint}};
  $("playBtn").textContent = s.isPlaying ? "⏸" : "▶";
  $("mvBtn").textContent = "⊞ " + (s.multiview || "1×1");
  $("subBtn").style.borderColor = s.subtitles ? "#38E8FF" : "";
  $("radioBtn").style.borderColor = s.radio ? "#38E8FF" : "";
  const rec = $("recBtn");
  if (s.isRecording) { rec.className = "rec-on"; rec.textContent = "⏹ " + (s.recLabel || "REC"); } else { rec.className = ""; rec.textContent = "● REC"; }
  $("speedBtn").textContent = s.playbackSpeed || "1.0×";
  $("autoZapBtn").textContent = s.autoZapLabel ? "✨ " + s.autoZapLabel : "✨ " + {{js:auto}};
  $("sleepBtn").textContent = s.sleepLabel ? "🌙 " + s.sleepLabel : "🌙";
  const profiles = s.profiles || [];
  if (profiles.length) {
    const sel = $("profileSelect"); sel.replaceChildren();
    for (const p of profiles) { const o = el("option"); o.value = p.id; o.text = p.name; o.selected = !!p.isActive; sel.appendChild(o); }
  }
  const mosaics = s.mosaics || [];
  const mc = $("mosaicCard"), ml = $("mosaicList"); ml.replaceChildren();
  if (mosaics.length) {
    mc.classList.remove("hidden");
    for (const m of mosaics) { const b = el("button", "", m.layout + " · " + m.name); b.onclick = () => cmd("mosaic_launch", m.id); ml.appendChild(b); }
  } else mc.classList.add("hidden");
  const kp = $("keypad"); kp.replaceChildren();
  const count = (s.channels || []).length;
  for (let n = 1; n <= 9; n++) {
    const b = el("button", s.activeChannelNumber === n ? "active" : "", String(n));
    b.disabled = count < n; b.style.opacity = count < n ? "0.3" : "1";
    b.onclick = () => cmd("ch_num", String(n)); kp.appendChild(b);
  }
  renderChannelList();
}
function renderChannelList() {
  if (!lastState) return;
  const q = $("filterInput").value.toLowerCase();
  const list = $("chList"); list.replaceChildren();
  for (const c of lastState.channels || []) {
    if (q && !String(c.name).toLowerCase().includes(q) && String(c.number) !== q) continue;
    const b = el("button", "ch-item" + (c.number === lastState.activeChannelNumber ? " active" : ""));
    const left = el("span"); left.appendChild(el("b", "", "CH " + String(c.number).padStart(2, "0"))); left.appendChild(document.createTextNode(" · " + c.name));
    b.appendChild(left); b.appendChild(el("span", "meta", c.isLive ? "🔴 " + {{js:live}} : c.count + " vid"));
    b.onclick = () => cmd("ch_num", String(c.number)); list.appendChild(b);
  }
}
document.querySelectorAll("button[data-a]").forEach(b => b.addEventListener("click", () => cmd(b.dataset.a, "")));
$("profileSelect").addEventListener("change", e => cmd("profile_switch", e.target.value));
$("topicInput").addEventListener("keydown", e => { if (e.key === "Enter") cmd("add_channel", $("topicInput").value.trim()); });
$("addBtn").addEventListener("click", () => cmd("add_channel", $("topicInput").value.trim()));
$("liveBtn").addEventListener("click", () => cmd("add_live", $("topicInput").value.trim()));
$("filterInput").addEventListener("input", renderChannelList);
poll(); setInterval(poll, 2500);
</script></body></html>
)PAGE";

} // namespace

QString PhoneRemoteHTML::scriptStringLiteral(const QString &text)
{
    QString out;
    // The 2 is for the surrounding quotes; escapes make the result longer than this, and the
    // string then simply grows.
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // A bare quote would end the literal early, a bare backslash would swallow the character
        // after it, and a raw line break inside the quotes is a syntax error that would stop the
        // whole script, so these get short escapes before the general rule below is tried.
        switch (u) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            // Markup characters and line separators are escaped so the literal
            // can neither close the script element nor break the statement.
            if (u < 0x20 || u == '<' || u == '>' || u == '&' || u == '/' || u == 0x2028 || u == 0x2029)
                out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    // The closing quote is added outside the loop, so even a text that ends in a backslash closes
    // correctly: that backslash has already been doubled.
    out += QLatin1Char('"');
    return out;
}

namespace {

// One row of the text table: a placeholder name with its wording in each language. Rows are filled
// by position, so the order of the fields must match the rows of kPageTexts.
struct PageText
{
    // The bare name without braces or the "js:" prefix, which localized adds itself. It is read as
    // Latin-1, so it should stay plain ASCII.
    const char *key;
    // Both wordings are decoded as UTF-8, so the source must keep that encoding for the Turkish
    // letters to survive.
    const char *en;
    const char *tr;
};

// Every text of the page, in both languages ("{{key}}" in markup,
// "{{js:key}}" as a script string).
const PageText kPageTexts[] = {
    {"connecting", "Connecting...", "Bağlanıyor..."},
    {"ready", "NimbTV ready", "NimbTV hazır"},
    {"surf", "Surf", "Sörf"},
    {"restart", "Restart", "Baş"},
    {"auto", "Auto", "Oto"},
    {"like", "Favorite", "Favori"},
    {"skip", "Skip", "Geç"},
    {"mosaics", "Mosaic Walls", "Mozaik Duvarları"},
    {"addTitle", "Add Channel / Live Broadcast", "Yeni Kanal / Canlı Yayın Ekle"},
    {"addPlaceholder", "e.g. space, live news, twitch.tv/...", "ör. uzay, canlı haber, twitch.tv/..."},
    {"channelsTitle", "Channels & Quick Search", "Kanallar & Hızlı Ara"},
    {"searchPlaceholder", "Search channels...", "Kanal ara..."},
    {"authError", "Authorization or connection error", "Yetki veya bağlantı hatası"},
    {"disconnected", "Lost the connection to NimbTV", "NimbTV bağlantısı kesildi"},
    {"noChannel", "No channel selected", "Kanal seçilmedi"},
    {"addHint", "Add an interest or a live broadcast", "İlgi alanı veya canlı yayın ekleyin"},
    {"live", "LIVE", "CANLI"},
};

// Fills in the placeholders of one page half and returns a new string. Each row of the table is
// tried in both forms, and a row whose key does not occur in this half changes nothing. A
// placeholder with no row stays in the result as it is; render relies on this for "lang", which it
// fills in afterwards.
QString localized(const QString &page, NimbLanguage language)
{
    QString out = page;
    // The replacements run one after another over the same string, so a wording inserted early is
    // searched again for later keys. Table texts must therefore not contain a placeholder
    // themselves.
    for (const PageText &text : kPageTexts) {
        const QString value
            = nimbText(QString::fromUtf8(text.en), QString::fromUtf8(text.tr), language);
        const QString key = QString::fromLatin1(text.key);
        // The script form brings its own quotes: in English, the js form of "live" becomes "LIVE"
        // with the quotation marks, which is why kTail uses these placeholders bare, as
        // expressions. The "{{js:" form never matches the markup form below, since that one needs
        // the key directly after the braces.
        out.replace(QStringLiteral("{{js:") + key + QStringLiteral("}}"), PhoneRemoteHTML::scriptStringLiteral(value));
        // Markup texts are escaped for element content and for double-quoted attributes such as
        // placeholder, so the ampersand in "Channels & Quick Search" arrives as an entity. Script
        // strings must not take this path, because entities are not decoded inside a script
        // element.
        out.replace(QStringLiteral("{{") + key + QStringLiteral("}}"), value.toHtmlEscaped());
    }
    return out;
}

} // namespace

// Joins the finished page from three pieces: the localized kHead, the token as a script string,
// and the localized kTail. An empty token still gives a valid script, with TOKEN as an empty
// string.
QString PhoneRemoteHTML::render(const QString &token, NimbLanguage language)
{
    QString cleaned = token;
    // Double quotes are dropped rather than escaped, so the token ab"cd reaches the script as
    // "abcd"; other special characters keep their value through the escapes of
    // scriptStringLiteral.
    cleaned.remove(QLatin1Char('"'));
    // Each half is localized on its own, before the token is joined on; localizing the joined page
    // would also search the token for placeholders.
    QString head = localized(QString::fromUtf8(kHead), language);
    // The language code is not a row of kPageTexts, so it needs its own replacement. It occurs
    // only in kHead, inside a quoted attribute, hence the HTML escaping.
    head.replace(QStringLiteral("{{lang}}"), language.rawValue().toHtmlEscaped());
    // The token goes in last, so no text of it is ever read as a placeholder.
    return head + scriptStringLiteral(cleaned) + localized(QString::fromUtf8(kTail), language);
}
