// nimbText lookups per second: English and Turkish (no pack, an empty override
// map), and German from a pack of 5,000 strings plus templates: plain hits,
// template hits and misses that fall back to English.

#include "NimbLocalizationStore.h"
#include "NimbText.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int kStrings = 5000;
// Filled once in main before the benchmarks run and only read afterwards, so the four-thread runs
// share it without a lock.
QStringList g_english;

// Both the keys of the pack and the lookups are built here, so the two match character for
// character.
QString englishText(int i) { return QStringLiteral("Menu item number %1 of the settings").arg(i); }

// Returns false when the file can't be opened or nothing is written; main then stops before
// measuring. The QFile closes, and so flushes, as it goes out of scope.
bool writeGermanPack(const QString &dir)
{
    QJsonObject strings;
    for (int i = 0; i < kStrings; ++i)
        strings.insert(englishText(i), QStringLiteral("Menüeintrag Nummer %1 der Einstellungen").arg(i));
    QJsonObject templates{{"{0} channels", "{0} Kanäle"}, {"Channel {0} of {1}", "Kanal {0} von {1}"}};
    // Neighbours in the same buckets, so a hit is not the only candidate.
    for (int i = 0; i < 50; ++i) {
        // arg() fills only %1 and leaves {0} as it is: for i = 7 the key is "{0} channels in group
        // 7". With the two templates above, the loops give 102 in all.
        templates.insert(QStringLiteral("{0} channels in group %1").arg(i), QStringLiteral("{0} Kanäle in Gruppe %1").arg(i));
        templates.insert(QStringLiteral("Channel {0} of {1} in list %1").arg(i), QStringLiteral("Kanal {0}/{1}, Liste %1").arg(i));
    }
    const QJsonObject pack{{"code", "de"}, {"strings", strings}, {"templates", templates}};
    QFile file(dir + QStringLiteral("/de.json"));
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(pack).toJson()) > 0;
}

void BM_NimbTextEnglish(benchmark::State &state)
{
    const QString en = QStringLiteral("Sign in"), tr = QStringLiteral("Giriş yap");
    for (auto _ : state)
        benchmark::DoNotOptimize(nimbText(en, tr, NimbLanguage::en));
    state.SetItemsProcessed(state.iterations());
}

void BM_NimbTextTurkish(benchmark::State &state)
{
    const QString en = QStringLiteral("Sign in"), tr = QStringLiteral("Giriş yap");
    for (auto _ : state)
        benchmark::DoNotOptimize(nimbText(en, tr, NimbLanguage::tr));
    state.SetItemsProcessed(state.iterations());
}

void BM_NimbTextGermanString(benchmark::State &state)
{
    // Done before the loop, so loading the pack is not part of the measured time.
    NimbLocalizationStore::shared().preloadIfNeeded(NimbLanguage::de);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nimbText(g_english.at(i), QString(), NimbLanguage::de));
        // Each thread has its own i and walks the whole list, going from 4999 back to 0, so
        // lookups don't repeat a single key.
        i = (i + 1) % kStrings;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_NimbTextGermanTemplate(benchmark::State &state)
{
    NimbLocalizationStore::shared().preloadIfNeeded(NimbLanguage::de);
    const QString en = QStringLiteral("Channel 12 of 240");
    // This text is no key of "strings"; it has to fit "Channel {0} of {1}" with 12 and 240. The
    // check keeps a fallback to English from being timed as a template hit.
    if (nimbText(en, QString(), NimbLanguage::de) != QStringLiteral("Kanal 12 von 240"))
        state.SkipWithError("template did not apply");
    for (auto _ : state)
        benchmark::DoNotOptimize(nimbText(en, QString(), NimbLanguage::de));
    state.SetItemsProcessed(state.iterations());
}

void BM_NimbTextGermanMiss(benchmark::State &state)
{
    NimbLocalizationStore::shared().preloadIfNeeded(NimbLanguage::de);
    // Starts like the "Channel {0} of {1}" template but has no " of ", and is no key either.
    const QString en = QStringLiteral("Channel list is empty");
    for (auto _ : state)
        benchmark::DoNotOptimize(nimbText(en, QString(), NimbLanguage::de));
    state.SetItemsProcessed(state.iterations());
}

void BM_GermanPackLoad(benchmark::State &state)
{
    for (auto _ : state) {
        NimbLocalizationStore::shared().reloadCatalogs();
        NimbLocalizationStore::shared().preloadIfNeeded(NimbLanguage::de);
    }
    // Counts strings, 5,000 per reload; the templates are left out of the rate.
    state.SetItemsProcessed(state.iterations() * kStrings);
}

BENCHMARK(BM_NimbTextEnglish);
BENCHMARK(BM_NimbTextTurkish);
BENCHMARK(BM_NimbTextGermanString);
BENCHMARK(BM_NimbTextGermanTemplate);
BENCHMARK(BM_NimbTextGermanMiss);
BENCHMARK(BM_NimbTextEnglish)->Threads(4);
BENCHMARK(BM_NimbTextGermanString)->Threads(4);
BENCHMARK(BM_GermanPackLoad)->Unit(benchmark::kMillisecond);

} // namespace

// The temporary folder is deleted when main returns, so it outlasts every benchmark that reloads
// the pack.
int main(int argc, char **argv)
{
    // Packs only from our temporary folder, never the user's own.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    ::setenv("XDG_DATA_HOME", QFile::encodeName(home.path()).constData(), 1);
    const QString packs = home.filePath(QStringLiteral("packs"));
    // QFile::open creates no folders, so this must come before the pack is written.
    QDir().mkpath(packs);
    if (!writeGermanPack(packs))
        return 1;
    for (int i = 0; i < kStrings; ++i)
        g_english.append(englishText(i));
    NimbLocalizationStore::shared().registerSearchDirectory(packs);

    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows; whatever is left is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
