// The AI settings card's one model list: the managed rows and how the catalog
// enriches them, local models the catalog does not know, catalog rows marked
// installed, de-duplication by provider and model id, the sort bands and the
// browser's filter.

#include "AISettingsTestKit.h"
#include "NimbTestMain.h"
#include "NimbUnifiedCatalogBuilder.h"

#include <limits>

// Lets a NimbAIModelSpec be stored in a QVariant, which QTest::addColumn and QFETCH need in order
// to carry whole records through a data table.
Q_DECLARE_METATYPE(NimbAIModelSpec)

using namespace AISettingsTestKit;
using Row = NimbUnifiedModelRowItem;

namespace {

// Fixed host memory in GB, so the expected memory fits do not depend on the machine that runs the
// tests.
constexpr double kHostGB = 16;

// Wraps the records in a minimal catalog document and runs the real builder. With no local models
// given, only managed and catalog rows can come out; language and host memory are passed in rather
// than read from the system.
QList<Row> build(const QList<NimbAIModelSpec> &models, const QList<NimbAIDiscoveredLocalModel> &local = {},
                 NimbLanguage language = NimbLanguage::en, double hostGB = kHostGB)
{
    NimbAIModelCatalogDocument document;
    document.catalogVersion = QStringLiteral("test");
    document.models = models;
    return NimbUnifiedCatalogBuilder::buildRows(document, local, language, hostGB);
}

// Returns the first row with exactly this id, or nullptr. The pointer points into the caller's
// list, so keep that list in a variable and leave it unchanged while the pointer is used. Ids are
// not unique, so a second row with the same id cannot be reached this way.
const Row *rowWithId(const QList<Row> &rows, const QString &id)
{
    for (const Row &row : rows) {
        // The comparison is case-sensitive on purpose: unknownLocalModels relies on "ollama/qwen"
        // not finding "ollama/Qwen".
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

// Keeps the row order, so comparing the result with a list checks the sorting as well as which
// rows exist.
QStringList ids(const QList<Row> &rows)
{
    QStringList out;
    for (const Row &row : rows)
        out << row.id;
    return out;
}

} // namespace

// Each test feeds records and discovered models through build() and checks the finished rows. The
// expected priorities follow four bands: managed rows at 0 to 2, unknown local models at 10 plus
// their position, installed catalog rows at 20 plus the record's sort order, then 100 plus it for
// cloud rows and 200 plus it for local ones not installed.
class TestUnifiedCatalogRows : public QObject
{
    Q_OBJECT
private slots:
    void emptyCatalogGivesTheManagedRows();
    // Qt Test calls a slot ending in _data to fill the table for the slot of the same name, so the
    // two names must stay in step.
    void catalogEnrichesAManagedRow_data();
    void catalogEnrichesAManagedRow();
    void autoRouterNeverTakesPricing();
    void otherManagedProviderModelIsACatalogRow();
    void discoveryWithACatalogMatchMarksTheCatalogRow();
    void ollamaTagMarksTheCatalogRowInstalled();
    void unknownLocalModels();
    void catalogRecordSharingALocalPairKeyIsDropped();
    void sameIdDifferentPairKeysGiveTwoRows();
    void bandsAndNames();
    void sortOrderBeyondTheRangeSaturates();
    void memoryFitFollowsTheHost_data();
    void memoryFitFollowsTheHost();
    void turkishTexts();
    void filter_data();
    void filter();
    void categoryRawValues();
};

// The three managed rows exist without any catalog. The values checked here are the built-in
// defaults that the enrichment tests below override.
void TestUnifiedCatalogRows::emptyCatalogGivesTheManagedRows()
{
    const QList<Row> rows = build({});
    QCOMPARE(ids(rows), (QStringList{"quenvaris/quenvaris-auto", "quenvaris/quenvaris-agent-pro", "quenvaris/quenvaris-doc-fast"}));
    QCOMPARE(rows[0].contextWindow, 200000);
    QCOMPARE(rows[1].contextWindow, 200000);
    QCOMPARE(rows[2].contextWindow, 128000);
    QCOMPARE(rows[0].displayName, QStringLiteral("Quenvaris Auto (Smart Cost Router)"));
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!rows[i].pricing);
        QVERIFY(rows[i].supportsVision);
        QCOMPARE(rows[i].supportsReasoning, i < 2);
        QVERIFY(rows[i].supportsTools);
        QCOMPARE(rows[i].ramFit, NimbAIRamFit::cloud);
        QVERIFY(rows[i].isQuenvarisManaged);
        QCOMPARE(rows[i].isManagedAutoRouter, i == 0);
        QCOMPARE(rows[i].sortPriority, i);
        QCOMPARE(rows[i].providerId, QStringLiteral("quenvaris"));
        // Dropping the 10 characters of "quenvaris/" from the row id must leave the model id sent
        // to the provider.
        QCOMPARE(rows[i].apiModelId, rows[i].id.mid(10));
    }
    QCOMPARE(rows[2].tags, (QStringList{"quenvaris", "fast", "doc", "summary", "cheap"}));
}

// Three ways a record can reach the same managed row. Provider and model id are matched without
// regard to case, as "QUENVARIS" with "Quenvaris-Doc-Fast" shows, and the alias row has a model id
// of its own, "docs-v2".
void TestUnifiedCatalogRows::catalogEnrichesAManagedRow_data()
{
    QTest::addColumn<NimbAIModelSpec>("record");
    NimbAIModelSpec byId = modelSpec("quenvaris-doc-fast", "Quenvaris", "quenvaris-doc-fast");
    NimbAIModelSpec byApiId = modelSpec("q/doc", "QUENVARIS", "Quenvaris-Doc-Fast");
    NimbAIModelSpec byAlias = modelSpec("q/doc2", "quenvaris", "docs-v2");
    byAlias.aliases = {"quenvaris-doc-fast"};
    QTest::newRow("by id") << byId;
    QTest::newRow("by model id") << byApiId;
    QTest::newRow("by alias") << byAlias;
}

void TestUnifiedCatalogRows::catalogEnrichesAManagedRow()
{
    QFETCH(NimbAIModelSpec, record);
    // Every value is set to differ from the doc-fast default: 64000 against 128000 tokens, a price
    // against none, and each capability flag flipped. A field that was not copied would therefore
    // show up.
    record.contextWindow = 64000;
    record.pricing = pricing(0.1, 0.4);
    record.capabilities.vision = false;
    record.capabilities.reasoning = true;
    record.capabilities.toolCalling = false;
    // The alias record enriches the managed row and still keeps a row of its own, because
    // "docs-v2" is a different model id; that gives 4 rows instead of 3.
    const QList<Row> rows = build({record});
    const Row *doc = rowWithId(rows, "quenvaris/quenvaris-doc-fast");
    QVERIFY(doc);
    QCOMPARE(doc->contextWindow, 64000);
    QCOMPARE(doc->pricing, record.pricing);
    // Flags are taken over in both directions: a record can remove vision and tools as well as add
    // reasoning.
    QVERIFY(!doc->supportsVision && doc->supportsReasoning && !doc->supportsTools);
    // The record itself makes no row when its model id is a managed one.
    QCOMPARE(rows.size(), record.apiModelId.toLower() == "quenvaris-doc-fast" ? 3 : 4);
}

// The router row accepts context window and capabilities from its record but leaves the price
// empty, even when the record has one.
void TestUnifiedCatalogRows::autoRouterNeverTakesPricing()
{
    NimbAIModelSpec router = modelSpec("quenvaris/quenvaris-auto", "quenvaris", "quenvaris-auto");
    router.contextWindow = 1000000;
    router.pricing = pricing(1, 2);
    router.capabilities.vision = false;
    const QList<Row> rows = build({router});
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].contextWindow, 1000000);
    QVERIFY(!rows[0].supportsVision);
    QVERIFY(!rows[0].pricing);
}

void TestUnifiedCatalogRows::otherManagedProviderModelIsACatalogRow()
{
    const QList<Row> rows = build({modelSpec("quenvaris/vision-lab", "Quenvaris", "vision-lab", "cloud", 7)});
    const Row *row = rowWithId(rows, "quenvaris/vision-lab");
    QVERIFY(row);
    QVERIFY(row->isQuenvarisManaged);
    QVERIFY(!row->isManagedAutoRouter);
    // Only the three built-in models get priorities 0 to 2. Another model of the managed provider
    // sorts with the cloud rows, here 100 + 7.
    QCOMPARE(row->sortPriority, 107);
    QCOMPARE(row->tags.first(), QStringLiteral("family"));
}

void TestUnifiedCatalogRows::discoveryWithACatalogMatchMarksTheCatalogRow()
{
    // The size is above the 32-bit range, so it also checks that the byte count stays 64-bit all
    // the way into the row.
    const NimbAIModelSpec qwen = localSpec("ollama/qwen3:8b", "qwen3:8b", 5, 6.0);
    const QList<Row> rows = build({qwen}, {discovered("ollama", "qwen3:8b", 5200000000, qwen)});
    // Three managed rows plus one: a discovered model that carries its catalog match adds no row
    // of its own.
    QCOMPARE(rows.size(), 4);
    const Row *row = rowWithId(rows, "ollama/qwen3:8b");
    QVERIFY(row);
    QVERIFY(row->isInstalledLocally && row->isLocal);
    QCOMPARE(row->localSizeBytes, std::optional<qint64>(5200000000));
    // Being installed moves the row to the band at 20, so sort order 5 gives 25. The memory
    // requirement still comes from the record.
    QCOMPARE(row->sortPriority, 25);
    QCOMPARE(row->minRamGb, std::optional<double>(6.0));
}

void TestUnifiedCatalogRows::ollamaTagMarksTheCatalogRowInstalled()
{
    // The record's pair key (ollama:llama-3.2-instruct) differs from the local
    // model's (ollama:llama3.2); its Ollama tag names the local model.
    const NimbAIModelSpec record = localSpec("ollama/llama-instruct", "llama-3.2-instruct", 3, 4.0, QStringLiteral("Llama3.2"));
    // No catalog match is passed with the discovered model, so the link must come from the tag,
    // which differs from the local name in case.
    const QList<Row> rows = build({record}, {discovered("ollama", "llama3.2", 2000000000)});
    const Row *catalogRow = rowWithId(rows, "ollama/llama-instruct");
    const Row *localRow = rowWithId(rows, "ollama/llama3.2");
    QVERIFY(catalogRow && localRow);
    // Both rows stay because their pair keys differ. The catalog row takes the installed state and
    // the size, and sorts at 20 + 3; the local row sorts at 10 + 0.
    QVERIFY(catalogRow->isInstalledLocally);
    QCOMPARE(catalogRow->sortPriority, 23);
    QCOMPARE(catalogRow->localSizeBytes, std::optional<qint64>(2000000000));
    QCOMPARE(localRow->sortPriority, 10);
}

void TestUnifiedCatalogRows::unknownLocalModels()
{
    // Sort order 0 puts this record at exactly 20 once it counts as installed.
    const NimbAIModelSpec matched = localSpec("ollama/gemma3:12b", "gemma3:12b", 0);
    const QList<NimbAIDiscoveredLocalModel> local{
        discovered("ollama", "Qwen", 1000), discovered("ollama", "qwen", 2000), discovered("Ollama", "phi4"),
        discovered("ollama", "gemma3:12b", std::nullopt, matched), discovered("lmstudio", "mistral-7b")};
    const QList<Row> rows = build({matched}, local);
    // Letter case alone does not make a second row: the first stands.
    const Row *qwen = rowWithId(rows, "ollama/Qwen");
    QVERIFY(qwen);
    QVERIFY(!rowWithId(rows, "ollama/qwen"));
    // The size 1000 shows that the first entry won; the later "qwen" with 2000 neither replaces
    // nor updates it.
    QCOMPARE(qwen->localSizeBytes, std::optional<qint64>(1000));
    QCOMPARE(qwen->vendor, QStringLiteral("Ollama"));
    QCOMPARE(qwen->ollamaTag, std::optional<QString>(QStringLiteral("Qwen")));
    QCOMPARE(qwen->summaryText, QStringLiteral("Installed locally on this computer (ollama). 100% offline."));
    QCOMPARE(qwen->tags, (QStringList{"local", "installed", "ollama"}));
    QVERIFY(qwen->isLocal && qwen->isInstalledLocally && qwen->supportsTools && !qwen->supportsVision);
    QCOMPARE(qwen->ramFit, NimbAIRamFit::comfortable);
    // The provider test is exact: "Ollama" is another server.
    const Row *phi = rowWithId(rows, "Ollama/phi4");
    QVERIFY(phi);
    QCOMPARE(phi->vendor, QStringLiteral("LM Studio"));
    QVERIFY(!phi->ollamaTag);
    // The positions are Qwen 0, qwen 1, phi4 2, gemma3 3 and mistral 4. The dropped duplicate
    // still uses up its position, so phi4 gets 10 + 2.
    QCOMPARE(phi->sortPriority, 12);
    // A position counts every discovered model, matched ones included.
    QCOMPARE(rowWithId(rows, "lmstudio/mistral-7b")->sortPriority, 14);
    // A discovered model without a size still marks its catalog row as installed, priority 20 + 0,
    // and the size stays empty rather than becoming zero.
    QVERIFY(!rowWithId(rows, "ollama/gemma3:12b")->localSizeBytes);
    QCOMPARE(rowWithId(rows, "ollama/gemma3:12b")->sortPriority, 20);
}

// Provider and model id match here apart from case, and discovery reported no catalog match. The
// local row wins and keeps the spelling that discovery gave.
void TestUnifiedCatalogRows::catalogRecordSharingALocalPairKeyIsDropped()
{
    NimbAIModelSpec record = localSpec("catalog/mistral", "mistral-7b", 1);
    record.providerId = "LMStudio";
    const QList<Row> rows = build({record}, {discovered("lmstudio", "Mistral-7B")});
    QVERIFY(!rowWithId(rows, "catalog/mistral"));
    QVERIFY(rowWithId(rows, "lmstudio/Mistral-7B"));
    QCOMPARE(rows.size(), 4);
}

// De-duplication looks at provider and model id, not at the row id, so code that uses the row id
// as a unique key would lose one of these. The rows are checked by index because rowWithId would
// find only the first.
void TestUnifiedCatalogRows::sameIdDifferentPairKeysGiveTwoRows()
{
    const QList<Row> rows = build({modelSpec("shared/id", "openai", "one"), modelSpec("shared/id", "openai", "two")});
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[3].apiModelId, QStringLiteral("one"));
    QCOMPARE(rows[4].apiModelId, QStringLiteral("two"));
}

void TestUnifiedCatalogRows::bandsAndNames()
{
    NimbAIModelSpec beta = modelSpec("openai/beta", "openai", "beta", "cloud", 4);
    beta.displayName = "beta";
    NimbAIModelSpec alpha = modelSpec("openai/alpha", "openai", "alpha", "cloud", 4);
    alpha.displayName = "Alpha";
    const NimbAIModelSpec shouting = localSpec("ollama/big", "big", 2);
    // A copy of the record above that differs in id, model id, sort order and the case of its
    // deployment, to show that "LOCAL" is treated as local.
    NimbAIModelSpec capitals = shouting;
    capitals.id = "ollama/caps";
    capitals.apiModelId = "caps";
    capitals.deployment = "LOCAL";
    capitals.sortOrder = 1;
    const NimbAIModelSpec installed = localSpec("ollama/small", "small", 9);
    // The input order is deliberately not the expected order. In particular, beta goes in before
    // alpha although both have sort order 4, so the tie at 104 must be settled by name and not by
    // input position.
    const QList<Row> rows = build({beta, shouting, alpha, capitals, installed},
                                  {discovered("lmstudio", "zeta"), discovered("ollama", "small", 10, installed)});
    QCOMPARE(ids(rows), (QStringList{"quenvaris/quenvaris-auto", "quenvaris/quenvaris-agent-pro",
                                     "quenvaris/quenvaris-doc-fast", "lmstudio/zeta", "ollama/small", "openai/alpha",
                                     "openai/beta", "ollama/caps", "ollama/big"}));
    QList<qint64> priorities;
    for (const Row &row : rows)
        priorities << row.sortPriority;
    // zeta is 10 + 0. small was discovered at position 1 but has a catalog match, so its sort
    // order counts: 20 + 9 = 29. caps and big are local but not installed, giving 200 + 1 and 200
    // + 2.
    QCOMPARE(priorities, (QList<qint64>{0, 1, 2, 10, 29, 104, 104, 201, 202}));
    QVERIFY(rowWithId(rows, "ollama/caps")->isLocal);
}

// Adding the band's 100 to the largest qint64 would be signed overflow, which is undefined
// behaviour in C++, so the sum must stop at the maximum. The smallest value has room for the
// addition and ends up ahead of even the managed rows.
void TestUnifiedCatalogRows::sortOrderBeyondTheRangeSaturates()
{
    const QList<Row> rows = build({modelSpec("x/huge", "x", "huge", "cloud", std::numeric_limits<qint64>::max()),
                                   modelSpec("x/low", "x", "low", "cloud", std::numeric_limits<qint64>::min())});
    QCOMPARE(rows.last().id, QStringLiteral("x/huge"));
    QCOMPARE(rows.last().sortPriority, std::numeric_limits<qint64>::max());
    QCOMPARE(rows.first().id, QStringLiteral("x/low"));
    QCOMPARE(rows.first().sortPriority, std::numeric_limits<qint64>::min() + 100);
}

void TestUnifiedCatalogRows::memoryFitFollowsTheHost_data()
{
    QTest::addColumn<double>("hostGB");
    // The fit travels as an int, so the enum needs no metatype declaration of its own.
    QTest::addColumn<int>("fit");
    QTest::newRow("comfortable") << 16.0 << int(NimbAIRamFit::comfortable);
    QTest::newRow("tight") << 9.0 << int(NimbAIRamFit::tight);
    QTest::newRow("exceeds") << 4.0 << int(NimbAIRamFit::exceeds);
    // Ordered comparisons with NaN are false, so careless threshold checks could fall through to a
    // favourable fit. Unknown host memory must give the pessimistic answer.
    QTest::newRow("unknown host memory") << std::numeric_limits<double>::quiet_NaN() << int(NimbAIRamFit::exceeds);
}

void TestUnifiedCatalogRows::memoryFitFollowsTheHost()
{
    QFETCH(double, hostGB);
    QFETCH(int, fit);
    // The model needs 8 GB, against which the hosts of 16, 9 and 4 GB in the table are measured.
    const QList<Row> rows = build({localSpec("ollama/m", "m", 0, 8.0)}, {}, NimbLanguage::en, hostGB);
    QCOMPARE(int(rowWithId(rows, "ollama/m")->ramFit), fit);
    // The real figure varies between machines, so only its being positive can be checked.
    QVERIFY(NimbUnifiedCatalogBuilder::hostPhysicalMemoryGB() > 0);
}

// Covers the texts of managed rows, of discovered models and of catalog records, since each kind
// of row has to follow the language. The provider id in brackets stays untranslated.
void TestUnifiedCatalogRows::turkishTexts()
{
    const QList<Row> rows = build({modelSpec("openai/x", "openai", "x")}, {discovered("ollama", "q")}, NimbLanguage::tr);
    QCOMPARE(rows[0].displayName, QStringLiteral("Quenvaris Auto (Akıllı Maliyet Yönlendirici)"));
    QCOMPARE(rows[1].summaryText,
             QStringLiteral("Karmaşık akıl yürütme, kodlama ve çok adımlı ajan görevleri için üst seviye yönetilen model."));
    QCOMPARE(rowWithId(rows, "ollama/q")->summaryText,
             QStringLiteral("Bu bilgisayarda yerel olarak kurulu (ollama). %100 çevrimdışı."));
    QCOMPARE(rowWithId(rows, "openai/x")->summaryText, QStringLiteral("Türkçe özet"));
}

void TestUnifiedCatalogRows::filter_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("shown");
    // Listed in sorted order, with priorities 0, 1, 2, 10, 101 and 202. The expected lists below
    // must keep this order because filtering does not re-sort.
    const QStringList all{"quenvaris/quenvaris-auto", "quenvaris/quenvaris-agent-pro", "quenvaris/quenvaris-doc-fast",
                          "ollama/q", "openai/eye", "ollama/local-think"};
    QTest::newRow("all, no search") << "all" << "" << all;
    QTest::newRow("spaces search nothing") << "all" << "   " << all;
    QTest::newRow("quenvaris") << "quenvaris" << "" << all.mid(0, 3);
    // Managed rows count as cloud rows too.
    QTest::newRow("cloud") << "cloud" << "" << (QStringList{all[0], all[1], all[2], "openai/eye"});
    QTest::newRow("local") << "local" << "" << (QStringList{"ollama/q", "ollama/local-think"});
    // local-think is local but was not discovered, so it appears under "local" and not under
    // "installed".
    QTest::newRow("installed") << "installed" << "" << (QStringList{"ollama/q"});
    QTest::newRow("reasoning") << "reasoning" << "" << (QStringList{all[0], all[1], "ollama/local-think"});
    QTest::newRow("vision") << "vision" << "" << (QStringList{all[0], all[1], all[2], "openai/eye"});
    // The search reads text, not capability flags: the router and doc-fast support vision, yet the
    // word does not find them.
    QTest::newRow("a tag matches") << "all" << "Vision" << (QStringList{all[1], "openai/eye"});
    // Category and query must both hold; "eye" matches a row, but that row is a cloud one.
    QTest::newRow("the local chip keeps cloud rows out") << "local" << "eye" << QStringList();
    QTest::newRow("vendor and provider, any case") << "all" << "OLLAMA" << (QStringList{"ollama/q", "ollama/local-think"});
    // The spaces around the query are trimmed before the search, while the hyphen inside it
    // counts.
    QTest::newRow("summary") << "all" << "  multi-step " << (QStringList{all[1]});
}

void TestUnifiedCatalogRows::filter()
{
    QFETCH(QString, category);
    QFETCH(QString, query);
    QFETCH(QStringList, shown);
    NimbAIModelSpec eye = modelSpec("openai/eye", "openai", "eye", "cloud", 1);
    eye.capabilities.vision = true;
    eye.tags = {"vision"};
    NimbAIModelSpec think = localSpec("ollama/local-think", "local-think", 2);
    think.capabilities.reasoning = true;
    const QList<Row> rows = build({eye, think}, {discovered("ollama", "q")});
    QStringList matched;
    for (const Row &row : rows) {
        // The category is dereferenced without a check, so each category string in the table must
        // be a valid raw value; an unknown one would mean reading an empty optional.
        if (row.matches(*NimbAIModelFilterCategories::fromRawValue(category), query))
            matched << row.id;
    }
    QCOMPARE(matched, shown);
}

void TestUnifiedCatalogRows::categoryRawValues()
{
    QStringList raws;
    for (NimbAIModelFilterCategory category : NimbAIModelFilterCategories::allCases()) {
        raws << NimbAIModelFilterCategories::rawValue(category);
        // Every category must survive the round trip through its raw value, so a new one needs an
        // entry in both conversions.
        QCOMPARE(NimbAIModelFilterCategories::fromRawValue(raws.last()), std::optional(category));
    }
    // Pins the spelling and the order of the cases; adding or reordering a category means updating
    // this list.
    QCOMPARE(raws, (QStringList{"all", "quenvaris", "cloud", "local", "installed", "reasoning", "vision"}));
    // Parsing is case-sensitive, and an unknown string gives an empty optional instead of falling
    // back to "all".
    QVERIFY(!NimbAIModelFilterCategories::fromRawValue("All"));
    QCOMPARE(NimbAIModelFilterCategories::title(NimbAIModelFilterCategory::reasoning, NimbLanguage::tr),
             QStringLiteral("Akıl Yürütme"));
    QCOMPARE(NimbAIModelFilterCategories::title(NimbAIModelFilterCategory::quenvaris, NimbLanguage::tr),
             QStringLiteral("Quenvaris"));
}

// The row logic needs no window, so a main without a GUI is enough. The moc output is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
NIMB_TEST_GUILESS_MAIN(TestUnifiedCatalogRows)
#include "tst_unified_catalog_rows.moc"
