/*
 * Turns the agent's tool definitions, step records and chat messages into JSON, and reads the
 * stored steps and messages back. Writing goes from the outside in: a message writes its role
 * through rawValue and each step through the step's own toJson. Reading takes the same path back
 * through a NimbJson::Reader per object, and a bad step or an unknown role makes the whole message
 * fail instead of being dropped. A key added to a toJson must be added to its fromJson as well,
 * and old stored objects then lack it.
 */
#include "NimbAgentRecords.h"

#include "NimbJson.h"

#include <QJsonArray>

namespace {

QString dateWithMilliseconds(const QDateTime &date)
{
    // The change to UTC comes first so that the text carries the UTC mark instead of a bare local
    // time, which would read back as another instant in another time zone.
    return date.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

QJsonObject NimbAgentToolDefinition::toOpenAIDictionary() const
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("function")},
                       {QStringLiteral("function"),
                        QJsonObject{{QStringLiteral("name"), name},
                                    {QStringLiteral("description"), description},
                                    {QStringLiteral("parameters"), AnySendableValue::objectToFoundation(parametersJSON)}}}};
}

QJsonObject NimbAgentStepRecord::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), NimbJson::uuidText(id)},
                       {QStringLiteral("toolName"), toolName},
                       {QStringLiteral("summary"), summary},
                       {QStringLiteral("ok"), ok},
                       {QStringLiteral("timestamp"), dateWithMilliseconds(timestamp)}};
}

std::optional<NimbAgentStepRecord> NimbAgentStepRecord::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    NimbAgentStepRecord s;
    // The value_or defaults only let reading go on after a missing or ill-typed key; r.finish at
    // the end decides between the record and the error.
    s.id = r.required<QUuid>(QStringLiteral("id")).value_or(QUuid());
    s.toolName = r.required<QString>(QStringLiteral("toolName")).value_or(QString());
    s.summary = r.required<QString>(QStringLiteral("summary")).value_or(QString());
    s.ok = r.required<bool>(QStringLiteral("ok")).value_or(false);
    s.timestamp = r.required<QDateTime>(QStringLiteral("timestamp")).value_or(QDateTime());
    return r.finish(s, error);
}

QString NimbAgentChatMessage::rawValue(Role role)
{
    return role == Role::assistant ? QStringLiteral("assistant") : QStringLiteral("user");
}

// Exact, case-sensitive inverse of rawValue: "User" or "system" gives nothing.
std::optional<NimbAgentChatMessage::Role> NimbAgentChatMessage::roleFromRaw(const QString &raw)
{
    if (raw == QLatin1String("user"))
        return Role::user;
    if (raw == QLatin1String("assistant"))
        return Role::assistant;
    return std::nullopt;
}

QJsonObject NimbAgentChatMessage::toJson() const
{
    QJsonArray stepArray;
    for (const NimbAgentStepRecord &step : steps)
        stepArray.append(step.toJson());
    return QJsonObject{{QStringLiteral("id"), NimbJson::uuidText(id)},
                       {QStringLiteral("role"), rawValue(role)},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("steps"), stepArray},
                       {QStringLiteral("isError"), isError},
                       {QStringLiteral("timestamp"), dateWithMilliseconds(timestamp)}};
}

std::optional<NimbAgentChatMessage> NimbAgentChatMessage::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    NimbAgentChatMessage m;
    m.id = r.required<QUuid>(QStringLiteral("id")).value_or(QUuid());
    // A missing role is left to the reader's own failure; only a text that is present but unknown
    // gets the message below.
    if (const auto raw = r.required<QString>(QStringLiteral("role"))) {
        if (const auto role = roleFromRaw(*raw))
            m.role = *role;
        else
            r.fail(QStringLiteral("key 'role': unknown role '%1'").arg(*raw));
    }
    m.text = r.required<QString>(QStringLiteral("text")).value_or(QString());
    if (const auto array = r.required<QJsonArray>(QStringLiteral("steps"))) {
        // Stops at the first failure, including one from an earlier key, so later steps are not
        // parsed for a message that is already lost.
        for (qsizetype i = 0; i < array->size() && r.ok(); ++i) {
            QString nested;
            // A member that is no object never reaches the step parser, so nested stays empty and
            // a number at index 2 reports "key 'steps[2]': expected object".
            const auto step = array->at(i).isObject() ? NimbAgentStepRecord::fromJson(array->at(i).toObject(), &nested)
                                                      : std::nullopt;
            if (step)
                m.steps.append(*step);
            else
                r.fail(QStringLiteral("key 'steps[%1]': %2").arg(i).arg(nested.isEmpty() ? QStringLiteral("expected object") : nested));
        }
    }
    m.isError = r.required<bool>(QStringLiteral("isError")).value_or(false);
    m.timestamp = r.required<QDateTime>(QStringLiteral("timestamp")).value_or(QDateTime());
    return r.finish(m, error);
}
