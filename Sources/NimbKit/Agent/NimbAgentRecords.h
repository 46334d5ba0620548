#pragma once
// The vocabulary of the agent engine: the tools a caller offers, the calls the
// model asks for, what the caller's executor answers, each executed call as the
// user sees it, and the conversation's messages. Plain values; any thread.
//
// Step records and chat messages have a stored JSON form that requires every key
// on reading (unlike the tolerant records of the TV library).

#include "AnySendableValue.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

struct NimbAgentToolDefinition
{
    QString name;
    QString description;
    AnySendableValue::Object parametersJSON; // the JSON Schema of the arguments

    // {"type":"function","function":{"name","description","parameters"}}, the
    // schema passed through unchanged.
    QJsonObject toOpenAIDictionary() const;
    friend bool operator==(const NimbAgentToolDefinition &, const NimbAgentToolDefinition &) = default;
};

struct NimbAgentToolCall
{
    QString id; // the model's, or a fresh UUID text
    QString name;
    AnySendableValue::Object arguments;
    friend bool operator==(const NimbAgentToolCall &, const NimbAgentToolCall &) = default;
};

struct NimbAgentToolResult
{
    bool ok = false;
    QString output;                   // fed back to the model
    bool requiresHumanAction = false; // the turn ends with this output after the step
    friend bool operator==(const NimbAgentToolResult &, const NimbAgentToolResult &) = default;
};

struct NimbAgentStepRecord
{
    QUuid id;
    QString toolName;
    QString summary; // one line, secrets masked
    bool ok = false;
    QDateTime timestamp;

    // {"id","toolName","summary","ok","timestamp"}; the date as ISO-8601 UTC with
    // milliseconds, so it reads back to the same instant.
    QJsonObject toJson() const;
    static std::optional<NimbAgentStepRecord> fromJson(const QJsonObject &object, QString *error = nullptr);
    friend bool operator==(const NimbAgentStepRecord &, const NimbAgentStepRecord &) = default;
};

struct NimbAgentChatMessage
{
    enum class Role { user, assistant };
    static QString rawValue(Role role);
    // "user" or "assistant"; nothing for any other text.
    static std::optional<Role> roleFromRaw(const QString &raw);

    QUuid id;
    Role role = Role::user;
    QString text;
    QList<NimbAgentStepRecord> steps;
    bool isError = false; // never sent back to the model
    QDateTime timestamp;

    QJsonObject toJson() const;
    static std::optional<NimbAgentChatMessage> fromJson(const QJsonObject &object, QString *error = nullptr);
    friend bool operator==(const NimbAgentChatMessage &, const NimbAgentChatMessage &) = default;
};
