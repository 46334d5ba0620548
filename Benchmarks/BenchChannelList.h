#pragma once
// The channels of a benchmark's "name<TAB>address" list (one per line), as
// the IPTV channels of one profile numbered in list order, and the view
// model's services on a library of that profile. Header-only: for the
// benchmark hosts that link the view model.

#include "NimbViewModelServices.h"
#include "TVChannel.h"

#include <QFile>
#include <QList>
#include <QUuid>

#include <memory>
#include <optional>

inline std::optional<QList<TVChannel>> benchReadChannelList(const QString &path)
{
    QFile list(path);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QList<TVChannel> channels;
    while (!list.atEnd()) {
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab <= 0)
            continue;
        channels.append(TVChannel::make({ .id = QUuid::createUuid(),
            .channelNumber = channels.size() + 1,
            .name = line.left(tab),
            .sourceKind = TVChannelSourceKind::iptvStream,
            .queryOrURL = line.mid(tab + 1) }));
    }
    return channels;
}

// Writes a library of the list's channels into `scratchFolder` and builds the
// services on it; nothing when the list cannot be read.
inline std::unique_ptr<NimbViewModelServices> benchServicesOnChannelList(
    const QString &listPath, const QString &scratchFolder)
{
    const std::optional<QList<TVChannel>> channels = benchReadChannelList(listPath);
    if (!channels)
        return nullptr;
    const QString library = scratchFolder + QStringLiteral("/library.json");
    nimbWriteLibrary(library, nimbOfflineLibrary(*channels));
    return std::make_unique<NimbViewModelServices>(library, scratchFolder);
}
