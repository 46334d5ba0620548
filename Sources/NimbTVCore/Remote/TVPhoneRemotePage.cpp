#include "TVPhoneRemotePage.h"

#include "NimbJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

QJsonObject channelJson(const PhoneRemoteChannelSummary &c)
{
    return {{"number", c.number}, {"name", c.name}, {"isLive", c.isLive}, {"count", c.count}};
}

QJsonObject profileJson(const PhoneRemoteProfileSummary &p)
{
    return {{"id", p.id}, {"name", p.name}, {"isActive", p.isActive}};
}

QJsonObject mosaicJson(const PhoneRemoteMosaicSummary &m)
{
    return {{"id", m.id}, {"name", m.name}, {"layout", m.layout}};
}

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

QByteArray PhoneRemoteStateSnapshot::toJson() const
{
    QJsonArray ch, pr, mo;
    for (const auto &c : channels)
        ch.append(channelJson(c));
    for (const auto &p : profiles)
        pr.append(profileJson(p));
    for (const auto &m : mosaics)
        mo.append(mosaicJson(m));
    QJsonObject o{{"profileName", profileName},
                  {"activeChannelNumber", activeChannelNumber},
                  {"activeChannelLabel", activeChannelLabel},
                  {"programTitle", programTitle},
                  {"isLive", isLive},
                  {"isPlaying", isPlaying},
                  {"multiview", multiview},
                  {"subtitles", subtitles},
                  {"radio", radio},
                  {"sleepLabel", sleepLabel},
                  {"autoZapLabel", autoZapLabel},
                  {"isRecording", isRecording},
                  {"recLabel", recLabel},
                  {"playbackSpeed", playbackSpeed},
                  {"channels", ch},
                  {"profiles", pr},
                  {"mosaics", mo}};
    if (message)
        o.insert("message", *message);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<PhoneRemoteStateSnapshot> PhoneRemoteStateSnapshot::fromJson(const QByteArray &json)
{
    const auto object = parseObject(json);
    if (!object)
        return std::nullopt;
    NimbJson::Reader r(*object);
    PhoneRemoteStateSnapshot s;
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

std::optional<PhoneRemoteCommand> phoneRemoteSanitizedCommand(const PhoneRemoteCommand &command)
{
    if (command.action != QLatin1String("add_channel") && command.action != QLatin1String("add_live"))
        return command;
    const QString text = command.value.trimmed();
    if (text.isEmpty() || text.size() > kPhoneRemoteMaxAddTextLength)
        return std::nullopt;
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
        const QString scheme = text.left(schemeEnd).toLower();
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || !url.isValid()
            || url.host().isEmpty())
            return std::nullopt;
    } else if (text.contains(QLatin1Char(':')) && text.section(QLatin1Char(':'), 0, 0).toLower()
                   == QLatin1String("file")) {
        return std::nullopt;
    }
    return PhoneRemoteCommand{command.action, text};
}
