#include "NimbAIModelCatalog.h"

#include "NimbJson.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

bool sameText(const QString &a, const QString &b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool sameText(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
}

bool sameList(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameText(a[i], b[i]))
            return false;
    }
    return true;
}

bool sameList(const std::optional<QStringList> &a, const std::optional<QStringList> &b)
{
    return a.has_value() == b.has_value() && (!a || sameList(*a, *b));
}

size_t hashText(const QString &text, size_t seed)
{
    return qHash(text.normalized(QString::NormalizationForm_C), seed);
}

size_t hashList(const QStringList &list, size_t seed)
{
    for (const QString &text : list)
        seed = hashText(text, seed);
    return qHashMulti(seed, list.size());
}

// A nested record under `key`: required or optional as asked, its error
// reported with the key in front.
template <typename Record>
std::optional<Record> nested(NimbJson::Reader &reader, const QString &key, bool required)
{
    const auto object = required ? reader.required<QJsonObject>(key) : reader.optional<QJsonObject>(key);
    if (!object)
        return std::nullopt;
    QString error;
    auto record = Record::fromJson(*object, &error);
    if (!record)
        reader.fail(key + QStringLiteral(".") + error);
    return record;
}

// A required array of records under `key`; the first bad element fails it.
template <typename Record>
QList<Record> nestedList(NimbJson::Reader &reader, const QString &key)
{
    QList<Record> out;
    const auto array = reader.required<QJsonArray>(key);
    if (!array)
        return out;
    out.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QJsonValue element = array->at(i);
        if (!element.isObject()) {
            reader.fail(QStringLiteral("%1[%2]: expected object").arg(key).arg(i));
            return {};
        }
        QString error;
        auto record = Record::fromJson(element.toObject(), &error);
        if (!record) {
            reader.fail(QStringLiteral("%1[%2].%3").arg(key).arg(i).arg(error));
            return {};
        }
        out.append(std::move(*record));
    }
    return out;
}

template <typename T> void putOptional(QJsonObject &object, const QString &key, const std::optional<T> &value)
{
    if (!value)
        return;
    if constexpr (std::is_same_v<T, QStringList>)
        object.insert(key, QJsonArray::fromStringList(*value));
    else
        object.insert(key, *value);
}

template <typename Record> QJsonArray arrayOf(const QList<Record> &records)
{
    QJsonArray out;
    for (const Record &record : records)
        out.append(record.toJson());
    return out;
}

bool isLocalDeployment(const QString &deployment)
{
    return deployment.toLower() == QLatin1String("local");
}

QString lookupKey(const QString &text)
{
    return text.toLower();
}

bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Whether `field` lowercased equals `key` (already lowercased). No lowercase
// mapping turns a text into plain ASCII of another length, so against an ASCII
// key most candidates are refused by length alone; ASCII fields are compared in
// place.
bool matchesKey(const QString &field, const QString &key, bool asciiKey)
{
    if (asciiKey && field.size() != key.size())
        return false;
    if (isAscii(field))
        return field.size() == key.size() && field.compare(key, Qt::CaseInsensitive) == 0;
    return lookupKey(field) == key;
}

} // namespace

// ---- Localised texts ----

QString NimbAILocalizedText::resolved(NimbLanguage language) const
{
    if (language == NimbLanguage::tr)
        return tr.isEmpty() ? en : tr;
    return en.isEmpty() ? tr : en;
}

std::optional<NimbAILocalizedText> NimbAILocalizedText::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    NimbAILocalizedText out;
    out.tr = r.required<QString>(QStringLiteral("tr")).value_or(QString());
    out.en = r.required<QString>(QStringLiteral("en")).value_or(QString());
    return r.finish(std::move(out), error);
}

QJsonObject NimbAILocalizedText::toJson() const
{
    return QJsonObject{{QStringLiteral("tr"), tr}, {QStringLiteral("en"), en}};
}

bool operator==(const NimbAILocalizedText &a, const NimbAILocalizedText &b)
{
    return sameText(a.tr, b.tr) && sameText(a.en, b.en);
}

size_t qHash(const NimbAILocalizedText &text, size_t seed) noexcept
{
    return hashText(text.en, hashText(text.tr, seed));
}

QStringList NimbAILocalizedList::resolved(NimbLanguage language) const
{
    if (language == NimbLanguage::tr)
        return tr.isEmpty() ? en : tr;
    return en.isEmpty() ? tr : en;
}

std::optional<NimbAILocalizedList> NimbAILocalizedList::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    NimbAILocalizedList out;
    out.tr = r.required<QStringList>(QStringLiteral("tr")).value_or(QStringList());
    out.en = r.required<QStringList>(QStringLiteral("en")).value_or(QStringList());
    return r.finish(std::move(out), error);
}

QJsonObject NimbAILocalizedList::toJson() const
{
    return QJsonObject{{QStringLiteral("tr"), QJsonArray::fromStringList(tr)},
                       {QStringLiteral("en"), QJsonArray::fromStringList(en)}};
}

bool operator==(const NimbAILocalizedList &a, const NimbAILocalizedList &b)
{
    return sameList(a.tr, b.tr) && sameList(a.en, b.en);
}

size_t qHash(const NimbAILocalizedList &list, size_t seed) noexcept
{
    return hashList(list.en, hashList(list.tr, seed));
}

// ---- Model sub-records ----

std::optional<NimbAIModelModalities> NimbAIModelModalities::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    NimbAIModelModalities out;
    out.input = r.required<QStringList>(QStringLiteral("input")).value_or(QStringList());
    out.output = r.required<QStringList>(QStringLiteral("output")).value_or(QStringList());
    return r.finish(std::move(out), error);
}

QJsonObject NimbAIModelModalities::toJson() const
{
    return QJsonObject{{QStringLiteral("input"), QJsonArray::fromStringList(input)},
                       {QStringLiteral("output"), QJsonArray::fromStringList(output)}};
}

bool operator==(const NimbAIModelModalities &a, const NimbAIModelModalities &b)
{
    return sameList(a.input, b.input) && sameList(a.output, b.output);
}

namespace {

// The fifteen capability flags with their keys, in field order.
struct CapabilityField
{
    const char *key;
    bool NimbAIModelCapabilities::*flag;
};
constexpr CapabilityField capabilityFields[] = {
    {"toolCalling", &NimbAIModelCapabilities::toolCalling},
    {"parallelToolCalling", &NimbAIModelCapabilities::parallelToolCalling},
    {"vision", &NimbAIModelCapabilities::vision},
    {"reasoning", &NimbAIModelCapabilities::reasoning},
    {"structuredOutputs", &NimbAIModelCapabilities::structuredOutputs},
    {"jsonMode", &NimbAIModelCapabilities::jsonMode},
    {"streaming", &NimbAIModelCapabilities::streaming},
    {"systemPrompt", &NimbAIModelCapabilities::systemPrompt},
    {"promptCaching", &NimbAIModelCapabilities::promptCaching},
    {"webSearch", &NimbAIModelCapabilities::webSearch},
    {"computerUse", &NimbAIModelCapabilities::computerUse},
    {"codeExecution", &NimbAIModelCapabilities::codeExecution},
    {"pdfInput", &NimbAIModelCapabilities::pdfInput},
    {"audioInput", &NimbAIModelCapabilities::audioInput},
    {"audioOutput", &NimbAIModelCapabilities::audioOutput},
};

} // namespace

std::optional<NimbAIModelCapabilities> NimbAIModelCapabilities::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    NimbAIModelCapabilities out;
    for (const CapabilityField &field : capabilityFields)
        out.*field.flag = r.required<bool>(QLatin1String(field.key)).value_or(false);
    return r.finish(out, error);
}

QJsonObject NimbAIModelCapabilities::toJson() const
{
    QJsonObject out;
    for (const CapabilityField &field : capabilityFields)
        out.insert(QLatin1String(field.key), this->*field.flag);
    return out;
}

bool NimbAIModelPricing::isFree() const
{
    // -0.0 == 0.0, so negative zero counts as zero.
    return (!inputPer1M || *inputPer1M == 0.0) && (!outputPer1M || *outputPer1M == 0.0);
}

std::optional<NimbAIModelPricing> NimbAIModelPricing::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    NimbAIModelPricing out;
    out.currency = r.required<QString>(QStringLiteral("currency")).value_or(QString());
    out.inputPer1M = r.optional<double>(QStringLiteral("inputPer1M"));
    out.outputPer1M = r.optional<double>(QStringLiteral("outputPer1M"));
    out.cachedInputPer1M = r.optional<double>(QStringLiteral("cachedInputPer1M"));
    out.cacheWritePer1M = r.optional<double>(QStringLiteral("cacheWritePer1M"));
    out.batchInputPer1M = r.optional<double>(QStringLiteral("batchInputPer1M"));
    out.batchOutputPer1M = r.optional<double>(QStringLiteral("batchOutputPer1M"));
    out.freeTierAvailable = r.required<bool>(QStringLiteral("freeTierAvailable")).value_or(false);
    return r.finish(std::move(out), error);
}

QJsonObject NimbAIModelPricing::toJson() const
{
    QJsonObject out{{QStringLiteral("currency"), currency}, {QStringLiteral("freeTierAvailable"), freeTierAvailable}};
    putOptional(out, QStringLiteral("inputPer1M"), inputPer1M);
    putOptional(out, QStringLiteral("outputPer1M"), outputPer1M);
    putOptional(out, QStringLiteral("cachedInputPer1M"), cachedInputPer1M);
    putOptional(out, QStringLiteral("cacheWritePer1M"), cacheWritePer1M);
    putOptional(out, QStringLiteral("batchInputPer1M"), batchInputPer1M);
    putOptional(out, QStringLiteral("batchOutputPer1M"), batchOutputPer1M);
    return out;
}

bool operator==(const NimbAIModelPricing &a, const NimbAIModelPricing &b)
{
    return sameText(a.currency, b.currency) && a.inputPer1M == b.inputPer1M && a.outputPer1M == b.outputPer1M
        && a.cachedInputPer1M == b.cachedInputPer1M && a.cacheWritePer1M == b.cacheWritePer1M
        && a.batchInputPer1M == b.batchInputPer1M && a.batchOutputPer1M == b.batchOutputPer1M
        && a.freeTierAvailable == b.freeTierAvailable;
}

std::optional<NimbAIModelPerformance> NimbAIModelPerformance::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    NimbAIModelPerformance out;
    out.speedTier = r.required<QString>(QStringLiteral("speedTier")).value_or(QString());
    out.tokensPerSecEstimate = r.optional<qint64>(QStringLiteral("tokensPerSecEstimate"));
    out.ttftMsEstimate = r.optional<qint64>(QStringLiteral("ttftMsEstimate"));
    out.qualityScore = r.optional<qint64>(QStringLiteral("qualityScore"));
    out.codingScore = r.optional<qint64>(QStringLiteral("codingScore"));
    out.agenticScore = r.optional<qint64>(QStringLiteral("agenticScore"));
    out.visionScore = r.optional<qint64>(QStringLiteral("visionScore"));
    out.reasoningScore = r.optional<qint64>(QStringLiteral("reasoningScore"));
    return r.finish(std::move(out), error);
}

QJsonObject NimbAIModelPerformance::toJson() const
{
    QJsonObject out{{QStringLiteral("speedTier"), speedTier}};
    putOptional(out, QStringLiteral("tokensPerSecEstimate"), tokensPerSecEstimate);
    putOptional(out, QStringLiteral("ttftMsEstimate"), ttftMsEstimate);
    putOptional(out, QStringLiteral("qualityScore"), qualityScore);
    putOptional(out, QStringLiteral("codingScore"), codingScore);
    putOptional(out, QStringLiteral("agenticScore"), agenticScore);
    putOptional(out, QStringLiteral("visionScore"), visionScore);
    putOptional(out, QStringLiteral("reasoningScore"), reasoningScore);
    return out;
}

bool operator==(const NimbAIModelPerformance &a, const NimbAIModelPerformance &b)
{
    return sameText(a.speedTier, b.speedTier) && a.tokensPerSecEstimate == b.tokensPerSecEstimate
        && a.ttftMsEstimate == b.ttftMsEstimate && a.qualityScore == b.qualityScore && a.codingScore == b.codingScore
        && a.agenticScore == b.agenticScore && a.visionScore == b.visionScore && a.reasoningScore == b.reasoningScore;
}

std::optional<NimbAILocalModelSpecs> NimbAILocalModelSpecs::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    NimbAILocalModelSpecs out;
    out.parameterSizeB = r.optional<double>(QStringLiteral("parameterSizeB"));
    out.activeParametersB = r.optional<double>(QStringLiteral("activeParametersB"));
    out.architecture = r.optional<QString>(QStringLiteral("architecture"));
    out.quantizationDefault = r.optional<QString>(QStringLiteral("quantizationDefault"));
    out.quantizations = r.optional<QStringList>(QStringLiteral("quantizations"));
    out.minRamGb = r.optional<double>(QStringLiteral("minRamGb"));
    out.recommendedRamGb = r.optional<double>(QStringLiteral("recommendedRamGb"));
    out.diskSizeGb = r.optional<double>(QStringLiteral("diskSizeGb"));
    out.kvCacheMbPer4k = r.optional<qint64>(QStringLiteral("kvCacheMbPer4k"));
    out.appleSiliconOptimized = r.optional<bool>(QStringLiteral("appleSiliconOptimized"));
    out.ollamaTag = r.optional<QString>(QStringLiteral("ollamaTag"));
    out.lmStudioId = r.optional<QString>(QStringLiteral("lmStudioId"));
    out.mlxRepo = r.optional<QString>(QStringLiteral("mlxRepo"));
    out.huggingFaceRepo = r.optional<QString>(QStringLiteral("huggingFaceRepo"));
    return r.finish(std::move(out), error);
}

QJsonObject NimbAILocalModelSpecs::toJson() const
{
    QJsonObject out;
    putOptional(out, QStringLiteral("parameterSizeB"), parameterSizeB);
    putOptional(out, QStringLiteral("activeParametersB"), activeParametersB);
    putOptional(out, QStringLiteral("architecture"), architecture);
    putOptional(out, QStringLiteral("quantizationDefault"), quantizationDefault);
    putOptional(out, QStringLiteral("quantizations"), quantizations);
    putOptional(out, QStringLiteral("minRamGb"), minRamGb);
    putOptional(out, QStringLiteral("recommendedRamGb"), recommendedRamGb);
    putOptional(out, QStringLiteral("diskSizeGb"), diskSizeGb);
    putOptional(out, QStringLiteral("kvCacheMbPer4k"), kvCacheMbPer4k);
    putOptional(out, QStringLiteral("appleSiliconOptimized"), appleSiliconOptimized);
    putOptional(out, QStringLiteral("ollamaTag"), ollamaTag);
    putOptional(out, QStringLiteral("lmStudioId"), lmStudioId);
    putOptional(out, QStringLiteral("mlxRepo"), mlxRepo);
    putOptional(out, QStringLiteral("huggingFaceRepo"), huggingFaceRepo);
    return out;
}

bool operator==(const NimbAILocalModelSpecs &a, const NimbAILocalModelSpecs &b)
{
    return a.parameterSizeB == b.parameterSizeB && a.activeParametersB == b.activeParametersB
        && sameText(a.architecture, b.architecture) && sameText(a.quantizationDefault, b.quantizationDefault)
        && sameList(a.quantizations, b.quantizations) && a.minRamGb == b.minRamGb
        && a.recommendedRamGb == b.recommendedRamGb && a.diskSizeGb == b.diskSizeGb
        && a.kvCacheMbPer4k == b.kvCacheMbPer4k && a.appleSiliconOptimized == b.appleSiliconOptimized
        && sameText(a.ollamaTag, b.ollamaTag) && sameText(a.lmStudioId, b.lmStudioId)
        && sameText(a.mlxRepo, b.mlxRepo) && sameText(a.huggingFaceRepo, b.huggingFaceRepo);
}

QString nimbAIRamFitRawValue(NimbAIRamFit fit)
{
    switch (fit) {
    case NimbAIRamFit::comfortable:
        return QStringLiteral("comfortable");
    case NimbAIRamFit::tight:
        return QStringLiteral("tight");
    case NimbAIRamFit::exceeds:
        return QStringLiteral("exceeds");
    case NimbAIRamFit::cloud:
        break;
    }
    return QStringLiteral("cloud");
}

std::optional<NimbAIRamFit> nimbAIRamFitFromRawValue(const QString &raw)
{
    for (NimbAIRamFit fit : {NimbAIRamFit::comfortable, NimbAIRamFit::tight, NimbAIRamFit::exceeds, NimbAIRamFit::cloud}) {
        if (raw == nimbAIRamFitRawValue(fit))
            return fit;
    }
    return std::nullopt;
}

// ---- Providers ----

bool NimbAIProviderSpec::isLocal() const
{
    return isLocalDeployment(deployment);
}

std::optional<NimbAIProviderSpec> NimbAIProviderSpec::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    NimbAIProviderSpec out;
    const auto text = [&r](const char *key) { return r.required<QString>(QLatin1String(key)).value_or(QString()); };
    out.id = text("id");
    out.name = text("name");
    out.shortName = text("shortName");
    out.deployment = text("deployment");
    out.apiFormat = text("apiFormat");
    out.defaultBaseUrl = text("defaultBaseUrl");
    out.chatPath = text("chatPath");
    out.modelsPath = text("modelsPath");
    out.authType = text("authType");
    out.authHeader = text("authHeader");
    out.requiresApiKey = r.required<bool>(QStringLiteral("requiresApiKey")).value_or(false);
    out.apiKeyPrefix = text("apiKeyPrefix");
    out.website = text("website");
    out.apiKeyUrl = text("apiKeyUrl");
    out.docsUrl = text("docsUrl");
    out.status = text("status");
    out.accentColor = text("accentColor");
    out.sortOrder = r.required<qint64>(QStringLiteral("sortOrder")).value_or(0);
    if (auto description = nested<NimbAILocalizedText>(r, QStringLiteral("description"), true))
        out.description = std::move(*description);
    return r.finish(std::move(out), error);
}

QJsonObject NimbAIProviderSpec::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("shortName"), shortName},
        {QStringLiteral("deployment"), deployment},
        {QStringLiteral("apiFormat"), apiFormat},
        {QStringLiteral("defaultBaseUrl"), defaultBaseUrl},
        {QStringLiteral("chatPath"), chatPath},
        {QStringLiteral("modelsPath"), modelsPath},
        {QStringLiteral("authType"), authType},
        {QStringLiteral("authHeader"), authHeader},
        {QStringLiteral("requiresApiKey"), requiresApiKey},
        {QStringLiteral("apiKeyPrefix"), apiKeyPrefix},
        {QStringLiteral("website"), website},
        {QStringLiteral("apiKeyUrl"), apiKeyUrl},
        {QStringLiteral("docsUrl"), docsUrl},
        {QStringLiteral("status"), status},
        {QStringLiteral("accentColor"), accentColor},
        {QStringLiteral("sortOrder"), sortOrder},
        {QStringLiteral("description"), description.toJson()},
    };
}

size_t qHash(const NimbAIProviderSpec &provider, size_t seed) noexcept
{
    // Equal records have equal ids; the id alone keeps the hash consistent.
    return qHash(provider.id, seed);
}

// ---- Models ----

bool NimbAIModelSpec::isLocal() const
{
    return isLocalDeployment(deployment);
}

NimbAIRamFit NimbAIModelSpec::ramFit(double hostRamGB) const
{
    if (!isLocal() || !localSpecs)
        return NimbAIRamFit::cloud;
    const double minimum = localSpecs->minRamGb.value_or(8.0);
    const double recommended = localSpecs->recommendedRamGb.value_or(minimum * 1.5);
    if (recommended <= hostRamGB)
        return NimbAIRamFit::comfortable;
    // Written so that a host figure that is no number (NaN) rates exceeds.
    if (hostRamGB >= minimum)
        return NimbAIRamFit::tight;
    return NimbAIRamFit::exceeds;
}

std::optional<NimbAIModelSpec> NimbAIModelSpec::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    NimbAIModelSpec out;
    const auto text = [&r](const char *key) { return r.required<QString>(QLatin1String(key)).value_or(QString()); };
    const auto list = [&r](const char *key) { return r.required<QStringList>(QLatin1String(key)).value_or(QStringList()); };
    const auto integer = [&r](const char *key) { return r.required<qint64>(QLatin1String(key)).value_or(0); };
    const auto flag = [&r](const char *key) { return r.required<bool>(QLatin1String(key)).value_or(false); };
    out.id = text("id");
    out.providerId = text("providerId");
    out.apiModelId = text("apiModelId");
    out.aliases = list("aliases");
    out.displayName = text("displayName");
    out.family = text("family");
    out.vendor = text("vendor");
    out.tier = text("tier");
    out.deployment = text("deployment");
    out.status = text("status");
    out.releaseDate = r.optional<QString>(QStringLiteral("releaseDate"));
    out.knowledgeCutoff = r.optional<QString>(QStringLiteral("knowledgeCutoff"));
    out.license = r.optional<QString>(QStringLiteral("license"));
    out.contextWindow = integer("contextWindow");
    out.maxOutputTokens = integer("maxOutputTokens");
    out.defaultMaxOutputTokens = integer("defaultMaxOutputTokens");
    out.defaultTemperature = r.required<double>(QStringLiteral("defaultTemperature")).value_or(0.0);
    out.supportsTemperature = flag("supportsTemperature");
    out.usesMaxCompletionTokens = flag("usesMaxCompletionTokens");
    if (auto modalities = nested<NimbAIModelModalities>(r, QStringLiteral("modalities"), true))
        out.modalities = std::move(*modalities);
    if (auto capabilities = nested<NimbAIModelCapabilities>(r, QStringLiteral("capabilities"), true))
        out.capabilities = *capabilities;
    out.reasoningEffortLevels = list("reasoningEffortLevels");
    out.pricing = nested<NimbAIModelPricing>(r, QStringLiteral("pricing"), false);
    out.performance = nested<NimbAIModelPerformance>(r, QStringLiteral("performance"), false);
    out.localSpecs = nested<NimbAILocalModelSpecs>(r, QStringLiteral("localSpecs"), false);
    out.recommendedFor = list("recommendedFor");
    out.tags = list("tags");
    out.sortOrder = integer("sortOrder");
    if (auto summary = nested<NimbAILocalizedText>(r, QStringLiteral("summary"), true))
        out.summary = std::move(*summary);
    if (auto strengths = nested<NimbAILocalizedList>(r, QStringLiteral("strengths"), true))
        out.strengths = std::move(*strengths);
    if (auto limitations = nested<NimbAILocalizedList>(r, QStringLiteral("limitations"), true))
        out.limitations = std::move(*limitations);
    return r.finish(std::move(out), error);
}

QJsonObject NimbAIModelSpec::toJson() const
{
    QJsonObject out{
        {QStringLiteral("id"), id},
        {QStringLiteral("providerId"), providerId},
        {QStringLiteral("apiModelId"), apiModelId},
        {QStringLiteral("aliases"), QJsonArray::fromStringList(aliases)},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("family"), family},
        {QStringLiteral("vendor"), vendor},
        {QStringLiteral("tier"), tier},
        {QStringLiteral("deployment"), deployment},
        {QStringLiteral("status"), status},
        {QStringLiteral("contextWindow"), contextWindow},
        {QStringLiteral("maxOutputTokens"), maxOutputTokens},
        {QStringLiteral("defaultMaxOutputTokens"), defaultMaxOutputTokens},
        {QStringLiteral("defaultTemperature"), defaultTemperature},
        {QStringLiteral("supportsTemperature"), supportsTemperature},
        {QStringLiteral("usesMaxCompletionTokens"), usesMaxCompletionTokens},
        {QStringLiteral("modalities"), modalities.toJson()},
        {QStringLiteral("capabilities"), capabilities.toJson()},
        {QStringLiteral("reasoningEffortLevels"), QJsonArray::fromStringList(reasoningEffortLevels)},
        {QStringLiteral("recommendedFor"), QJsonArray::fromStringList(recommendedFor)},
        {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
        {QStringLiteral("sortOrder"), sortOrder},
        {QStringLiteral("summary"), summary.toJson()},
        {QStringLiteral("strengths"), strengths.toJson()},
        {QStringLiteral("limitations"), limitations.toJson()},
    };
    putOptional(out, QStringLiteral("releaseDate"), releaseDate);
    putOptional(out, QStringLiteral("knowledgeCutoff"), knowledgeCutoff);
    putOptional(out, QStringLiteral("license"), license);
    if (pricing)
        out.insert(QStringLiteral("pricing"), pricing->toJson());
    if (performance)
        out.insert(QStringLiteral("performance"), performance->toJson());
    if (localSpecs)
        out.insert(QStringLiteral("localSpecs"), localSpecs->toJson());
    return out;
}

size_t qHash(const NimbAIModelSpec &model, size_t seed) noexcept
{
    return qHash(model.id, seed);
}

// ---- Document ----

std::optional<NimbAIProviderSpec> NimbAIModelCatalogDocument::provider(const QString &id) const
{
    for (const NimbAIProviderSpec &p : providers) {
        if (p.id.compare(id, Qt::CaseInsensitive) == 0)
            return p;
    }
    return std::nullopt;
}

std::optional<NimbAIModelSpec> NimbAIModelCatalogDocument::model(const QString &idOrAlias) const
{
    const QString key = lookupKey(idOrAlias.trimmed());
    if (key.isEmpty())
        return std::nullopt;
    const bool asciiKey = isAscii(key);
    for (const NimbAIModelSpec &m : models) {
        if (matchesKey(m.id, key, asciiKey) || matchesKey(m.apiModelId, key, asciiKey))
            return m;
        for (const QString &alias : m.aliases) {
            if (matchesKey(alias, key, asciiKey))
                return m;
        }
    }
    return std::nullopt;
}

QList<NimbAIModelSpec> NimbAIModelCatalogDocument::modelsMatching(const std::optional<QString> &providerId,
                                                                  const std::optional<QString> &deployment,
                                                                  const std::optional<QString> &recommendedFor,
                                                                  bool requiringToolCalling, bool requiringVision) const
{
    const auto active = [](const std::optional<QString> &text) { return text && !text->isEmpty(); };
    QList<NimbAIModelSpec> out;
    for (const NimbAIModelSpec &m : models) {
        if (active(providerId) && m.providerId.compare(*providerId, Qt::CaseInsensitive) != 0)
            continue;
        if (active(deployment) && m.deployment.compare(*deployment, Qt::CaseInsensitive) != 0)
            continue;
        if (active(recommendedFor) && !m.recommendedFor.contains(*recommendedFor, Qt::CaseSensitive))
            continue;
        if (requiringToolCalling && !m.capabilities.toolCalling)
            continue;
        if (requiringVision && !m.capabilities.vision)
            continue;
        out.append(m);
    }
    return out;
}

std::optional<NimbAIModelCatalogDocument> NimbAIModelCatalogDocument::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    NimbAIModelCatalogDocument out;
    out.schemaVersion = r.required<qint64>(QStringLiteral("schemaVersion")).value_or(0);
    out.catalogVersion = r.required<QString>(QStringLiteral("catalogVersion")).value_or(QString());
    out.updatedAt = r.required<QString>(QStringLiteral("updatedAt")).value_or(QString());
    out.ttlSeconds = r.required<qint64>(QStringLiteral("ttlSeconds")).value_or(0);
    out.source = r.required<QString>(QStringLiteral("source")).value_or(QString());
    out.providers = nestedList<NimbAIProviderSpec>(r, QStringLiteral("providers"));
    out.models = nestedList<NimbAIModelSpec>(r, QStringLiteral("models"));
    return r.finish(std::move(out), error);
}

std::optional<NimbAIModelCatalogDocument> NimbAIModelCatalogDocument::decode(const QByteArray &bytes, QString *error)
{
    const auto object = NimbJson::parseObject(bytes, error);
    if (!object)
        return std::nullopt;
    return fromJson(*object, error);
}

QJsonObject NimbAIModelCatalogDocument::toJson() const
{
    return QJsonObject{
        {QStringLiteral("schemaVersion"), schemaVersion},
        {QStringLiteral("catalogVersion"), catalogVersion},
        {QStringLiteral("updatedAt"), updatedAt},
        {QStringLiteral("ttlSeconds"), ttlSeconds},
        {QStringLiteral("source"), source},
        {QStringLiteral("providers"), arrayOf(providers)},
        {QStringLiteral("models"), arrayOf(models)},
    };
}

// ---- Sync metadata ----

QString nimbAICatalogOriginRawValue(NimbAICatalogOrigin origin)
{
    switch (origin) {
    case NimbAICatalogOrigin::remote:
        return QStringLiteral("remote");
    case NimbAICatalogOrigin::localCache:
        return QStringLiteral("localCache");
    case NimbAICatalogOrigin::bundled:
        break;
    }
    return QStringLiteral("bundled");
}

std::optional<NimbAICatalogOrigin> nimbAICatalogOriginFromRawValue(const QString &raw)
{
    for (NimbAICatalogOrigin origin : {NimbAICatalogOrigin::remote, NimbAICatalogOrigin::localCache, NimbAICatalogOrigin::bundled}) {
        if (raw == nimbAICatalogOriginRawValue(origin))
            return origin;
    }
    return std::nullopt;
}

std::optional<NimbAIModelSyncMeta> NimbAIModelSyncMeta::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    NimbAIModelSyncMeta out;
    out.etag = r.optional<QString>(QStringLiteral("etag"));
    out.lastSyncedAt = r.optional<QString>(QStringLiteral("lastSyncedAt"));
    out.lastCheckedAt = r.optional<QString>(QStringLiteral("lastCheckedAt"));
    out.sourceUrl = r.required<QString>(QStringLiteral("sourceUrl")).value_or(QString());
    out.catalogVersion = r.optional<QString>(QStringLiteral("catalogVersion"));
    if (const auto origin = r.required<QString>(QStringLiteral("origin"))) {
        if (const auto parsed = nimbAICatalogOriginFromRawValue(*origin))
            out.origin = *parsed;
        else
            r.fail(QStringLiteral("key 'origin': unknown value '%1'").arg(*origin));
    }
    return r.finish(std::move(out), error);
}

std::optional<NimbAIModelSyncMeta> NimbAIModelSyncMeta::decode(const QByteArray &bytes, QString *error)
{
    const auto object = NimbJson::parseObject(bytes, error);
    if (!object)
        return std::nullopt;
    return fromJson(*object, error);
}

QJsonObject NimbAIModelSyncMeta::toJson() const
{
    QJsonObject out{{QStringLiteral("sourceUrl"), sourceUrl},
                    {QStringLiteral("origin"), nimbAICatalogOriginRawValue(origin)}};
    putOptional(out, QStringLiteral("etag"), etag);
    putOptional(out, QStringLiteral("lastSyncedAt"), lastSyncedAt);
    putOptional(out, QStringLiteral("lastCheckedAt"), lastCheckedAt);
    putOptional(out, QStringLiteral("catalogVersion"), catalogVersion);
    return out;
}

QByteArray NimbAIModelSyncMeta::encoded() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
}
