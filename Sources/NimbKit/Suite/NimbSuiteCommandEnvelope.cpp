/*
 * Writes a suite command as JSON and reads it back. Both directions spell out the same keys, so a
 * renamed key must change in both. Decoding goes from bytes to object to reader, fills a default
 * envelope and lets finish() decide whether it is handed out.
 */
#include "NimbSuiteCommandEnvelope.h"

#include "NimbSuiteJson.h"

QByteArray NimbSuiteCommandEnvelope::toJson() const
{
    NimbSuiteJson::ObjectWriter out;
    out.add(QStringLiteral("id"), NimbJson::uuidText(id));
    out.add(QStringLiteral("timestamp"), timestamp);
    out.add(QStringLiteral("sourceApp"), NimbSuiteApps::rawValue(sourceApp));
    out.add(QStringLiteral("targetApp"), NimbSuiteApps::rawValue(targetApp));
    out.add(QStringLiteral("kind"), NimbSuiteCommandKinds::rawValue(kind));
    // Left out when unset, so that reading it back gives an empty optional again and not process
    // 0.
    if (targetPID)
        out.add(QStringLiteral("targetPID"), qint64(*targetPID));
    out.addOptional(QStringLiteral("targetName"), targetName);
    out.addOptional(QStringLiteral("payload"), payload);
    // No member of an envelope can be unwritable.
    return *out.result();
}

std::optional<NimbSuiteCommandEnvelope> NimbSuiteCommandEnvelope::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader in(object);
    NimbSuiteCommandEnvelope envelope;
    // A failed field does not end decoding; the default stays in place and the reader's finish()
    // rejects the envelope.
    if (const auto id = in.required<QUuid>(QStringLiteral("id")))
        envelope.id = *id;
    if (const auto date = NimbSuiteJson::requiredDate(in, QStringLiteral("timestamp")))
        envelope.timestamp = *date;
    // Serves both application keys. An unknown name must be registered as a failure, since
    // otherwise the default nimbSkarn would pass for the sent value.
    const auto app = [&](const QString &key, NimbSuiteApp &into) {
        const auto text = in.required<QString>(key);
        if (!text)
            return;
        if (const auto found = NimbSuiteApps::fromRawValue(*text))
            into = *found;
        else
            in.fail(QStringLiteral("key '%1': unknown suite application '%2'").arg(key, *text));
    };
    app(QStringLiteral("sourceApp"), envelope.sourceApp);
    app(QStringLiteral("targetApp"), envelope.targetApp);
    if (const auto text = in.required<QString>(QStringLiteral("kind"))) {
        if (const auto kind = NimbSuiteCommandKinds::fromRawValue(*text))
            envelope.kind = *kind;
        else
            in.fail(QStringLiteral("key 'kind': unknown command kind '%1'").arg(*text));
    }
    if (const auto pid = in.optional<int>(QStringLiteral("targetPID")))
        envelope.targetPID = qint32(*pid);
    envelope.targetName = in.optional<QString>(QStringLiteral("targetName"));
    envelope.payload = in.optional<QString>(QStringLiteral("payload"));
    return in.finish(envelope, error);
}

std::optional<NimbSuiteCommandEnvelope> NimbSuiteCommandEnvelope::fromJson(const QByteArray &bytes, QString *error)
{
    const auto object = NimbJson::parseObject(bytes, error);
    // Text that is no JSON object ends here, before any field is looked at.
    if (!object)
        return std::nullopt;
    return fromJson(*object, error);
}
