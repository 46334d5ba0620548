/*
 * Maps each AI back end to its stored name, its display name and its default endpoint and model,
 * and turns a choice of the three into JSON and back. The raw value is the anchor: parsing,
 * hashing and storage all go through rawValue, so changing one of its texts makes saved
 * configurations unreadable.
 */
#include "NimbAIConfig.h"

#include "NimbCreditsAccountManager.h"
#include "NimbJson.h"
#include "NimbText.h"

#include <QHashFunctions>

QString NimbAIProvider::rawValue() const
{
    switch (m_code) {
    case ollamaLocal:
        return QStringLiteral("ollamaLocal");
    case openAI:
        return QStringLiteral("openAI");
    case quenvarisCredits:
        return QStringLiteral("quenvarisCredits");
    }
    return QString();
}

std::optional<NimbAIProvider> NimbAIProvider::fromRawValue(const QString &raw)
{
    // Searches through rawValue itself, so reading and writing cannot drift apart.
    for (NimbAIProvider provider : allCases()) {
        if (provider.rawValue() == raw)
            return provider;
    }
    return std::nullopt;
}

const QList<NimbAIProvider> &NimbAIProvider::allCases()
{
    // Also the list fromRawValue searches: a provider missing here could be written but not read
    // back.
    static const QList<NimbAIProvider> cases{ollamaLocal, openAI, quenvarisCredits};
    return cases;
}

QString NimbAIProvider::displayName() const
{
    return displayName(NimbLanguage::current());
}

QString NimbAIProvider::displayName(NimbLanguage language) const
{
    const QString host = NimbCreditsDefaults::portalHost();
    switch (m_code) {
    case ollamaLocal:
        return nimbText(QStringLiteral("Local Ollama (100% Offline)"), QStringLiteral("Yerel Ollama (%100 Çevrimdışı)"), language);
    case openAI:
        return nimbText(QStringLiteral("OpenAI-Compatible (BYO Key)"),
                        QStringLiteral("OpenAI Uyumlu (Kendi Anahtarın)"), language);
    case quenvarisCredits:
        return nimbText(QStringLiteral("Quenvaris Credits (") + host + QLatin1Char(')'),
                        QStringLiteral("Quenvaris Kredisi (") + host + QLatin1Char(')'), language);
    }
    return QString();
}

QString NimbAIProvider::defaultEndpoint() const
{
    switch (m_code) {
    case ollamaLocal:
        return QStringLiteral("http://127.0.0.1:11434/api/chat");
    case openAI:
        return QStringLiteral("https://api.openai.com/v1/chat/completions");
    case quenvarisCredits:
        // The path is appended as it stands, so the gateway address must not end in a slash.
        return NimbCreditsAccountManager::resolvedGatewayURL() + QStringLiteral("/v1/ai/chat/completions");
    }
    return QString();
}

QString NimbAIProvider::defaultModel() const
{
    switch (m_code) {
    case ollamaLocal:
        return QStringLiteral("llama3.2");
    case openAI:
        return QStringLiteral("gpt-4o-mini");
    case quenvarisCredits:
        return QStringLiteral("quenvaris-auto");
    }
    return QString();
}

size_t qHash(NimbAIProvider provider, size_t seed) noexcept
{
    // Hashes the text of the code; equal codes give equal texts, which keeps this in step with
    // operator==.
    return qHash(provider.rawValue(), seed);
}

NimbAIConfig NimbAIConfig::make(NimbAIProvider provider, std::optional<QString> endpointURL,
                                std::optional<QString> model)
{
    // Only absence brings in the default, so an endpoint given as an empty text stays empty.
    return {provider, endpointURL ? *endpointURL : provider.defaultEndpoint(),
            model ? *model : provider.defaultModel()};
}

std::optional<NimbAIConfig> NimbAIConfig::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    const auto raw = r.required<QString>(QStringLiteral("provider"));
    const auto endpoint = r.required<QString>(QStringLiteral("endpointURL"));
    const auto model = r.required<QString>(QStringLiteral("model"));
    std::optional<NimbAIProvider> provider;
    if (raw) {
        provider = NimbAIProvider::fromRawValue(*raw);
        // The reader has to be failed by hand here: the text itself read well, and without this
        // the empty provider would be dereferenced at the end.
        if (!provider)
            r.fail(QStringLiteral("key 'provider': unknown provider '%1'").arg(*raw));
    }
    // Stands between the reading and the dereferences below, which rely on all three values being
    // there.
    if (!r.ok()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return NimbAIConfig{*provider, *endpoint, *model};
}

QJsonObject NimbAIConfig::toJson() const
{
    return QJsonObject{{QStringLiteral("provider"), provider.rawValue()},
                       {QStringLiteral("endpointURL"), endpointURL},
                       {QStringLiteral("model"), model}};
}
