/*
 * Gives search tests ready-made channel values, so each test spells out only the fields it depends
 * on. World starts from an id, name and country with one stream, its chained setters overwrite
 * single fields, and it converts to a WorldIPTVChannel at the end. Profile channels are built in
 * one call, and names() reduces a result list to the names, in order, for a compact comparison.
 */
#pragma once
// Small builders of world and profile channels for the search tests.

#include "TVChannel.h"
#include "WorldIPTVChannel.h"

#include <QStringList>

namespace SearchTestData {

inline WorldIPTVStream stream(const QString &quality, bool geoBlocked = false, const QString &url = QString())
{
    WorldIPTVStream s;
    // Without a given URL the address is derived from the quality, so streams of different quality
    // also differ in URL.
    s.url = url.isEmpty() ? QStringLiteral("https://example.test/%1.m3u8").arg(quality) : url;
    // An empty quality leaves the field at its default instead of storing an empty string.
    if (!quality.isEmpty())
        s.quality = quality;
    s.isGeoBlocked = geoBlocked;
    return s;
}

struct World
{
    WorldIPTVChannel c;
    World(const QString &id, const QString &name, const QString &country)
    {
        c.id = id;
        c.name = name;
        c.countryCode = country;
        c.streams = {stream(QStringLiteral("720p"))};
    }
    World &alt(const QStringList &names) { c.altNames = names; return *this; }
    World &categories(const QStringList &ids) { c.categories = ids; return *this; }
    World &network(const QString &n) { c.network = n; return *this; }
    World &streams(const QList<WorldIPTVStream> &s) { c.streams = s; return *this; }
    World &health(const QString &h) { c.healthStatus = h; return *this; }
    World &youtube(const QString &q) { c.youtubeLiveQuery = q; return *this; }
    World &web(const QString &u) { c.officialWebURLString = u; return *this; }
    World &logo(const QString &u) { c.logoURLString = u; return *this; }
    World &featured() { c.isFeatured = true; return *this; }
    World &score(qint64 s) { c.popularityScore = s; return *this; }
    World &stars(qint64 s) { c.popularityStarsOverride = s; return *this; }
    // Lets a finished chain be used directly where a WorldIPTVChannel is expected; the result is a
    // copy, so later setter calls do not change it.
    operator WorldIPTVChannel() const { return c; }
};

inline TVChannel profileChannel(qint64 number, const QString &name, const QString &group = QString(),
                                const QString &url = QString())
{
    TVChannel::Fields f;
    // A new random id for each call keeps two channels distinct even when all arguments are equal.
    f.id = QUuid::createUuid();
    f.channelNumber = number;
    f.name = name;
    f.sourceKind = TVChannelSourceKind::iptvStream;
    f.queryOrURL = url.isEmpty() ? QStringLiteral("https://profile.test/%1.m3u8").arg(number) : url;
    f.categoryGroup = group;
    return TVChannel::make(f);
}

inline QStringList names(const QList<WorldIPTVChannel> &channels)
{
    QStringList out;
    for (const auto &c : channels)
        out.append(c.name);
    return out;
}

inline QStringList names(const QList<TVChannel> &channels)
{
    QStringList out;
    for (const auto &c : channels)
        out.append(c.name);
    return out;
}

} // namespace SearchTestData
