/*
 * Turns the state shown on the phone and the commands sent by it into JSON and back, and checks
 * the text of commands that add a channel. State goes out through a small streaming writer, while
 * everything read back passes through parseObject and a NimbJson::Reader. Reading is all or
 * nothing: a malformed document, a missing required member or one bad list element gives nullopt
 * instead of a half-filled value. Parsing a command does not check its content;
 * phoneRemoteSanitizedCommand is a separate step to run on the parsed command before it is acted
 * on.
 */
#include "TVPhoneRemotePage.h"

#include "NimbJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// Compact JSON written member by member; a comma goes before every member
// but the first of its object or array. Bytes gather in a small local buffer
// and reach the output in runs.
class JsonWriter
{
public:
    explicit JsonWriter(qsizetype reserve) { m_out.reserve(reserve); }

    // The bracket counts as a value of its parent, so separate runs first and may write a comma;
    // only then does m_first restart for the new level.
    JsonWriter &begin(char bracket)
    {
        separate();
        put(bracket);
        m_first = true;
        return *this;
    }
    // Clearing m_first makes the closed container count as a member of its parent, so the next
    // sibling gets a comma, even after an empty array. This is why one flag is enough and no stack
    // of levels is kept.
    JsonWriter &end(char bracket)
    {
        put(bracket);
        m_first = false;
        return *this;
    }
    // The name is written without escaping, so it must be plain ASCII with no quotes or
    // backslashes. Exactly one value or begin call must follow, as m_afterKey suppresses the next
    // comma.
    JsonWriter &key(const char *name)
    {
        separate();
        put('"');
        for (const char *c = name; *c; ++c)
            put(*c);
        put('"');
        put(':');
        m_afterKey = true;
        return *this;
    }
    void integer(qint64 value)
    {
        separate();
        char digits[24];
        int n = 0;
        // Negating in unsigned arithmetic keeps the smallest qint64 correct: its magnitude
        // 9223372036854775808 does not fit in a qint64.
        quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
        // Digits come out lowest first and are written back in reverse; the do loop makes 0
        // produce one digit.
        do {
            digits[n++] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (value < 0)
            put('-');
        while (n)
            put(digits[--n]);
    }
    void boolean(bool value)
    {
        separate();
        for (const char *c = value ? "true" : "false"; *c; ++c)
            put(*c);
    }
    // Encodes UTF-16 to UTF-8 and escapes in a single pass. Null or empty text gives a pair of
    // quotes.
    void string(const QString &text)
    {
        separate();
        static const char hex[] = "0123456789abcdef";
        put('"');
        const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
        const char16_t *const end = p + text.size();
        while (p < end) {
            const char16_t u = *p++;
            if (u < 0x80) {
                if (u >= 0x20 && u != '"' && u != '\\') {
                    put(char(u));
                    continue;
                }
                put('\\');
                switch (u) {
                case '"': put('"'); break;
                case '\\': put('\\'); break;
                case '\b': put('b'); break;
                case '\f': put('f'); break;
                case '\n': put('n'); break;
                case '\r': put('r'); break;
                case '\t': put('t'); break;
                default:
                    put('u');
                    put('0');
                    put('0');
                    put(hex[u >> 4]);
                    put(hex[u & 0xf]);
                }
            } else if (u < 0x800) {
                // Two bytes hold 5 and 6 bits: the sign × in "1×1" is U+00D7 and becomes C3 97.
                put(char(0xc0 | (u >> 6)));
                put(char(0x80 | (u & 0x3f)));
            } else if (QChar::isHighSurrogate(u) && p < end && QChar::isLowSurrogate(*p)) {
                // The low half is consumed here as well, so the loop does not meet it again as a
                // lone surrogate. U+1F600 becomes F0 9F 98 80.
                const char32_t c = QChar::surrogateToUcs4(u, *p++);
                put(char(0xf0 | (c >> 18)));
                put(char(0x80 | ((c >> 12) & 0x3f)));
                put(char(0x80 | ((c >> 6) & 0x3f)));
                put(char(0x80 | (c & 0x3f)));
            } else if (QChar::isSurrogate(u)) {
                // Half a pair is not text: written as an escape, as the
                // JSON document writer does.
                put('\\');
                put('u');
                for (int shift = 12; shift >= 0; shift -= 4)
                    put(hex[(u >> shift) & 0xf]);
            } else {
                put(char(0xe0 | (u >> 12)));
                put(char(0x80 | ((u >> 6) & 0x3f)));
                put(char(0x80 | (u & 0x3f)));
            }
        }
        put('"');
    }
    // Must come last: it flushes the bytes still in the buffer and moves the output away, leaving
    // the writer spent.
    QByteArray take()
    {
        flush();
        return std::move(m_out);
    }

private:
    void put(char c)
    {
        if (m_used == sizeof m_buffer)
            flush();
        m_buffer[m_used++] = c;
    }
    void flush()
    {
        m_out.append(m_buffer, m_used);
        m_used = 0;
    }
    // Runs before every key, value and opening bracket. For an object holding "a" with the array
    // [1] and then "b", the value after "a" only clears m_afterKey, the 1 is first in its array,
    // and "b" finds m_first false and gets the comma.
    void separate()
    {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        if (!m_first)
            put(',');
        m_first = false;
    }

    QByteArray m_out;
    // Only the first m_used bytes are meaningful; the rest is never initialized or read.
    char m_buffer[1024];
    qsizetype m_used = 0;
    bool m_first = true;
    bool m_afterKey = false;
};

// Reads an array of objects, giving each element its own Reader. One element that is not an object
// or fails to read rejects the whole list, whereas an empty array is a valid empty list.
template <typename T, typename F>
std::optional<QList<T>> readList(const QJsonArray &array, F readOne)
{
    QList<T> out;
    for (const QJsonValue &v : array) {
        if (!v.isObject())
            return std::nullopt;
        NimbJson::Reader r(v.toObject());
        std::optional<T> item = readOne(r);
        if (!item || !r.ok())
            return std::nullopt;
        out.append(*item);
    }
    return out;
}

std::optional<QJsonObject> parseObject(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace

PhoneRemoteStateSnapshot PhoneRemoteStateSnapshot::fallback()
{
    PhoneRemoteStateSnapshot s;
    s.profileName = QStringLiteral("NimbTV");
    s.multiview = QStringLiteral("1×1");
    s.playbackSpeed = QStringLiteral("1.0×");
    s.subtitles = true;
    return s;
}

// The snapshot is encoded straight to bytes (it is built for every state
// request of every phone): compact JSON, keys in the sorted order a JSON
// object keeps them in, strings escaped as the JSON document writer does.
QByteArray PhoneRemoteStateSnapshot::toJson() const
{
    // A size estimate to avoid regrowth, not a limit: 10 channels, 2 profiles and 1 mosaic reserve
    // 512 + 640 + 288 = 1440 bytes.
    JsonWriter w(512 + channels.size() * 64 + (profiles.size() + mosaics.size()) * 96);
    w.begin('{');
    w.key("activeChannelLabel").string(activeChannelLabel);
    w.key("activeChannelNumber").integer(activeChannelNumber);
    w.key("autoZapLabel").string(autoZapLabel);
    w.key("channels").begin('[');
    for (const auto &c : channels) {
        w.begin('{');
        w.key("count").integer(c.count);
        w.key("isLive").boolean(c.isLive);
        w.key("name").string(c.name);
        w.key("number").integer(c.number);
        w.end('}');
    }
    w.end(']');
    w.key("isLive").boolean(isLive);
    w.key("isPlaying").boolean(isPlaying);
    w.key("isRecording").boolean(isRecording);
    // The key is left out entirely when there is no message, matching the optional read in
    // fromJson. Nothing sorts the keys, so a new member must be placed by hand in alphabetical
    // order.
    if (message)
        w.key("message").string(*message);
    w.key("mosaics").begin('[');
    for (const auto &m : mosaics) {
        w.begin('{');
        w.key("id").string(m.id);
        w.key("layout").string(m.layout);
        w.key("name").string(m.name);
        w.end('}');
    }
    w.end(']');
    w.key("multiview").string(multiview);
    w.key("playbackSpeed").string(playbackSpeed);
    w.key("profileName").string(profileName);
    w.key("profiles").begin('[');
    for (const auto &p : profiles) {
        w.begin('{');
        w.key("id").string(p.id);
        w.key("isActive").boolean(p.isActive);
        w.key("name").string(p.name);
        w.end('}');
    }
    w.end(']');
    w.key("programTitle").string(programTitle);
    w.key("radio").boolean(radio);
    w.key("recLabel").string(recLabel);
    w.key("sleepLabel").string(sleepLabel);
    w.key("subtitles").boolean(subtitles);
    w.end('}');
    return w.take();
}

std::optional<PhoneRemoteStateSnapshot> PhoneRemoteStateSnapshot::fromJson(const QByteArray &json)
{
    const auto object = parseObject(json);
    if (!object)
        return std::nullopt;
    NimbJson::Reader r(*object);
    PhoneRemoteStateSnapshot s;
    // These helpers leave the field at its default when the value is absent and report nothing
    // themselves; rejection depends on the r.ok() check further down.
    auto str = [&r](const char *key, QString &out) {
        if (auto v = r.required<QString>(QString::fromLatin1(key)))
            out = *v;
    };
    auto flag = [&r](const char *key, bool &out) {
        if (auto v = r.required<bool>(QString::fromLatin1(key)))
            out = *v;
    };
    str("profileName", s.profileName);
    if (auto v = r.required<int>("activeChannelNumber"))
        s.activeChannelNumber = *v;
    str("activeChannelLabel", s.activeChannelLabel);
    str("programTitle", s.programTitle);
    flag("isLive", s.isLive);
    flag("isPlaying", s.isPlaying);
    str("multiview", s.multiview);
    flag("subtitles", s.subtitles);
    flag("radio", s.radio);
    str("sleepLabel", s.sleepLabel);
    str("autoZapLabel", s.autoZapLabel);
    flag("isRecording", s.isRecording);
    str("recLabel", s.recLabel);
    str("playbackSpeed", s.playbackSpeed);
    const auto ch = r.required<QJsonArray>("channels");
    const auto pr = r.required<QJsonArray>("profiles");
    const auto mo = r.required<QJsonArray>("mosaics");
    s.message = r.optional<QString>("message");
    if (!r.ok() || !ch || !pr || !mo)
        return std::nullopt;

    auto channels = readList<PhoneRemoteChannelSummary>(*ch, [](NimbJson::Reader &cr) {
        auto n = cr.required<int>("number");
        auto name = cr.required<QString>("name");
        auto live = cr.required<bool>("isLive");
        auto count = cr.required<int>("count");
        if (!n || !name || !live || !count)
            return std::optional<PhoneRemoteChannelSummary>{};
        // Filled by position, so the order must follow the fields of the summary struct, not the
        // order of the JSON keys.
        return std::optional(PhoneRemoteChannelSummary{*n, *name, *live, *count});
    });
    auto profiles = readList<PhoneRemoteProfileSummary>(*pr, [](NimbJson::Reader &pr2) {
        auto id = pr2.required<QString>("id");
        auto name = pr2.required<QString>("name");
        auto active = pr2.required<bool>("isActive");
        if (!id || !name || !active)
            return std::optional<PhoneRemoteProfileSummary>{};
        return std::optional(PhoneRemoteProfileSummary{*id, *name, *active});
    });
    auto mosaics = readList<PhoneRemoteMosaicSummary>(*mo, [](NimbJson::Reader &mr) {
        auto id = mr.required<QString>("id");
        auto name = mr.required<QString>("name");
        auto layout = mr.required<QString>("layout");
        if (!id || !name || !layout)
            return std::optional<PhoneRemoteMosaicSummary>{};
        return std::optional(PhoneRemoteMosaicSummary{*id, *name, *layout});
    });
    if (!channels || !profiles || !mosaics)
        return std::nullopt;
    s.channels = *channels;
    s.profiles = *profiles;
    s.mosaics = *mosaics;
    return s;
}

QByteArray PhoneRemoteCommand::toJson() const
{
    return QJsonDocument(QJsonObject{{"action", action}, {"value", value}})
        .toJson(QJsonDocument::Compact);
}

// Both members are required, even for actions without an argument; the page sends an empty string
// as value for those.
std::optional<PhoneRemoteCommand> PhoneRemoteCommand::fromJson(const QByteArray &json)
{
    const auto object = parseObject(json);
    if (!object)
        return std::nullopt;
    NimbJson::Reader r(*object);
    auto action = r.required<QString>("action");
    auto value = r.required<QString>("value");
    if (!r.ok() || !action || !value)
        return std::nullopt;
    return PhoneRemoteCommand{*action, *value};
}

// Returns the command to carry out, or nullopt to refuse it. Only add_channel and add_live are
// checked, and they come back with trimmed text; other actions pass through unchanged.
std::optional<PhoneRemoteCommand> phoneRemoteSanitizedCommand(const PhoneRemoteCommand &command)
{
    if (command.action != QLatin1String("add_channel") && command.action != QLatin1String("add_live"))
        return command;
    const QString text = command.value.trimmed();
    if (text.isEmpty() || text.size() > kPhoneRemoteMaxAddTextLength)
        return std::nullopt;
    // Trimming has already removed outer whitespace, so this catches tabs, line breaks and other
    // controls inside the text.
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return std::nullopt;
    }
    // A direct stream address: only web schemes may become a channel, so the
    // phone cannot make the player open local files or other protocols.
    const int schemeEnd = text.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        const QUrl url(text, QUrl::StrictMode);
        // Everything before the first "://" counts as the scheme, in any letter case: "HTTPS"
        // passes, while "news https" is refused because words precede the address.
        const QString scheme = text.left(schemeEnd).toLower();
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || !url.isValid()
            || url.host().isEmpty())
            return std::nullopt;
    } else if (text.contains(QLatin1Char(':')) && text.section(QLatin1Char(':'), 0, 0).toLower()
                   == QLatin1String("file")) {
        // Catches the form without slashes: "File:clip" is refused, but "space: live" remains an
        // ordinary topic.
        return std::nullopt;
    }
    return PhoneRemoteCommand{command.action, text};
}
