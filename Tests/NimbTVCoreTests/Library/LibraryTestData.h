#pragma once
// Small builders and the full library fixture shared by the library tests.

#include "NimbTestEnvironment.h"
#include "TVProfile.h"

#include <QFile>
#include <QJsonDocument>
#include <QUuid>

namespace LibraryTestData {

inline QString fixturePath(const QString &name)
{
    return NimbTestEnvironment::testsSourceDir() + QStringLiteral("/NimbTVCoreTests/Library/fixtures/") + name;
}

inline QByteArray fixtureBytes(const QString &name = QStringLiteral("library-full.json"))
{
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

inline QJsonObject fixtureObject(const QString &name = QStringLiteral("library-full.json"))
{
    return QJsonDocument::fromJson(fixtureBytes(name)).object();
}

// A UUID whose text ends with the given number, so test output stays readable.
inline QUuid uuid(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

inline TVChannel channel(int id, const QString &name, TVChannelSourceKind kind = TVChannelSourceKind::iptvStream,
                         const QString &address = QString(), qint64 number = 1)
{
    TVChannel::Fields f;
    f.id = uuid(id);
    f.channelNumber = number;
    f.name = name;
    f.sourceKind = kind;
    f.queryOrURL = address.isEmpty() ? QStringLiteral("https://tv.example.invalid/%1.m3u8").arg(id) : address;
    return TVChannel::make(f);
}

// A profile whose channels keep the numbers they were given (as a decoded pack
// profile appended whole does).
inline TVProfile profile(int id, const QString &name, const QList<TVChannel> &channels = {})
{
    TVProfile p;
    p.id = uuid(id);
    p.name = name;
    p.channels = channels;
    return p;
}

} // namespace LibraryTestData
