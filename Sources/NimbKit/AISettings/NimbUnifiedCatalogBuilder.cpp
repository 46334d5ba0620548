/*
 * Merges three sources into one sorted list of model rows: a fixed table of managed models, the
 * local models discovered on the computer and the catalog document. They are read in that order
 * and share a set of lower-cased keys, which keeps a model already added from being added again. A
 * discovered model that is matched to the catalog gets no row of its own; the catalog pass finds
 * it through two indexes and marks its row as installed. Sorting comes last, by priority and then
 * by name.
 */
#include "NimbUnifiedCatalogBuilder.h"

#include "NimbText.h"

#include <QCollator>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <unistd.h>

namespace NimbUnifiedCatalogBuilder {

namespace {

// One managed model of the fixed table. Its context window, vision and reasoning values serve only
// when the catalog has no record of the model; names, summaries, tags and priority are taken from
// here in either case.
struct ManagedEntry
{
    QString id;
    QString nameEn;
    QString nameTr;
    bool autoRouter;
    qint64 contextWindow;
    bool vision;
    bool reasoning;
    QString summaryEn;
    QString summaryTr;
    QStringList tags;
    qint64 sortPriority;
};

const QList<ManagedEntry> &managedEntries()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<ManagedEntry> entries{
        {QStringLiteral("quenvaris-auto"), QStringLiteral("Quenvaris Auto (Smart Cost Router)"),
         QStringLiteral("Quenvaris Auto (Akıllı Maliyet Yönlendirici)"), true, 200000, true, true,
         QStringLiteral("Automatically routes each prompt to the best price/quality model on your shared Quenvaris "
                        "Credits."),
         QStringLiteral("Her istemi görev zorluğuna göre en verimli fiyat/kalite modeline otomatik yönlendirir."),
         {QStringLiteral("quenvaris"), QStringLiteral("auto"), QStringLiteral("router"), QStringLiteral("smart"),
          QStringLiteral("credits"), QStringLiteral("recommended")},
         0},
        {QStringLiteral("quenvaris-agent-pro"), QStringLiteral("Quenvaris Agent Pro"), QStringLiteral("Quenvaris Agent Pro"),
         false, 200000, true, true,
         QStringLiteral("High-capability managed model for complex reasoning, coding, and multi-step agent tasks."),
         QStringLiteral("Karmaşık akıl yürütme, kodlama ve çok adımlı ajan görevleri için üst seviye yönetilen model."),
         {QStringLiteral("quenvaris"), QStringLiteral("agent"), QStringLiteral("pro"), QStringLiteral("coding"),
          QStringLiteral("vision"), QStringLiteral("tools")},
         1},
        {QStringLiteral("quenvaris-doc-fast"), QStringLiteral("Quenvaris Doc Fast"), QStringLiteral("Quenvaris Doc Fast"),
         false, 128000, true, false,
         QStringLiteral("Ultra-fast, low-cost managed model tuned for summaries, translations, email drafts, and "
                        "documents."),
         QStringLiteral("Özetleme, çeviri, e-posta taslakları ve belge iş akışları için çok hızlı ve ekonomik yönetilen "
                        "model."),
         {QStringLiteral("quenvaris"), QStringLiteral("fast"), QStringLiteral("doc"), QStringLiteral("summary"),
          QStringLiteral("cheap")},
         2},
    };
    return entries;
}

QString pairKey(const QString &providerId, const QString &apiModelId)
{
    // Lower-casing both halves makes the key ignore case: "Ollama" and "Qwen3:8b" give
    // "ollama:qwen3:8b".
    return providerId.toLower() + QLatin1Char(':') + apiModelId.toLower();
}

qint64 saturatingAdd(qint64 base, qint64 offset)
{
    qint64 sum = 0;
    // Plain signed overflow would be undefined, so the builtin reports it. A sum overflows only
    // when both numbers have the same sign, so the sign of the offset tells which limit to return.
    if (__builtin_add_overflow(base, offset, &sum))
        return offset > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

} // namespace

double hostPhysicalMemoryGB()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 when it cannot tell. NaN then stands for an unknown size, where 0 would
    // read as a computer without memory.
    if (pages <= 0 || pageSize <= 0)
        return std::numeric_limits<double>::quiet_NaN();
    // Multiplied as doubles, so the product cannot overflow a long. 4194304 pages of 4096 bytes
    // give 16.
    return double(pages) * double(pageSize) / 1073741824.0;
}

QList<NimbUnifiedModelRowItem> buildRows(const NimbAIModelCatalogDocument &document,
                                         const QList<NimbAIDiscoveredLocalModel> &discoveredLocal,
                                         NimbLanguage language)
{
    return buildRows(document, discoveredLocal, language, hostPhysicalMemoryGB());
}

QList<NimbUnifiedModelRowItem> buildRows(const NimbAIModelCatalogDocument &document,
                                         const QList<NimbAIDiscoveredLocalModel> &discoveredLocal,
                                         NimbLanguage language, double hostRamGB)
{
    QList<NimbUnifiedModelRowItem> rows;
    rows.reserve(managedEntries().size() + discoveredLocal.size() + document.models.size());
    QSet<QString> seen;
    const auto insert = [&seen](const QString &key) {
        // True only for a key not seen before. QSet's insert returns an iterator and not whether
        // it added anything, so the size is compared.
        const qsizetype before = seen.size();
        seen.insert(key);
        return seen.size() != before;
    };

    // Managed models, enriched from the catalog when it lists them.
    for (const ManagedEntry &entry : managedEntries()) {
        const std::optional<NimbAIModelSpec> record = document.model(entry.id);
        NimbUnifiedModelRowItem row;
        row.id = QStringLiteral("quenvaris/") + entry.id;
        row.apiModelId = entry.id;
        row.displayName = nimbText(entry.nameEn, entry.nameTr, language);
        row.providerId = QStringLiteral("quenvaris");
        row.vendor = QStringLiteral("Quenvaris");
        row.isQuenvarisManaged = true;
        row.isManagedAutoRouter = entry.autoRouter;
        row.contextWindow = record ? record->contextWindow : entry.contextWindow;
        // The auto router keeps an empty price even when the catalog gives one; its price label
        // comes from isManagedAutoRouter.
        if (record && !entry.autoRouter)
            row.pricing = record->pricing;
        row.ramFit = NimbAIRamFit::cloud;
        row.supportsVision = record ? record->capabilities.vision : entry.vision;
        row.supportsReasoning = record ? record->capabilities.reasoning : entry.reasoning;
        row.supportsTools = record ? record->capabilities.toolCalling : true;
        row.summaryText = nimbText(entry.summaryEn, entry.summaryTr, language);
        row.tags = entry.tags;
        row.sortPriority = entry.sortPriority;
        rows.append(std::move(row));
        // The catalog pass looks a managed record up by its apiModelId. Both forms are entered, so
        // the record is recognised with or without the "quenvaris/" prefix.
        insert(entry.id.toLower());
        insert((QStringLiteral("quenvaris/") + entry.id).toLower());
    }

    // Index of the discovered models; a later model replaces an earlier one.
    QHash<QString, const NimbAIDiscoveredLocalModel *> byCatalogId;
    // Both indexes hold pointers into discoveredLocal, which must stay unchanged until the catalog
    // pass is done.
    QHash<QString, const NimbAIDiscoveredLocalModel *> byIdentifier;
    for (const NimbAIDiscoveredLocalModel &model : discoveredLocal) {
        if (model.catalogMatch)
            byCatalogId.insert(model.catalogMatch->id.toLower(), &model);
        byIdentifier.insert(pairKey(model.providerId, model.apiModelId), &model);
        // The bare name is a second key, so that a catalog record's Ollama tag can find the model
        // without naming a provider.
        byIdentifier.insert(model.apiModelId.toLower(), &model);
    }

    // Local models the catalog does not know.
    for (qsizetype i = 0; i < discoveredLocal.size(); ++i) {
        const NimbAIDiscoveredLocalModel &model = discoveredLocal.at(i);
        // The match is tested before the insert. The other way round, a matched model would take
        // the key, and a catalog record with the same key would be skipped as a duplicate.
        if (model.catalogMatch || !insert(pairKey(model.providerId, model.apiModelId)))
            continue;
        const bool ollama = model.providerId == QLatin1String("ollama");
        NimbUnifiedModelRowItem row;
        row.id = model.id;
        row.apiModelId = model.apiModelId;
        row.displayName = model.displayName;
        row.providerId = model.providerId;
        row.vendor = ollama ? QStringLiteral("Ollama") : QStringLiteral("LM Studio");
        row.isLocal = true;
        row.isInstalledLocally = true;
        row.localSizeBytes = model.sizeBytes;
        // Without a catalog record there are no memory needs or capabilities to read, so the fit
        // and the tool support are fixed values.
        row.ramFit = NimbAIRamFit::comfortable;
        row.supportsTools = true;
        row.summaryText = nimbText(QStringLiteral("Installed locally on this computer (") + model.providerId
                                       + QStringLiteral("). 100% offline."),
                                   QStringLiteral("Bu bilgisayarda yerel olarak kurulu (") + model.providerId
                                       + QStringLiteral("). %100 çevrimdışı."),
                                   language);
        row.tags = {QStringLiteral("local"), QStringLiteral("installed"), model.providerId};
        // Keeps the order of discovery behind the managed rows, which have 0 to 2. The index also
        // counts skipped models, so there can be gaps; the eleventh model gets 20, where the
        // installed catalog rows begin.
        row.sortPriority = 10 + i;
        if (ollama)
            row.ollamaTag = model.apiModelId;
        rows.append(std::move(row));
    }

    // Every catalog model.
    for (const NimbAIModelSpec &record : document.models) {
        const bool managedProvider = record.providerId.compare(QLatin1String("quenvaris"), Qt::CaseInsensitive) == 0;
        // Only managed models already in the table are skipped; another catalog model of this
        // provider still gets a row.
        if (managedProvider && seen.contains(record.apiModelId.toLower()))
            continue;
        const QString key = pairKey(record.providerId, record.apiModelId);
        // When the catalog repeats a provider and model, the first record wins.
        if (!insert(key))
            continue;
        // Looks for the installed copy from the surest link to the loosest: the catalog match,
        // then provider and model, then the Ollama tag. value() gives null for a missing key,
        // which lets the next lookup run.
        const NimbAIDiscoveredLocalModel *installed = byCatalogId.value(record.id.toLower());
        if (!installed)
            installed = byIdentifier.value(key);
        if (!installed && record.localSpecs && record.localSpecs->ollamaTag)
            installed = byIdentifier.value(record.localSpecs->ollamaTag->toLower());
        const bool local = record.deployment.toLower() == QLatin1String("local");
        // Before sortOrder is added, installed models stand at 20, cloud models at 100 and local
        // models still to be installed at 200. The groups are not strict: an installed model with
        // sortOrder 85 gets 105 and follows a cloud model with 3, at 103.
        const qint64 base = installed ? 20 : local ? 200 : 100;

        NimbUnifiedModelRowItem row;
        row.id = record.id;
        row.apiModelId = record.apiModelId;
        row.displayName = record.displayName;
        row.providerId = record.providerId;
        row.vendor = record.vendor;
        row.isQuenvarisManaged = managedProvider;
        row.isLocal = local;
        row.isInstalledLocally = installed != nullptr;
        row.contextWindow = record.contextWindow;
        row.pricing = record.pricing;
        if (record.localSpecs) {
            row.minRamGb = record.localSpecs->minRamGb;
            row.recommendedRamGb = record.localSpecs->recommendedRamGb;
            row.ollamaTag = record.localSpecs->ollamaTag;
        }
        if (installed)
            row.localSizeBytes = installed->sizeBytes;
        row.ramFit = record.ramFit(hostRamGB);
        row.supportsVision = record.capabilities.vision;
        row.supportsReasoning = record.capabilities.reasoning;
        row.supportsTools = record.capabilities.toolCalling;
        row.summaryText = record.summary.resolved(language);
        row.tags = QStringList{record.family} + record.tags;
        row.sortPriority = saturatingAdd(base, record.sortOrder);
        rows.append(std::move(row));
    }

    // Stable order by priority, then by name in the user's locale ignoring case;
    // sort keys are made once per row.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(rows.size()));
    for (const NimbUnifiedModelRowItem &row : rows)
        keys.push_back(collator.sortKey(row.displayName));
    // Positions are sorted instead of the rows, so each position still leads to its own sort key
    // and the large rows are moved just once.
    std::vector<qsizetype> order(size_t(rows.size()));
    std::iota(order.begin(), order.end(), 0);
    // Rows equal in priority and name keep the order they were built in: managed, discovered,
    // catalog.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const NimbUnifiedModelRowItem &left = rows.at(a);
        const NimbUnifiedModelRowItem &right = rows.at(b);
        if (left.sortPriority != right.sortPriority)
            return left.sortPriority < right.sortPriority;
        return keys[size_t(a)].compare(keys[size_t(b)]) < 0;
    });
    QList<NimbUnifiedModelRowItem> sorted;
    sorted.reserve(rows.size());
    for (qsizetype index : order)
        sorted.append(std::move(rows[index]));
    return sorted;
}

} // namespace NimbUnifiedCatalogBuilder
