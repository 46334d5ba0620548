// Builds yt-dlp command lines from arbitrary channel and programme text. Text
// from outside must only ever be the last argument, after "--", and only in an
// accepted form; every other argument is one of our own constants.

#include "TVYtDlpArguments.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Everything before the target must equal what a harmless target gets.
void checkShape(const QStringList &arguments, const QStringList &reference, const QString &target)
{
    check(arguments.size() == reference.size());
    check(arguments.last() == target);
    check(arguments.at(arguments.size() - 2) == QLatin1String("--"));
    for (qsizetype i = 0; i < arguments.size() - 1; ++i)
        check(arguments.at(i) == reference.at(i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const auto &kinds = allSourceKinds();
    TVChannel channel;
    channel.sourceKind = kinds.at(data[0] % kinds.size());
    channel.filter.duration = allDurationFilters().at(data[1] % allDurationFilters().size());
    channel.filter.freshness = allFreshnessFilters().at((data[1] >> 4) % allFreshnessFilters().size());
    channel.filter.language = allLanguageFilters().at(data[2] % allLanguageFilters().size());
    const TVQualityPreference quality = allQualityPreferences().at((data[2] >> 4) % allQualityPreferences().size());
    const int wanted = int(int8_t(data[3]));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4));
    channel.queryOrURL = text;

    // Discovery.
    const int count = TVYtDlpArguments::discoveryCount(wanted);
    check(count >= 5 && count <= 24);
    const QString target = TVYtDlpArguments::buildDiscoveryTarget(channel, count);
    if (TVYtDlpArguments::isAcceptedDiscoveryTarget(target)) {
        check(!target.trimmed().startsWith(QLatin1Char('-')));
        const bool search = target.startsWith(QLatin1String("ytsearch"));
        const QString harmless = search ? QStringLiteral("ytsearch5:x") : QStringLiteral("https://example.com/x");
        checkShape(TVYtDlpArguments::discoveryArguments(target, count),
                   TVYtDlpArguments::discoveryArguments(harmless, count), target);
    }

    // Resolution, with the text as the programme's id or as its own address.
    TVProgram program;
    program.id = text;
    if (data[0] & 0x80)
        program.directStreamURLString = text;
    const QString format = TVYtDlpArguments::formatSelector(quality, data[3] & 1);
    if (const auto resolution = TVYtDlpArguments::resolutionTarget(program)) {
        const QUrl url(*resolution, QUrl::StrictMode);
        check(url.isValid() && !url.host().isEmpty());
        check(resolution->startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
              || resolution->startsWith(QLatin1String("https://"), Qt::CaseInsensitive));
        checkShape(TVYtDlpArguments::resolutionArguments(format, *resolution),
                   TVYtDlpArguments::resolutionArguments(format, QStringLiteral("https://example.com/x")), *resolution);
    }
    return 0;
}
