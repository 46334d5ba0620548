// How the AI settings card picks and shows a model: a row's price class and
// chips, the quick picks, which row the configuration selects, the
// configuration a chosen row or back end writes (a catalog address carries a
// key only over https, or loopback for a local server), and the key's host.

#include "AISettingsTestKit.h"
#include "NimbModelRowRules.h"
#include "NimbModelSelectionRules.h"
#include "NimbTestMain.h"
#include "NimbUnifiedCatalogBuilder.h"

#include <QUrl>

// Lets a whole row be a column type in QTest::addColumn and QFETCH. The macro has to stand outside
// any namespace, hence its place above the using lines.
Q_DECLARE_METATYPE(NimbUnifiedModelRowItem)

using namespace AISettingsTestKit;
using Row = NimbUnifiedModelRowItem;
namespace Rules = NimbModelSelectionRules;

namespace {

// Builds a row with only its identity set. Prices, memory, size and capability flags keep their
// defaults, and tests rely on that, as the "no pricing" case does. The display name is derived
// from the id, so "a/one" is shown as "a/one name".
Row row(const QString &id, const QString &providerId, const QString &apiModelId, bool local = false)
{
    Row r;
    r.id = id;
    r.providerId = providerId;
    r.apiModelId = apiModelId;
    r.displayName = id + QStringLiteral(" name");
    r.isLocal = local;
    return r;
}

// Flattens picks to "kind=rowId", so that one list comparison checks which picks exist, their
// order and the row behind each.
QStringList pickKinds(const QList<NimbQuickPick> &picks)
{
    QStringList kinds;
    for (const NimbQuickPick &pick : picks)
        kinds << pick.kind + QLatin1Char('=') + pick.rowId;
    return kinds;
}

// These are the addresses the rules should write when the catalog supplies none they can use. The
// LM Studio one is also what the catalog entry in chosenRowWritesTheConfiguration joins to.
const QString kGatewayChat = QStringLiteral("https://api.quenvaris.com/v1/ai/chat/completions");
const QString kOpenAIChat = QStringLiteral("https://api.openai.com/v1/chat/completions");
const QString kLMStudioChat = QStringLiteral("http://127.0.0.1:1234/v1/chat/completions");

} // namespace

// The tests pass hand-built rows, or rows made by NimbUnifiedCatalogBuilder from a small catalog,
// straight to the rule functions and compare what comes back. No settings are stored and no server
// is contacted by the tests themselves, so the outcome rests on the rows, the catalog and the
// configuration each test sets up. Price, memory and capability chips depend on the row alone;
// quick picks and selection also need the current configuration, and writing a configuration needs
// the catalog's provider list.
class TestModelChoiceRules : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void priceLabel_data();
    void priceLabel();
    void memoryChip_data();
    void memoryChip();
    void capabilityChip();
    void quickPicksPreferTheirListedModels();
    void quickPicksFallBack();
    void freeLocalPick();
    void selection_data();
    void selection();
    void activeModelText();
    void chosenRowWritesTheConfiguration_data();
    void chosenRowWritesTheConfiguration();
    void providerChoice_data();
    void providerChoice();
    void keyHost_data();
    void keyHost();
};

// Qt Test calls this once before the other slots. The expected gateway address is a constant, so a
// value set in the machine's environment must not be there to influence it.
void TestModelChoiceRules::initTestCase()
{
    qunsetenv("QUENVARIS_API_URL");
}

// The order of the checks matters: local first, then the managed auto router, then missing
// pricing, then free, and only then the price bands. The bands look at the input price: 0.35 is
// still Very Economical, 1.25 still Economical and 4 still Standard, while 4.01 is already
// Premium.
void TestModelChoiceRules::priceLabel_data()
{
    QTest::addColumn<Row>("model");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("turkish");
    Row local = row("ollama/x", "ollama", "x", true);
    local.pricing = pricing(10, 20);
    // Both flags are set here, to show that being local is checked before being the router.
    Row localRouter = local;
    localRouter.isManagedAutoRouter = true;
    Row router = row("quenvaris/quenvaris-auto", "quenvaris", "quenvaris-auto");
    router.isManagedAutoRouter = true;
    // An input price of 10 would land in Premium, so the router's own label shows that the bands
    // are not reached.
    router.pricing = pricing(10, 10);
    const auto priced = [](std::optional<double> in, std::optional<double> out) {
        Row r = row("c/m", "c", "m");
        r.pricing = pricing(in, out);
        return r;
    };
    QTest::newRow("local wins over prices") << local << "Free · Local" << "Ücretsiz · Yerel";
    QTest::newRow("local auto router") << localRouter << "Free · Local" << "Ücretsiz · Yerel";
    QTest::newRow("auto router") << router << "Smart · Economical" << "Akıllı · Ekonomik";
    // A row without pricing is not a free one. Free needs a pricing record whose two prices are
    // each zero or absent, as in the next two cases.
    QTest::newRow("no pricing") << row("c/m", "c", "m") << "Credits / API" << "Kredi / Anahtar";
    QTest::newRow("both prices absent") << priced(std::nullopt, std::nullopt) << "Free" << "Ücretsiz";
    QTest::newRow("both zero") << priced(0, 0) << "Free" << "Ücretsiz";
    // An output price alone is enough to make the model not free, but the band still follows the
    // input price, and an absent one counts as 0. An output of 3 therefore stays Very Economical.
    QTest::newRow("only output") << priced(std::nullopt, 3.0) << "Very Economical" << "Çok Ekonomik";
    QTest::newRow("zero input, some output") << priced(0, 2.0) << "Very Economical" << "Çok Ekonomik";
    QTest::newRow("0.35") << priced(0.35, 1) << "Very Economical" << "Çok Ekonomik";
    QTest::newRow("1.25") << priced(1.25, 1) << "Economical" << "Ekonomik";
    QTest::newRow("4") << priced(4, 1) << "Standard" << "Standart";
    QTest::newRow("4.01") << priced(4.01, 1) << "Premium" << "Üst Düzey";
}

void TestModelChoiceRules::priceLabel()
{
    QFETCH(Row, model);
    QFETCH(QString, english);
    QFETCH(QString, turkish);
    QCOMPARE(NimbModelRowRules::priceLabel(model, NimbLanguage::en), english);
    QCOMPARE(NimbModelRowRules::priceLabel(model, NimbLanguage::tr), turkish);
    // The tone follows isLocal and not the label, so a cloud model labelled Free keeps the neutral
    // tone.
    QCOMPARE(NimbModelRowRules::priceChip(model, NimbLanguage::en).tone,
             model.isLocal ? QStringLiteral("success") : QStringLiteral("textSecondary"));
}

// The memory need is shown if it is above zero, otherwise the download size, otherwise nothing.
// The tone comes from the fit alone, whichever of the two texts is shown.
void TestModelChoiceRules::memoryChip_data()
{
    QTest::addColumn<double>("minRamGb"); // negative: absent
    QTest::addColumn<qint64>("sizeBytes"); // negative: absent
    QTest::addColumn<int>("fit");
    QTest::addColumn<QString>("text"); // empty: no chip
    QTest::addColumn<QString>("tone");
    QTest::newRow("7.5 rounds up") << 7.5 << qint64(-1) << int(NimbAIRamFit::comfortable) << "8+ GB RAM" << "success";
    // 2.5 is the telling case: rounding half to even would give 2. The 7.5 above becomes 8 under
    // either rule.
    QTest::newRow("2.5 rounds away from zero") << 2.5 << qint64(-1) << int(NimbAIRamFit::tight) << "3+ GB RAM" << "warning";
    QTest::newRow("0.4 shows 0") << 0.4 << qint64(-1) << int(NimbAIRamFit::exceeds) << "0+ GB RAM" << "danger";
    QTest::newRow("RAM wins over size") << 16.0 << qint64(4500000000) << int(NimbAIRamFit::cloud) << "16+ GB RAM"
                                        << "textSecondary";
    QTest::newRow("size without RAM") << -1.0 << qint64(4500000000) << int(NimbAIRamFit::comfortable) << "4.2 GB"
                                      << "success";
    // A memory need of 0 counts as unknown, so the size is used. It is written as formatBytes
    // writes it, which gives 1024 MB one byte below the GB limit.
    QTest::newRow("size with zero RAM") << 0.0 << qint64(1073741823) << int(NimbAIRamFit::comfortable) << "1024 MB"
                                        << "success";
    QTest::newRow("zero size") << -1.0 << qint64(0) << int(NimbAIRamFit::comfortable) << "" << "";
    QTest::newRow("nothing") << -1.0 << qint64(-1) << int(NimbAIRamFit::cloud) << "" << "";
}

void TestModelChoiceRules::memoryChip()
{
    QFETCH(double, minRamGb);
    QFETCH(qint64, sizeBytes);
    QFETCH(int, fit);
    QFETCH(QString, text);
    QFETCH(QString, tone);
    Row r = row("ollama/m", "ollama", "m", true);
    // Negative table values leave the fields unset, which keeps "absent" distinct from a real 0, a
    // case the table also covers.
    if (minRamGb >= 0)
        r.minRamGb = minRamGb;
    if (sizeBytes >= 0)
        r.localSizeBytes = sizeBytes;
    r.ramFit = NimbAIRamFit(fit);
    const auto chip = NimbModelRowRules::memoryChip(r);
    // The presence of a chip is checked first, so an unexpected chip fails here even though the
    // comparison below is skipped when there is none.
    QCOMPARE(chip.has_value(), !text.isEmpty());
    if (chip)
        QCOMPARE(*chip, (NimbModelRowRules::Chip{text, tone}));
}

// One row is changed step by step through all four combinations of the two flags. Reasoning
// decides the tone: with it the chip is accented, with vision alone it stays neutral, and with
// neither flag there is no chip.
void TestModelChoiceRules::capabilityChip()
{
    Row r = row("c/m", "c", "m");
    QVERIFY(!NimbModelRowRules::capabilityChip(r, NimbLanguage::en));
    r.supportsVision = true;
    QCOMPARE(*NimbModelRowRules::capabilityChip(r, NimbLanguage::tr), (NimbModelRowRules::Chip{"Görsel", "textSecondary"}));
    r.supportsReasoning = true;
    QCOMPARE(*NimbModelRowRules::capabilityChip(r, NimbLanguage::en),
             (NimbModelRowRules::Chip{"Vision & Deep Thinking", "accent"}));
    r.supportsVision = false;
    QCOMPARE(*NimbModelRowRules::capabilityChip(r, NimbLanguage::en), (NimbModelRowRules::Chip{"Deep Thinking", "accent"}));
}

void TestModelChoiceRules::quickPicksPreferTheirListedModels()
{
    NimbAIModelCatalogDocument document;
    // GPT-5 is listed before Claude Sonnet and would win Most Capable if list order decided. The
    // upper-case id checks that matching ignores case while the pick keeps the row's own spelling.
    document.models = {modelSpec("openai/gpt-5", "openai", "gpt-5", "cloud", 1),
                       modelSpec("anthropic/claude-sonnet-4-5", "anthropic", "claude-sonnet-4-5", "cloud", 2),
                       modelSpec("OPENAI/GPT-5-MINI", "openai", "gpt-5-mini", "cloud", 3),
                       modelSpec("google/gemini-2.5-flash", "google", "gemini-2.5-flash", "cloud", 4)};
    // The catalog has no quenvaris entry; the builder adds the managed rows itself, and the Auto
    // pick below depends on that.
    const QList<Row> rows = NimbUnifiedCatalogBuilder::buildRows(document, {}, NimbLanguage::en, 16);
    const NimbAIConfig config = NimbAIConfig::make(NimbAIProvider::quenvarisCredits);
    const QList<NimbQuickPick> picks = Rules::quickPicks(rows, config, NimbLanguage::en);
    // The earlier preferred model wins over an earlier row; ids ignore case.
    QCOMPARE(pickKinds(picks), (QStringList{"auto=quenvaris/quenvaris-auto", "fast=OPENAI/GPT-5-MINI",
                                            "capable=anthropic/claude-sonnet-4-5"}));
    // The credits configuration starts on the Auto model, so this pick is the selected one and its
    // badge says so. The picks that are not selected keep the badge and tone of their kind.
    QCOMPARE(picks[0].badge, QStringLiteral("✓ Selected"));
    QCOMPARE(picks[0].badgeTone, QStringLiteral("success"));
    QVERIFY(picks[0].isSelected);
    QCOMPARE(picks[1].badge, QStringLiteral("Everyday"));
    QCOMPARE(picks[1].badgeTone, QStringLiteral("accentCyan"));
    QCOMPARE(picks[2].badgeTone, QStringLiteral("accent"));
    QCOMPARE(Rules::quickPicks(rows, config, NimbLanguage::tr)[2].title, QStringLiteral("En Güçlü"));
}

void TestModelChoiceRules::quickPicksFallBack()
{
    // Without the managed rows, Auto and Fast can be the same row, both selected.
    const QList<Row> rows{row("google/gemini-2.5-flash", "google", "gemini-2.5-flash"),
                          row("openai/gpt-5-mini", "openai", "gpt-5-mini")};
    // The configured model is in the first list of rows but not in the later ones, so no pick
    // there can count as selected through it.
    const NimbAIConfig config{NimbAIProvider::openAI, kOpenAIChat, QStringLiteral("gpt-5-mini")};
    QList<NimbQuickPick> picks = Rules::quickPicks(rows, config, NimbLanguage::en);
    QCOMPARE(pickKinds(picks), (QStringList{"auto=openai/gpt-5-mini", "fast=openai/gpt-5-mini"}));
    // Selection is worked out for each pick from its row, so two picks on one row are both marked.
    QVERIFY(picks[0].isSelected && picks[1].isSelected);
    // No gpt-5-mini: Fast falls to Gemini Flash; with neither, Most Capable moves up.
    picks = Rules::quickPicks({rows[0], row("openai/gpt-5", "openai", "gpt-5")}, config, NimbLanguage::en);
    // A pick with no suitable row is left out rather than filled with some other one: Auto
    // disappears here, and Fast as well in the next call. The remaining picks keep their order.
    QCOMPARE(pickKinds(picks), (QStringList{"fast=google/gemini-2.5-flash", "capable=openai/gpt-5"}));
    picks = Rules::quickPicks({row("openai/gpt-5", "openai", "gpt-5")}, config, NimbLanguage::en);
    QCOMPARE(pickKinds(picks), (QStringList{"capable=openai/gpt-5"}));
}

// An installed local model is preferred to one that is not, even when it comes later in the list.
// Neither row suits Auto, Fast or Most Capable, so Local is the only pick.
void TestModelChoiceRules::freeLocalPick()
{
    Row installed = row("lmstudio/phi", "lmstudio", "phi", true);
    installed.isInstalledLocally = true;
    const Row offline = row("ollama/llama3.2", "ollama", "llama3.2", true);
    const NimbAIConfig config = NimbAIConfig::make(NimbAIProvider::quenvarisCredits);

    QList<NimbQuickPick> picks = Rules::quickPicks({offline, installed}, config, NimbLanguage::en);
    QCOMPARE(pickKinds(picks), (QStringList{"local=lmstudio/phi"}));
    QCOMPARE(picks[0].badge, QStringLiteral("Ready on this computer"));
    QCOMPARE(picks[0].description, QStringLiteral("Runs right on this computer with zero credits."));

    // With nothing installed the local row is still offered, and the badge tells the user it is
    // offline.
    picks = Rules::quickPicks({offline}, config, NimbLanguage::tr);
    QCOMPARE(pickKinds(picks), (QStringList{"local=ollama/llama3.2"}));
    QCOMPARE(picks[0].badge, QStringLiteral("Çevrimdışı"));
    QCOMPARE(picks[0].title, QStringLiteral("Ücretsiz (Yerel)"));
}

// The configured model may match a row by its model id, its row id or its Ollama tag, ignoring
// case and surrounding white space.
void TestModelChoiceRules::selection_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("selected");
    QTest::newRow("model id, any case, padded") << "  QWEN-Local \n" << true;
    QTest::newRow("row id") << "Ollama/qwen-local" << true;
    QTest::newRow("Ollama tag") << "qwen:7B" << true;
    // This is the start of both the model id and the tag, so it shows that whole names are
    // compared and not prefixes.
    QTest::newRow("another model") << "qwen" << false;
    QTest::newRow("empty") << "" << false;
}

void TestModelChoiceRules::selection()
{
    QFETCH(QString, model);
    QFETCH(bool, selected);
    Row r = row("ollama/qwen-local", "ollama", "qwen-local", true);
    r.ollamaTag = QStringLiteral("qwen:7b");
    // The provider and endpoint play no part.
    QCOMPARE(Rules::isRowSelected(r, {NimbAIProvider::openAI, QStringLiteral("https://elsewhere.example"), model}), selected);
}

void TestModelChoiceRules::activeModelText()
{
    // Both rows have the same model id, so the first in the list gives the name.
    const QList<Row> rows{row("a/one", "a", "one"), row("b/one", "b", "one")};
    const auto text = [&](const QString &model) {
        return Rules::activeModelText(rows, {NimbAIProvider::openAI, kOpenAIChat, model});
    };
    QCOMPARE(text(QStringLiteral("ONE")), QStringLiteral("a/one name"));
    // White space is ignored when looking for a row, but a model that matches none is shown
    // exactly as typed, spaces included.
    QCOMPARE(text(QStringLiteral(" custom ")), QStringLiteral(" custom "));
    QCOMPARE(text(QString()), QStringLiteral("Quenvaris Auto"));
}

// Which branch applies depends on the row first: managed rows go to the gateway, Ollama rows to
// Ollama, other local rows to a local server. Only for the remaining cloud rows does the current
// provider matter, where credits stay on credits and anything else becomes openAI. The model is
// written in every case, even when the endpoint falls back to a default.
void TestModelChoiceRules::chosenRowWritesTheConfiguration_data()
{
    QTest::addColumn<Row>("chosen");
    QTest::addColumn<QString>("currentProvider");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("model");

    Row managed = row("quenvaris/quenvaris-agent-pro", "quenvaris", "quenvaris-agent-pro");
    managed.isQuenvarisManaged = true;
    // The provider id is in upper case to show that Ollama is recognised whatever the case. The
    // test catalog lists no Ollama provider, so its address does not come from there.
    Row ollamaTagged = row("ollama/llama", "OLLAMA", "llama", true);
    ollamaTagged.ollamaTag = QStringLiteral("llama3.2:latest");
    const QString ollamaChat = QStringLiteral("http://127.0.0.1:11434/api/chat");

    QTest::newRow("managed row") << managed << "openAI" << "quenvarisCredits" << kGatewayChat << "quenvaris-agent-pro";
    QTest::newRow("Ollama row, its tag") << ollamaTagged << "quenvarisCredits" << "ollamaLocal" << ollamaChat
                                         << "llama3.2:latest";
    QTest::newRow("Ollama row, no tag") << row("ollama/q", "ollama", "q", true) << "openAI" << "ollamaLocal" << ollamaChat
                                        << "q";
    // The catalog base ends in a slash and the path begins with one; joined they must give a
    // single slash, as in "/v1/chat/completions".
    QTest::newRow("LM Studio row, base without its slash") << row("lmstudio/phi", "lmstudio", "phi", true) << "openAI"
                                                           << "openAI" << kLMStudioChat << "phi";
    QTest::newRow("local server on the network: the default")
        << row("lan/phi", "lan", "phi", true) << "openAI" << "openAI" << kLMStudioChat << "phi";
    QTest::newRow("local server unknown to the catalog") << row("x/phi", "nowhere", "phi", true) << "openAI" << "openAI"
                                                         << kLMStudioChat << "phi";
    // On credits the gateway is given the row id "mistral/large", while the provider's own API in
    // the next case is given "mistral-large". Mixing up the two ids would ask for the wrong name.
    QTest::newRow("cloud row on credits keeps credits, model = id")
        << row("mistral/large", "mistral", "mistral-large") << "quenvarisCredits" << "quenvarisCredits" << kGatewayChat
        << "mistral/large";
    // The catalog spells this provider "Mistral" and ends its base in two slashes, so the case
    // covers both the lookup without regard to case and the removal of every trailing slash.
    QTest::newRow("cloud row, compatible https base") << row("mistral/large", "mistral", "mistral-large") << "openAI"
                                                      << "openAI" << "https://api.mistral.ai/v1/chat/completions"
                                                      << "mistral-large";
    // The Anthropic entry is https but not OpenAI compatible, so its address cannot serve an
    // openAI configuration and the default is written instead.
    QTest::newRow("cloud row, other format") << row("anthropic/s", "anthropic", "sonnet") << "ollamaLocal" << "openAI"
                                             << kOpenAIChat << "sonnet";
    QTest::newRow("cloud row, plain http base") << row("evil/m", "evil", "m") << "openAI" << "openAI" << kOpenAIChat << "m";
    QTest::newRow("cloud row, path moves the host") << row("hop/m", "hop", "m") << "openAI" << "openAI" << kOpenAIChat
                                                    << "m";
    // Plain http on loopback is accepted for the LM Studio row because that row is local. The same
    // kind of address on a cloud row falls back to the default.
    QTest::newRow("cloud row, loopback http is no cloud") << row("loop/m", "loop", "m") << "openAI" << "openAI"
                                                          << kOpenAIChat << "m";
    QTest::newRow("cloud row, unknown provider") << row("z/m", "z", "m") << "ollamaLocal" << "openAI" << kOpenAIChat
                                                 << "m";
}

void TestModelChoiceRules::chosenRowWritesTheConfiguration()
{
    QFETCH(Row, chosen);
    QFETCH(QString, currentProvider);
    QFETCH(QString, provider);
    QFETCH(QString, endpoint);
    QFETCH(QString, model);
    NimbAIModelCatalogDocument document;
    document.providers = {providerSpec("lmstudio", "openai-compatible", "http://127.0.0.1:1234/v1/", "/chat/completions"),
                          providerSpec("lan", "openai-compatible", "http://192.168.1.5:1234/v1", "/chat/completions"),
                          providerSpec("Mistral", "openai-compatible", "https://api.mistral.ai//", "/v1/chat/completions"),
                          providerSpec("anthropic", "anthropic", "https://api.anthropic.com", "/v1/messages"),
                          providerSpec("evil", "openai-compatible", "http://evil.example", "/v1/chat/completions"),
                          providerSpec("hop", "openai-compatible", "https://good.example", "@bad.example/v1/chat"),
                          providerSpec("loop", "openai-compatible", "http://127.0.0.1:8080", "/v1/chat/completions")};
    // No case expects these typed values back, so a chosen row must replace both endpoint and
    // model; of the current configuration only the provider can influence the result.
    const NimbAIConfig current{*NimbAIProvider::fromRawValue(currentProvider), QStringLiteral("typed by hand"),
                               QStringLiteral("typed model")};
    const NimbAIConfig written = Rules::applyModelSelection(chosen, current, document);
    QCOMPARE(written.provider.rawValue(), provider);
    QCOMPARE(written.endpointURL, endpoint);
    QCOMPARE(written.model, model);
}

// Choosing a back end resets endpoint and model to that provider's defaults and also picks the
// list category to show. For Ollama, installed models change the category from local to installed,
// but not the configuration.
void TestModelChoiceRules::providerChoice_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<bool>("hasLocal");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("category");
    // hasLocal is true here on purpose: with credits it must not switch the list to installed
    // models.
    QTest::newRow("credits") << "quenvarisCredits" << true << kGatewayChat << "quenvaris-auto" << "quenvaris";
    QTest::newRow("own key") << "openAI" << false << kOpenAIChat << "gpt-4o-mini" << "cloud";
    QTest::newRow("Ollama, nothing installed") << "ollamaLocal" << false << "http://127.0.0.1:11434/api/chat"
                                               << "llama3.2" << "local";
    QTest::newRow("Ollama, models installed") << "ollamaLocal" << true << "http://127.0.0.1:11434/api/chat"
                                              << "llama3.2" << "installed";
}

void TestModelChoiceRules::providerChoice()
{
    QFETCH(QString, provider);
    QFETCH(bool, hasLocal);
    QFETCH(QString, endpoint);
    QFETCH(QString, model);
    QFETCH(QString, category);
    const Rules::ProviderChoice choice = Rules::selectProvider(*NimbAIProvider::fromRawValue(provider), hasLocal);
    QCOMPARE(choice.config, (NimbAIConfig{*NimbAIProvider::fromRawValue(provider), endpoint, model}));
    QCOMPARE(NimbAIModelFilterCategories::rawValue(choice.category), category);
}

// The two flags are the answers for a cloud and a local use of the same address. https passes for
// both, loopback http only for local use, and http to another machine for neither, even on a
// private network.
void TestModelChoiceRules::keyHost_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("cloudKey");
    QTest::addColumn<bool>("localKey");
    QTest::newRow("https") << kOpenAIChat << "api.openai.com" << true << true;
    // The port stays in the host text when the address names one, so two servers on one machine
    // can be told apart.
    QTest::newRow("port") << "https://llm.example:8443/v1" << "llm.example:8443" << true << true;
    QTest::newRow("loopback http") << kLMStudioChat << "127.0.0.1:1234" << false << true;
    QTest::newRow("localhost http") << "http://localhost:11434/api/chat" << "localhost:11434" << false << true;
    QTest::newRow("network http") << "http://192.168.1.5/v1" << "192.168.1.5" << false << false;
    // This parses without a scheme or host, so there is nothing to show and a key is refused for
    // both uses.
    QTest::newRow("no address") << "not a url" << "" << false << false;
    QTest::newRow("empty") << "" << "" << false << false;
}

void TestModelChoiceRules::keyHost()
{
    QFETCH(QString, endpoint);
    QFETCH(QString, host);
    QFETCH(bool, cloudKey);
    QFETCH(bool, localKey);
    QCOMPARE(Rules::endpointHost(endpoint), host);
    // The second argument says whether the key is for a local server; only then may a loopback
    // address do without https.
    QCOMPARE(Rules::acceptsKey(QUrl(endpoint), false), cloudKey);
    QCOMPARE(Rules::acceptsKey(QUrl(endpoint), true), localKey);
}

// The test class is declared in this .cpp, so the code moc generates for it is included after the
// class, or its slots would have no meta-object to be found through.
NIMB_TEST_GUILESS_MAIN(TestModelChoiceRules)
#include "tst_model_choice_rules.moc"
