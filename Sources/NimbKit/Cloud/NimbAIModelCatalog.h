#pragma once
// The AI model catalog as values: bilingual texts, a model's sub-records, the
// provider and model records, the whole document with its lookups, and the sync
// metadata that says where a document came from.
//
// Reading goes through NimbJson: a required key that is absent or null, or any
// key of the wrong type, fails the record and every record that holds it, so one
// malformed model makes a whole document unreadable. Optional keys read as
// absent and are left out when written; unknown keys are ignored. Writing gives
// a QJsonObject, whose keys come out sorted.
//
// Immutable values apart from NimbAIModelSyncMeta; copies may be read on any
// thread.

#include "NimbLanguage.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// One catalog text in Turkish and English. Texts compare by canonical
// equivalence (composed and decomposed forms are equal).
struct NimbAILocalizedText
{
    QString tr;
    QString en;

    // Turkish: tr unless empty, else en. Every other language: en unless empty,
    // else tr. Nothing is trimmed.
    QString resolved(NimbLanguage language) const;

    static std::optional<NimbAILocalizedText> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const NimbAILocalizedText &a, const NimbAILocalizedText &b);
};
size_t qHash(const NimbAILocalizedText &text, size_t seed = 0) noexcept;

// A list of short catalog texts per language; the two lists are independent.
struct NimbAILocalizedList
{
    QStringList tr;
    QStringList en;

    // The same choice as NimbAILocalizedText, "empty" meaning no entries.
    QStringList resolved(NimbLanguage language) const;

    static std::optional<NimbAILocalizedList> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const NimbAILocalizedList &a, const NimbAILocalizedList &b);
};
size_t qHash(const NimbAILocalizedList &list, size_t seed = 0) noexcept;

struct NimbAIModelModalities
{
    QStringList input;
    QStringList output;

    static std::optional<NimbAIModelModalities> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const NimbAIModelModalities &a, const NimbAIModelModalities &b);
};

struct NimbAIModelCapabilities
{
    bool toolCalling = false;
    bool parallelToolCalling = false;
    bool vision = false;
    bool reasoning = false;
    bool structuredOutputs = false;
    bool jsonMode = false;
    bool streaming = false;
    bool systemPrompt = false;
    bool promptCaching = false;
    bool webSearch = false;
    bool computerUse = false;
    bool codeExecution = false;
    bool pdfInput = false;
    bool audioInput = false;
    bool audioOutput = false;

    // All fifteen flags are required.
    static std::optional<NimbAIModelCapabilities> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const NimbAIModelCapabilities &, const NimbAIModelCapabilities &) = default;
};

// Prices per million tokens, all in `currency`.
struct NimbAIModelPricing
{
    QString currency;
    std::optional<double> inputPer1M;
    std::optional<double> outputPer1M;
    std::optional<double> cachedInputPer1M;
    std::optional<double> cacheWritePer1M;
    std::optional<double> batchInputPer1M;
    std::optional<double> batchOutputPer1M;
    bool freeTierAvailable = false;

    // Input and output prices each absent or zero; nothing else counts.
    bool isFree() const;

    static std::optional<NimbAIModelPricing> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const NimbAIModelPricing &a, const NimbAIModelPricing &b);
};

struct NimbAIModelPerformance
{
    QString speedTier;
    std::optional<qint64> tokensPerSecEstimate;
    std::optional<qint64> ttftMsEstimate;
    std::optional<qint64> qualityScore;
    std::optional<qint64> codingScore;
    std::optional<qint64> agenticScore;
    std::optional<qint64> visionScore;
    std::optional<qint64> reasoningScore;

    static std::optional<NimbAIModelPerformance> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const NimbAIModelPerformance &a, const NimbAIModelPerformance &b);
};

// What a model that runs on the user's machine needs; every field optional.
struct NimbAILocalModelSpecs
{
    std::optional<double> parameterSizeB;
    std::optional<double> activeParametersB;
    std::optional<QString> architecture;
    std::optional<QString> quantizationDefault;
    std::optional<QStringList> quantizations;
    std::optional<double> minRamGb;
    std::optional<double> recommendedRamGb;
    std::optional<double> diskSizeGb;
    std::optional<qint64> kvCacheMbPer4k;
    std::optional<bool> appleSiliconOptimized;
    std::optional<QString> ollamaTag;
    std::optional<QString> lmStudioId;
    std::optional<QString> mlxRepo;
    std::optional<QString> huggingFaceRepo;

    static std::optional<NimbAILocalModelSpecs> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const NimbAILocalModelSpecs &a, const NimbAILocalModelSpecs &b);
};

// How a model fits the machine's memory; computed, never stored.
enum class NimbAIRamFit : quint8 { comfortable, tight, exceeds, cloud };
QString nimbAIRamFitRawValue(NimbAIRamFit fit);
// Exact, case-sensitive match of "comfortable", "tight", "exceeds", "cloud".
std::optional<NimbAIRamFit> nimbAIRamFitFromRawValue(const QString &raw);

// One provider of the catalog; all 19 keys required.
struct NimbAIProviderSpec
{
    QString id;
    QString name;
    QString shortName;
    QString deployment;
    QString apiFormat;
    QString defaultBaseUrl;
    QString chatPath;
    QString modelsPath;
    QString authType;
    QString authHeader;
    bool requiresApiKey = false;
    QString apiKeyPrefix;
    QString website;
    QString apiKeyUrl;
    QString docsUrl;
    QString status;
    QString accentColor;
    qint64 sortOrder = 0;
    NimbAILocalizedText description;

    // `deployment` lowercased (full mapping, untrimmed) is "local".
    bool isLocal() const;

    static std::optional<NimbAIProviderSpec> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const NimbAIProviderSpec &, const NimbAIProviderSpec &) = default;
};
size_t qHash(const NimbAIProviderSpec &provider, size_t seed = 0) noexcept;

// One model of the catalog.
struct NimbAIModelSpec
{
    QString id;
    QString providerId;
    QString apiModelId;
    QStringList aliases;
    QString displayName;
    QString family;
    QString vendor;
    QString tier;
    QString deployment;
    QString status;
    std::optional<QString> releaseDate;
    std::optional<QString> knowledgeCutoff;
    std::optional<QString> license;
    qint64 contextWindow = 0;
    qint64 maxOutputTokens = 0;
    qint64 defaultMaxOutputTokens = 0;
    double defaultTemperature = 0;
    bool supportsTemperature = false;
    bool usesMaxCompletionTokens = false;
    NimbAIModelModalities modalities;
    NimbAIModelCapabilities capabilities;
    QStringList reasoningEffortLevels;
    std::optional<NimbAIModelPricing> pricing;
    std::optional<NimbAIModelPerformance> performance;
    std::optional<NimbAILocalModelSpecs> localSpecs;
    QStringList recommendedFor;
    QStringList tags;
    qint64 sortOrder = 0;
    NimbAILocalizedText summary;
    NimbAILocalizedList strengths;
    NimbAILocalizedList limitations;

    bool isLocal() const;
    // Host memory in GiB against the local needs: comfortable at or above the
    // recommended figure, tight at or above the minimum, else exceeds (a host
    // figure that is not a number too); cloud for a model that is not local or
    // has no local needs. Minimum 8 and recommended 1.5 × minimum when absent.
    NimbAIRamFit ramFit(double hostRamGB) const;

    static std::optional<NimbAIModelSpec> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const NimbAIModelSpec &, const NimbAIModelSpec &) = default;
};
size_t qHash(const NimbAIModelSpec &model, size_t seed = 0) noexcept;

// The whole catalog. Lookups return the first match in list order.
struct NimbAIModelCatalogDocument
{
    qint64 schemaVersion = 0;
    QString catalogVersion;
    QString updatedAt;
    qint64 ttlSeconds = 0;
    QString source;
    QList<NimbAIProviderSpec> providers;
    QList<NimbAIModelSpec> models;

    // Case-insensitive id match, untrimmed.
    std::optional<NimbAIProviderSpec> provider(const QString &id) const;
    // The argument trimmed and lowercased; per model in order: id, apiModelId,
    // then its aliases (each lowercased, untrimmed).
    std::optional<NimbAIModelSpec> model(const QString &idOrAlias) const;
    // The models that pass every filter given, in list order. Absent or empty
    // texts set no filter; providerId and deployment ignore letter case,
    // recommendedFor does not.
    QList<NimbAIModelSpec> modelsMatching(const std::optional<QString> &providerId = std::nullopt,
                                          const std::optional<QString> &deployment = std::nullopt,
                                          const std::optional<QString> &recommendedFor = std::nullopt,
                                          bool requiringToolCalling = false, bool requiringVision = false) const;

    static std::optional<NimbAIModelCatalogDocument> fromJson(const QJsonObject &object, QString *error = nullptr);
    // fast: read straight from the bytes, falling back to the full parse for
    // anything the two might read differently (and for every error, so its text
    // is the full parse's); fullParseOnly: the reference the fast reading must
    // agree with.
    enum class Parsing { fast, fullParseOnly };
    // The document from its bytes: a JSON object read as above.
    static std::optional<NimbAIModelCatalogDocument> decode(const QByteArray &bytes, QString *error = nullptr,
                                                            Parsing parsing = Parsing::fast);
    QJsonObject toJson() const;
    friend bool operator==(const NimbAIModelCatalogDocument &, const NimbAIModelCatalogDocument &) = default;
};

enum class NimbAICatalogOrigin : quint8 { remote, localCache, bundled };
QString nimbAICatalogOriginRawValue(NimbAICatalogOrigin origin);
std::optional<NimbAICatalogOrigin> nimbAICatalogOriginFromRawValue(const QString &raw);

// Where the current document came from and when the remote catalog last
// answered. Dates are texts "YYYY-MM-DDThh:mm:ssZ".
struct NimbAIModelSyncMeta
{
    std::optional<QString> etag;
    std::optional<QString> lastSyncedAt;
    std::optional<QString> lastCheckedAt;
    QString sourceUrl;
    std::optional<QString> catalogVersion;
    NimbAICatalogOrigin origin = NimbAICatalogOrigin::bundled;

    static std::optional<NimbAIModelSyncMeta> fromJson(const QJsonObject &object, QString *error = nullptr);
    static std::optional<NimbAIModelSyncMeta> decode(const QByteArray &bytes, QString *error = nullptr);
    QJsonObject toJson() const;
    // Indented JSON with sorted keys, as the cache file holds it.
    QByteArray encoded() const;
    friend bool operator==(const NimbAIModelSyncMeta &, const NimbAIModelSyncMeta &) = default;
};

// A model held by a local server, tied to its catalog entry when one matches.
struct NimbAIDiscoveredLocalModel
{
    QString id;          // "ollama/<name>" or "lmstudio/<id>"
    QString providerId;  // "ollama" or "lmstudio"
    QString apiModelId;  // the name as the server gave it
    QString displayName; // the catalog's name, else "<name> (Ollama)" / "<id> (LM Studio)"
    std::optional<qint64> sizeBytes; // Ollama only
    std::optional<NimbAIModelSpec> catalogMatch;

    friend bool operator==(const NimbAIDiscoveredLocalModel &, const NimbAIDiscoveredLocalModel &) = default;
};

Q_DECLARE_METATYPE(NimbAIModelCatalogDocument)
Q_DECLARE_METATYPE(NimbAIModelSyncMeta)
Q_DECLARE_METATYPE(QList<NimbAIDiscoveredLocalModel>)
