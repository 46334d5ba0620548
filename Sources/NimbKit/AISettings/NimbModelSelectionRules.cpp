/*
 * Finds the model row that a tile or the configuration means, and builds the configuration that a
 * choice leads to. The lookups compare lower-cased names and return copies of rows, from which
 * quickPicks makes its tiles. applyModelSelection turns a row into provider, endpoint and model;
 * it takes a catalog address only through joinedEndpoint, which asks acceptsKey both before and
 * after joining, and otherwise uses a default.
 */
#include "NimbModelSelectionRules.h"

#include "NimbHttpExchange.h"
#include "NimbText.h"

#include <QUrl>

namespace NimbModelSelectionRules {

namespace {

QString trimmedOfSlashes(QString text)
{
    // Strips every slash at both ends, so a text of slashes alone becomes empty.
    while (text.startsWith(QLatin1Char('/')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

// The catalog's base and chat path joined, when the base may carry a key and the
// path does not move the request to another host.
std::optional<QString> joinedEndpoint(const QString &base, const QString &chatPath, bool allowLoopbackHttp)
{
    // Strict parsing makes a malformed address invalid instead of repairing it, and acceptsKey
    // then refuses it.
    const QUrl baseURL(base, QUrl::StrictMode);
    if (!acceptsKey(baseURL, allowLoopbackHttp))
        return std::nullopt;
    // Only the base loses its slashes; the path is added as it stands and has to bring its own
    // leading slash. A base ending in "/v1/" and the path "/chat" end in "/v1/chat".
    const QString endpoint = trimmedOfSlashes(base) + chatPath;
    const QUrl endpointURL(endpoint, QUrl::StrictMode);
    // The joined text is parsed again because a path without a leading slash runs into the host.
    // After a base that ends in its host name, ".other" would lengthen that name, ":99" would set
    // a port and "@other" would turn the base's host into user info. A base that already holds
    // user info is refused here too.
    if (!acceptsKey(endpointURL, allowLoopbackHttp) || endpointURL.host() != baseURL.host()
        || endpointURL.port() != baseURL.port() || !endpointURL.userInfo().isEmpty())
        return std::nullopt;
    return endpoint;
}

QString creditsEndpoint()
{
    return NimbAIProvider(NimbAIProvider::quenvarisCredits).defaultEndpoint();
}

} // namespace

bool acceptsKey(const QUrl &url, bool allowLoopbackHttp)
{
    if (allowLoopbackHttp)
        return nimbIsHttpsOrLoopbackHttp(url);
    // QUrl lower-cases the scheme while parsing, so this exact comparison also accepts an address
    // written with "HTTPS".
    return url.isValid() && !url.host().isEmpty() && url.scheme() == QLatin1String("https");
}

QString endpointHost(const QString &endpointURL)
{
    const QUrl url(endpointURL.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    // port() is -1 when the address has no port written, so the scheme's default port is not
    // shown.
    return url.port() >= 0 ? url.host() + QLatin1Char(':') + QString::number(url.port()) : url.host();
}

std::optional<NimbUnifiedModelRowItem> preferredRow(const QList<NimbUnifiedModelRowItem> &rows,
                                                    const QStringList &identifiers)
{
    for (const QString &identifier : identifiers) {
        const QString wanted = identifier.toLower();
        for (const NimbUnifiedModelRowItem &row : rows) {
            if (row.id.toLower() == wanted || row.apiModelId.toLower() == wanted)
                return row;
        }
    }
    return std::nullopt;
}

std::optional<NimbUnifiedModelRowItem> freeLocalRow(const QList<NimbUnifiedModelRowItem> &rows)
{
    for (const NimbUnifiedModelRowItem &row : rows) {
        // Both flags are needed: a catalog row can be local without being installed, and the
        // installed flag is set there whatever the row's deployment.
        if (row.isLocal && row.isInstalledLocally)
            return row;
    }
    // These rows need not be installed, so a caller has to look at isInstalledLocally itself, as
    // quickPicks does for its texts.
    return preferredRow(rows, {QStringLiteral("ollama/qwen3:8b"), QStringLiteral("ollama/llama3.2"),
                               QStringLiteral("ollama/gemma3:12b")});
}

bool isRowSelected(const NimbUnifiedModelRowItem &row, const NimbAIConfig &config)
{
    const QString model = config.model.trimmed().toLower();
    // Three names are compared because applyModelSelection stores a different one by route: the
    // row's id for a cloud row on the credits gateway, the tag for an Ollama row that has one, and
    // apiModelId otherwise.
    return model == row.apiModelId.toLower() || model == row.id.toLower()
           || (row.ollamaTag && model == row.ollamaTag->toLower());
}

QString activeModelText(const QList<NimbUnifiedModelRowItem> &rows, const NimbAIConfig &config)
{
    for (const NimbUnifiedModelRowItem &row : rows) {
        if (isRowSelected(row, config))
            return row.displayName;
    }
    if (!config.model.isEmpty())
        return config.model;
    return QStringLiteral("Quenvaris Auto");
}

QList<NimbQuickPick> quickPicks(const QList<NimbUnifiedModelRowItem> &rows, const NimbAIConfig &config,
                                NimbLanguage language)
{
    const auto t = [language](const QString &en, const QString &tr) { return nimbText(en, tr, language); };
    QList<NimbQuickPick> picks;
    // Appends a tile, or nothing when the lookup found no row, so the calls below can pass a
    // lookup's result straight in. Their order is the order of the tiles.
    const auto add = [&](const QString &kind, const QString &title, const QString &badge, const QString &tone,
                         const QString &description, const std::optional<NimbUnifiedModelRowItem> &row) {
        if (!row)
            return;
        NimbQuickPick pick;
        pick.kind = kind;
        pick.title = title;
        // Two tiles can hold the same row: when no auto router row is found, Auto and Fast can
        // both resolve to "openai/gpt-5-mini", and both are then marked selected.
        pick.isSelected = isRowSelected(*row, config);
        pick.badge = pick.isSelected ? QStringLiteral("✓ ") + t(QStringLiteral("Selected"), QStringLiteral("Seçili")) : badge;
        pick.badgeTone = pick.isSelected ? QStringLiteral("success") : tone;
        pick.description = description;
        pick.rowId = row->id;
        pick.displayName = row->displayName;
        picks.append(pick);
    };

    add(QStringLiteral("auto"), t(QStringLiteral("Auto"), QStringLiteral("Otomatik")),
        t(QStringLiteral("Recommended"), QStringLiteral("Önerilen")), QStringLiteral("success"),
        t(QStringLiteral("Picks fast models for simple tasks and strong models for complex ones."),
          QStringLiteral("Basit işlerde hızlı, zor işlerde güçlü modeli sizin yerinize kendi seçer.")),
        preferredRow(rows, {QStringLiteral("quenvaris/quenvaris-auto"), QStringLiteral("quenvaris-auto"),
                            QStringLiteral("openai/gpt-5-mini")}));
    add(QStringLiteral("fast"), t(QStringLiteral("Fast & Economical"), QStringLiteral("Hızlı & Ekonomik")),
        t(QStringLiteral("Everyday"), QStringLiteral("Günlük")), QStringLiteral("accentCyan"),
        t(QStringLiteral("Great for summaries, quick answers, and everyday tasks."),
          QStringLiteral("Özetleme, hızlı yanıtlar ve günlük kullanım için ideal.")),
        preferredRow(rows, {QStringLiteral("openai/gpt-5-mini"), QStringLiteral("google/gemini-2.5-flash")}));
    add(QStringLiteral("capable"), t(QStringLiteral("Most Capable"), QStringLiteral("En Güçlü")),
        t(QStringLiteral("Detailed"), QStringLiteral("Detaylı")), QStringLiteral("accent"),
        t(QStringLiteral("Best for deep analysis, coding, and complex multi-step work."),
          QStringLiteral("Detaylı analiz, kodlama ve karmaşık görevler için.")),
        preferredRow(rows, {QStringLiteral("anthropic/claude-sonnet-4-5"), QStringLiteral("openai/gpt-5"),
                            QStringLiteral("google/gemini-2.5-pro")}));
    const std::optional<NimbUnifiedModelRowItem> local = freeLocalRow(rows);
    // The row is tested before it is read, since there may be none; add then drops the tile,
    // whichever texts were chosen.
    const bool ready = local && local->isInstalledLocally;
    add(QStringLiteral("local"), t(QStringLiteral("Free (Local)"), QStringLiteral("Ücretsiz (Yerel)")),
        ready ? t(QStringLiteral("Ready on this computer"), QStringLiteral("Bu bilgisayarda hazır"))
              : t(QStringLiteral("Offline"), QStringLiteral("Çevrimdışı")),
        QStringLiteral("success"),
        ready ? t(QStringLiteral("Runs right on this computer with zero credits."),
                  QStringLiteral("Kredi harcamadan doğrudan bilgisayarınızda çalışır."))
              : t(QStringLiteral("Runs free on this computer when Ollama is open."),
                  QStringLiteral("Ollama kuruluysa kredi harcamadan bilgisayarınızda ücretsiz çalışır.")),
        local);
    return picks;
}

NimbAIConfig applyModelSelection(const NimbUnifiedModelRowItem &row, const NimbAIConfig &current,
                                 const NimbAIModelCatalogDocument &document)
{
    // Managed rows are settled first, so they go to the gateway whatever isLocal says and
    // whichever back end is configured now.
    if (row.isQuenvarisManaged)
        return {NimbAIProvider::quenvarisCredits, creditsEndpoint(), row.apiModelId};

    if (row.isLocal && row.providerId.compare(QLatin1String("ollama"), Qt::CaseInsensitive) == 0) {
        const NimbAIProvider ollama(NimbAIProvider::ollamaLocal);
        return {ollama, ollama.defaultEndpoint(), row.ollamaTag.value_or(row.apiModelId)};
    }

    const std::optional<NimbAIProviderSpec> spec = document.provider(row.providerId);
    if (row.isLocal) {
        std::optional<QString> endpoint;
        // Plain http on a loopback address is allowed in this branch alone, because the row is
        // local; the cloud branch below passes false. Without a provider entry, or when the joined
        // address is refused, the fixed loopback address is used.
        if (spec)
            endpoint = joinedEndpoint(spec->defaultBaseUrl, spec->chatPath, true);
        return {NimbAIProvider::openAI, endpoint.value_or(QStringLiteral("http://127.0.0.1:1234/v1/chat/completions")),
                row.apiModelId};
    }

    // Has to follow the local branches: placed earlier, it would send a chosen local model to the
    // gateway whenever credits are configured.
    if (current.provider == NimbAIProvider::quenvarisCredits)
        return {NimbAIProvider::quenvarisCredits, creditsEndpoint(), row.id};

    std::optional<QString> endpoint;
    if (spec && spec->apiFormat == QLatin1String("openai-compatible"))
        endpoint = joinedEndpoint(spec->defaultBaseUrl, spec->chatPath, false);
    const NimbAIProvider openAI(NimbAIProvider::openAI);
    return {openAI, endpoint.value_or(openAI.defaultEndpoint()), row.apiModelId};
}

ProviderChoice selectProvider(NimbAIProvider provider, bool hasDiscoveredLocalModels)
{
    // The category starts as all and keeps that value for a provider code the switch does not
    // list.
    ProviderChoice choice{NimbAIConfig{provider, provider.defaultEndpoint(), provider.defaultModel()},
                          NimbAIModelFilterCategory::all};
    switch (provider.code()) {
    case NimbAIProvider::quenvarisCredits:
        choice.category = NimbAIModelFilterCategory::quenvaris;
        break;
    case NimbAIProvider::openAI:
        choice.category = NimbAIModelFilterCategory::cloud;
        break;
    case NimbAIProvider::ollamaLocal:
        choice.category = hasDiscoveredLocalModels ? NimbAIModelFilterCategory::installed : NimbAIModelFilterCategory::local;
        break;
    }
    return choice;
}

} // namespace NimbModelSelectionRules
