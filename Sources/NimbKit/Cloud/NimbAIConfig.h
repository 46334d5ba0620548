#pragma once
// The AI chat back ends and one choice of back end, endpoint and model.
// Plain values; any thread.

#include "NimbLanguage.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class NimbAIProvider
{
public:
    // Declaration order is the order of allCases().
    enum Code : quint8 {
        ollamaLocal,      // a local Ollama server, no credentials
        openAI,           // an OpenAI-compatible endpoint with the user's own key
        quenvarisCredits, // the maker's gateway: credits token or own key
    };

    constexpr NimbAIProvider(Code code = ollamaLocal) : m_code(code) {}
    constexpr Code code() const { return m_code; }
    friend constexpr bool operator==(NimbAIProvider a, NimbAIProvider b) { return a.m_code == b.m_code; }

    // "ollamaLocal", "openAI", "quenvarisCredits"; also the id.
    QString rawValue() const;
    QString id() const { return rawValue(); }
    // Exact, case-sensitive match of the three raw values.
    static std::optional<NimbAIProvider> fromRawValue(const QString &raw);
    static const QList<NimbAIProvider> &allCases();

    QString displayName(NimbLanguage language) const;
    // In NimbLanguage::current().
    QString displayName() const;
    // Read anew each time: the credits gateway follows its overrides at once.
    QString defaultEndpoint() const;
    QString defaultModel() const;

private:
    Code m_code;
};

size_t qHash(NimbAIProvider provider, size_t seed = 0) noexcept;

struct NimbAIConfig
{
    NimbAIProvider provider;
    QString endpointURL; // the full chat endpoint address, used as stored
    QString model;

    // An absent endpoint or model takes the provider's default; a given one (an
    // empty text included) is used as is.
    static NimbAIConfig make(NimbAIProvider provider, std::optional<QString> endpointURL = std::nullopt,
                             std::optional<QString> model = std::nullopt);

    // "provider", "endpointURL", "model", all required on reading.
    static std::optional<NimbAIConfig> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;

    friend bool operator==(const NimbAIConfig &, const NimbAIConfig &) = default;
};
