#pragma once
// The decoding rules of the world catalog records, written once for every JSON
// reader that offers NimbJson::Reader's interface (required / optional / value,
// ok, error, fail) plus the few extras of JsonReaderTraits below. The Qt reader
// (QJsonObject) and the catalog document reader (a parsed tape, straight into the
// records) both decode through these functions, so a record comes out the same
// whichever read it, and a wrong type fails it the same way.
//
// Read order matters: a reader keeps the first error it met, so every function
// reads its keys in one fixed order.
//
// A catalog comes from elsewhere: names are cleaned by the rule for text from
// outside, and every text is cut to a length no real catalog needs
// (NimbOutsideText); an address longer than any real one is left out (a stream
// with it), since a cut address points elsewhere.

#include "NimbJson.h"
#include "NimbOutsideText.h"
#include "WorldIPTVChannel.h"
#include "WorldIPTVCountry.h"

#include <QString>

#include <optional>

// What a reader offers beyond NimbJson::Reader's interface:
//   using Array;                                  the array value type
//   static qsizetype size(const Array &);
//   static bool forEachObject(const Array &, F);  calls F(index, Reader *) per element, with
//                                                 nullptr for an element that is not an object;
//                                                 stops (false) when F returns false
//   static bool forEachInteger(const Array &, F); calls F(std::optional<qint64>) per element
//                                                 with NimbJson's integer rule; stops as above
//   static std::optional<QString> stringIfString(Reader &, const QString &key);
//                                                 the value when it is a string, else nothing
template <typename Reader> struct JsonReaderTraits;

template <> struct JsonReaderTraits<NimbJson::Reader>
{
    using Array = QJsonArray;
    static qsizetype size(const QJsonArray &array) { return array.size(); }

    template <typename F> static bool forEachObject(const QJsonArray &array, F &&f)
    {
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QJsonValue value = array.at(i);
            if (!value.isObject()) {
                if (!f(i, static_cast<NimbJson::Reader *>(nullptr)))
                    return false;
                continue;
            }
            NimbJson::Reader element(value.toObject());
            if (!f(i, &element))
                return false;
        }
        return true;
    }

    template <typename F> static bool forEachInteger(const QJsonArray &array, F &&f)
    {
        for (const QJsonValue &value : array) {
            if (!f(NimbJson::Value<qint64>::read(value)))
                return false;
        }
        return true;
    }

    static std::optional<QString> stringIfString(NimbJson::Reader &reader, const QString &key)
    {
        const QJsonValue value = reader.object().value(key);
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    }
};

namespace WorldIPTVRecordReading {

inline void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

// A text that is not shown as a name (an id, a code, a label) cut to a name's length.
inline QString capped(QString text, qsizetype maxLength = NimbOutsideText::maxNameLength)
{
    NimbOutsideText::cut(text, maxLength);
    return text;
}

inline std::optional<QString> capped(std::optional<QString> text, qsizetype maxLength = NimbOutsideText::maxNameLength)
{
    if (text)
        NimbOutsideText::cut(*text, maxLength);
    return text;
}

inline std::optional<QString> cleanedName(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return NimbOutsideText::cleanedName(*text);
}

// An address as written, or nothing when longer than any real one (`refused`,
// when given, goes up by one).
inline std::optional<QString> address(std::optional<QString> text, qint64 *refused = nullptr)
{
    if (text && text->size() > NimbOutsideText::maxAddressLength) {
        if (refused)
            ++*refused;
        return std::nullopt;
    }
    return text;
}

template <typename Reader> std::optional<WorldIPTVStream> stream(Reader &r, QString *error, qint64 *refused = nullptr)
{
    WorldIPTVStream s;
    auto url = r.template required<QString>(QStringLiteral("url"));
    s.quality = capped(r.template optional<QString>(QStringLiteral("quality")));
    s.userAgent = capped(r.template optional<QString>(QStringLiteral("userAgent")), NimbOutsideText::maxAddressLength);
    s.referrer = address(r.template optional<QString>(QStringLiteral("referrer")), refused);
    s.isGeoBlocked = r.template value<bool>(QStringLiteral("isGeoBlocked"), false);
    s.isNot247 = r.template value<bool>(QStringLiteral("isNot247"), false);
    s.sourceSlug = capped(r.template optional<QString>(QStringLiteral("sourceSlug")));
    s.healthStatus = capped(r.template optional<QString>(QStringLiteral("healthStatus")));
    if (!r.ok()) {
        setError(error, r.error());
        return std::nullopt;
    }
    s.url = std::move(*url);
    return s;
}

// `refused`, when given, counts the addresses left out for their length.
template <typename Reader>
std::optional<WorldIPTVChannel> channel(Reader &r, QString *error, qint64 *refused = nullptr)
{
    using Traits = JsonReaderTraits<Reader>;
    auto id = r.template required<QString>(QStringLiteral("id"));
    auto name = r.template required<QString>(QStringLiteral("name"));
    const QStringList altNames = r.template value<QStringList>(QStringLiteral("altNames"), {});
    const QString countryCode = r.template value<QString>(QStringLiteral("countryCode"), QStringLiteral("INT"));
    const QStringList categories =
        r.template value<QStringList>(QStringLiteral("categories"), {QStringLiteral("general")});
    const auto network = r.template optional<QString>(QStringLiteral("network"));
    const auto logo = r.template optional<QString>(QStringLiteral("logoURLString"));
    const typename Traits::Array streamArray =
        r.template value<typename Traits::Array>(QStringLiteral("streams"), typename Traits::Array());
    const auto youtube = r.template optional<QString>(QStringLiteral("youtubeLiveQuery"));
    const auto web = r.template optional<QString>(QStringLiteral("officialWebURLString"));
    const auto health = r.template optional<QString>(QStringLiteral("healthStatus"));
    const bool featured = r.template value<bool>(QStringLiteral("isFeatured"), false);
    const auto score = r.template optional<qint64>(QStringLiteral("popularityScore"));
    const auto stars = r.template optional<qint64>(QStringLiteral("popularityStars"));
    if (!r.ok()) {
        setError(error, r.error());
        return std::nullopt;
    }

    QList<WorldIPTVStream> streams;
    streams.reserve(Traits::size(streamArray));
    const bool streamsRead = Traits::forEachObject(streamArray, [&](qsizetype i, Reader *object) {
        if (!object) {
            setError(error, QStringLiteral("key 'streams'[%1]: expected object").arg(i));
            return false;
        }
        QString streamError;
        auto s = stream(*object, &streamError, refused);
        if (!s) {
            setError(error, QStringLiteral("key 'streams'[%1]: %2").arg(i).arg(streamError));
            return false;
        }
        if (s->url.size() <= NimbOutsideText::maxAddressLength)
            streams.append(std::move(*s));
        else if (refused)
            ++*refused;
        return true;
    });
    if (!streamsRead)
        return std::nullopt;

    QStringList cleanedAltNames;
    for (const QString &altName : altNames) {
        if (QString cleaned = NimbOutsideText::cleanedName(altName); !cleaned.isEmpty())
            cleanedAltNames.append(std::move(cleaned));
    }
    QStringList cappedCategories;
    for (const QString &category : categories)
        cappedCategories.append(capped(category));
    return WorldIPTVChannel::make(capped(*id), NimbOutsideText::cleanedName(*name), cleanedAltNames,
                                  capped(countryCode), cappedCategories, cleanedName(network), address(logo, refused),
                                  streams, cleanedName(youtube), address(web, refused), capped(health), featured, score,
                                  stars);
}

template <typename Reader> std::optional<WorldIPTVCountry> country(Reader &r, QString *error)
{
    auto code = r.template required<QString>(QStringLiteral("code"));
    auto name = r.template required<QString>(QStringLiteral("name"));
    auto flag = r.template required<QString>(QStringLiteral("flag"));
    auto languages = r.template required<QStringList>(QStringLiteral("languages"));
    auto count = r.template required<qint64>(QStringLiteral("channelCount"));
    if (!r.ok()) {
        setError(error, r.error());
        return std::nullopt;
    }
    QStringList cappedLanguages;
    for (const QString &language : *languages)
        cappedLanguages.append(capped(language));
    return WorldIPTVCountry{capped(*code), NimbOutsideText::cleanedName(*name), capped(*flag), cappedLanguages, *count};
}

template <typename Reader> std::optional<WorldIPTVCategory> category(Reader &r, QString *error)
{
    auto id = r.template required<QString>(QStringLiteral("id"));
    auto name = r.template required<QString>(QStringLiteral("name"));
    auto count = r.template required<qint64>(QStringLiteral("channelCount"));
    if (!r.ok()) {
        setError(error, r.error());
        return std::nullopt;
    }
    return WorldIPTVCategory{capped(*id), NimbOutsideText::cleanedName(*name), *count};
}

template <typename Reader> std::optional<WorldIPTVSourceSummary> sourceSummary(Reader &r, QString *error)
{
    auto slug = r.template required<QString>(QStringLiteral("slug"));
    auto name = r.template required<QString>(QStringLiteral("name"));
    auto kind = r.template required<QString>(QStringLiteral("kind"));
    auto channels = r.template required<qint64>(QStringLiteral("channelCount"));
    auto streams = r.template required<qint64>(QStringLiteral("streamCount"));
    auto synced = r.template optional<QString>(QStringLiteral("lastSyncedAt"));
    if (!r.ok()) {
        setError(error, r.error());
        return std::nullopt;
    }
    return WorldIPTVSourceSummary { capped(*slug), NimbOutsideText::cleanedName(*name), capped(*kind), *channels,
        *streams, capped(synced) };
}

} // namespace WorldIPTVRecordReading
