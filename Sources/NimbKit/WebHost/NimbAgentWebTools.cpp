/*
 * Publishes the schemas of the page tools and carries out calls to them, mostly by running
 * generated scripts in the agent's page. execute checks argument sizes, picks a branch by tool
 * name and passes a script to runProgram; opening a page goes straight to the host, and a click is
 * first inspected and, if risky, confirmed. The host is held by a guarded pointer, tested before
 * use because it can be destroyed while this object lives. The tools object itself must outlive
 * its running tasks, since they read its members after a wait.
 */
#include "NimbAgentWebTools.h"

#include "NimbAgentBrowserBridge.h"
#include "NimbAgentWebHost.h"
#include "NimbJson.h"
#include "NimbText.h"
#include "NimbWebPageAgentBridge.h"

namespace {

using Value = AnySendableValue;

// The enum key is left out when there are no choices, because in JSON Schema an empty enum would
// admit no value at all.
Value schemaString(const QString &description, const QStringList &choices = {})
{
    Value::Object schema{{QStringLiteral("type"), Value::string(QStringLiteral("string"))},
                         {QStringLiteral("description"), Value::string(description)}};
    if (!choices.isEmpty()) {
        Value::Array values;
        for (const QString &choice : choices)
            values.append(Value::string(choice));
        schema.insert(QStringLiteral("enum"), Value::array(values));
    }
    return Value::object(schema);
}

Value schemaOf(const QString &type, const QString &description)
{
    return Value::object({{QStringLiteral("type"), Value::string(type)},
                          {QStringLiteral("description"), Value::string(description)}});
}

// Wraps the properties in a JSON Schema object. The required key is written even when nothing is
// mandatory, then as an empty array, as for snapshot.
NimbAgentToolDefinition tool(const QString &name, const QString &description, Value::Object properties,
                             const QStringList &required)
{
    Value::Array requiredList;
    for (const QString &key : required)
        requiredList.append(Value::string(key));
    return {name, description,
            Value::Object{{QStringLiteral("type"), Value::string(QStringLiteral("object"))},
                          {QStringLiteral("properties"), Value::object(std::move(properties))},
                          {QStringLiteral("required"), Value::array(requiredList)}}};
}

// The last field stays false here; only a click held back for want of a yes sets it to true.
NimbAgentToolResult failure(const QString &why)
{
    return {false, why, false};
}

// A missing key gives nullopt rather than empty text, so a caller can tell the two apart. The fill
// tool relies on this: it refuses a missing value but lets an empty one through.
std::optional<QString> textArgument(const NimbAgentToolCall &call, const QString &key)
{
    const auto it = call.arguments.constFind(key);
    if (it == call.arguments.constEnd())
        return std::nullopt;
    return it->stringValue();
}

// Measures the UTF-8 form, not QString's UTF-16 units: a limit of 1024 admits 1024 ASCII letters
// but only 512 of "ş", which takes two bytes. Text exactly at the limit passes, and absent text is
// never too long.
bool tooLong(const std::optional<QString> &text, qsizetype bytes)
{
    return text && text->toUtf8().size() > bytes;
}

QString tooLongText(const QString &what, qsizetype bytes)
{
    return QStringLiteral("The %1 is longer than %2 bytes; it was not used.").arg(what).arg(bytes);
}

} // namespace

NimbAgentWebTools::NimbAgentWebTools(NimbAgentWebHost *host, QString agentId, ConfirmAction confirm)
    : m_host(host)
    , m_agentId(std::move(agentId))
    , m_confirm(std::move(confirm))
{
}

// The tool names and argument keys must match the strings that execute looks for. A tool renamed
// only here would end in the unknown-tool failure.
QList<NimbAgentToolDefinition> NimbAgentWebTools::definitions()
{
    const Value target = schemaString(QStringLiteral("An element reference from the last snapshot (\"@e3\"), "
                                                     "\"text=\" and the element's visible text, or a CSS selector."));
    const Value label = schemaString(QStringLiteral("A short name of the action, shown on the page."));
    return {
        tool(QStringLiteral("open_page"), QStringLiteral("Opens an http or https address and answers the page's snapshot."),
             {{QStringLiteral("url"), schemaString(QStringLiteral("The page address."))}}, {QStringLiteral("url")}),
        tool(QStringLiteral("snapshot"),
             QStringLiteral("Lists the page's elements with references, and its text. With diff, only the changes "
                            "since the last snapshot."),
             {{QStringLiteral("mode"), schemaString(QStringLiteral("Which elements to list."),
                                                    {QStringLiteral("all"), QStringLiteral("forms"),
                                                     QStringLiteral("buttons"), QStringLiteral("links")})},
              {QStringLiteral("diff"), schemaOf(QStringLiteral("boolean"), QStringLiteral("Only what changed."))}},
             {}),
        tool(QStringLiteral("click"), QStringLiteral("Clicks an element."),
             {{QStringLiteral("target"), target}, {QStringLiteral("label"), label}}, {QStringLiteral("target")}),
        tool(QStringLiteral("fill"), QStringLiteral("Types a value into a text field, replacing what it holds."),
             {{QStringLiteral("target"), target},
              {QStringLiteral("value"), schemaString(QStringLiteral("The text to enter."))},
              {QStringLiteral("label"), label}},
             {QStringLiteral("target"), QStringLiteral("value")}),
        tool(QStringLiteral("press_key"), QStringLiteral("Presses a key on the focused element (\"Enter\", \"Escape\")."),
             {{QStringLiteral("key"), schemaString(QStringLiteral("The key name."))}}, {QStringLiteral("key")}),
        tool(QStringLiteral("scroll"), QStringLiteral("Scrolls the page."),
             {{QStringLiteral("direction"),
               schemaString(QStringLiteral("Where to scroll."), {QStringLiteral("up"), QStringLiteral("down"),
                                                                 QStringLiteral("top"), QStringLiteral("bottom")})},
              {QStringLiteral("amount"), schemaOf(QStringLiteral("integer"), QStringLiteral("Pixels, 80 to 3000."))}},
             {QStringLiteral("direction")}),
        tool(QStringLiteral("extract_text"), QStringLiteral("Reads the newest text of the page's main area."),
             {{QStringLiteral("max_chars"),
               schemaOf(QStringLiteral("integer"), QStringLiteral("How many characters, 500 to 20000."))}},
             {}),
    };
}

// Success is judged in two stages: the host must run the program without an error, and the JSON it
// answers must itself report ok. A script that ran but could not do its work therefore gives a
// failed result.
QCoro::Task<NimbAgentToolResult> NimbAgentWebTools::runProgram(QString program, bool compactSnapshot)
{
    QPointer<NimbAgentWebHost> host = m_host;
    if (!host)
        co_return failure(QStringLiteral("The web page host is gone."));
    QString json;
    try {
        json = co_await host->evaluate(m_agentId, program);
    } catch (const NimbAgentBrowserError &error) {
        co_return failure(error.description());
    }
    // Output that does not parse, or whose ok is anything but the JSON true, counts as a failure.
    const auto object = NimbJson::parseObject(json.toUtf8());
    const bool ok = object && object->value(QStringLiteral("ok")) == QJsonValue(true);
    // Only a successful snapshot is made compact. A failed one keeps its raw JSON, so whatever the
    // script reported still reaches the caller.
    co_return NimbAgentToolResult{ok, compactSnapshot && ok ? NimbWebPageAgentBridge::formatCompactSnapshot(json) : json,
                                  false};
}

// Inspects the target before clicking, so the risk is judged from the element's own label as well
// as from the words in the call. With target "@e3", which says nothing about the element, the
// resolved label may be the only telling text.
QCoro::Task<NimbAgentToolResult> NimbAgentWebTools::click(QString target, std::optional<QString> label)
{
    QPointer<NimbAgentWebHost> host = m_host;
    if (!host)
        co_return failure(QStringLiteral("The web page host is gone."));
    QString resolved;
    try {
        const QString inspected = co_await host->evaluate(m_agentId, NimbWebPageAgentBridge::inspectTargetScript(target));
        const auto object = NimbJson::parseObject(inspected.toUtf8());
        if (object)
            resolved = object->value(QStringLiteral("label")).toString();
    } catch (const NimbAgentBrowserError &error) {
        co_return failure(error.description());
    }
    if (NimbWebPageAgentBridge::isRiskyAction(target, label, resolved)) {
        const QString name = (label && !label->trimmed().isEmpty()) ? label->trimmed() : resolved.trimmed();
        // Without a callback the answer stays no, so a risky click is refused rather than done
        // unasked. The message below then says that confirmation is needed instead of claiming
        // that the owner declined.
        bool allowed = false;
        if (m_confirm)
            allowed = co_await m_confirm(name);
        if (!allowed) {
            const QString text = m_confirm
                ? nimbText(QStringLiteral("You declined the click on “%1”; it was not done.").arg(name),
                           QStringLiteral("“%1” tıklamasını reddettiniz; yapılmadı.").arg(name))
                : nimbText(QStringLiteral("Clicking “%1” needs your confirmation, so it was not done.").arg(name),
                           QStringLiteral("“%1” düğmesine tıklamak onayınızı gerektiriyor; bu yüzden yapılmadı.")
                               .arg(name));
            co_return NimbAgentToolResult{false, text, true};
        }
    }
    // runProgram tests the host again, which is needed because the wait for the owner's answer can
    // last long enough for the host to be destroyed.
    co_return co_await runProgram(NimbWebPageAgentBridge::clickScript(target, label), false);
}

QCoro::Task<NimbAgentToolResult> NimbAgentWebTools::execute(NimbAgentToolCall call)
{
    const std::optional<QString> target = textArgument(call, QStringLiteral("target"));
    const std::optional<QString> label = textArgument(call, QStringLiteral("label"));
    // Checked ahead of the dispatch, so an oversized target or label fails a call to any tool,
    // even one that ignores both.
    if (tooLong(target, maxTargetBytes))
        co_return failure(tooLongText(QStringLiteral("target"), maxTargetBytes));
    if (tooLong(label, maxTargetBytes))
        co_return failure(tooLongText(QStringLiteral("label"), maxTargetBytes));

    if (call.name == QLatin1String("open_page")) {
        const QString address = textArgument(call, QStringLiteral("url")).value_or(QString());
        if (address.toUtf8().size() > maxAddressBytes)
            co_return failure(tooLongText(QStringLiteral("address"), maxAddressBytes));
        // StrictMode leaves a malformed address invalid instead of repairing it, so it is turned
        // down by the check below. A missing url arrives there as an empty address and ends the
        // same way.
        const QUrl url(address, QUrl::StrictMode);
        if (!NimbAgentWebHost::isOpenableAddress(url))
            co_return failure(QStringLiteral("Only http and https addresses can be opened."));
        QPointer<NimbAgentWebHost> host = m_host;
        if (!host)
            co_return failure(QStringLiteral("The web page host is gone."));
        try {
            // No timeout is passed, so the host's default of 30 seconds applies. The answer is
            // already compact text and needs none of runProgram's formatting.
            const QString snapshot = co_await host->open(m_agentId, url);
            co_return NimbAgentToolResult{true, snapshot, false};
        } catch (const NimbAgentBrowserError &error) {
            co_return failure(error.description());
        }
    }
    if (call.name == QLatin1String("snapshot")) {
        const QString mode = textArgument(call, QStringLiteral("mode")).value_or(QStringLiteral("all"));
        // A diff that yields no boolean counts as false, which asks for a full snapshot.
        const auto diffArgument = call.arguments.value(QStringLiteral("diff")).boolValue();
        co_return co_await runProgram(
            NimbWebPageAgentBridge::snapshotScript(120, 8000, mode.left(16), diffArgument.value_or(false)), true);
    }
    if (call.name == QLatin1String("click")) {
        // Trimmed for the test only: a target of blanks is refused, but an accepted one is passed
        // on as it came.
        if (!target || target->trimmed().isEmpty())
            co_return failure(QStringLiteral("A click needs a target."));
        co_return co_await click(*target, label);
    }
    if (call.name == QLatin1String("fill")) {
        const std::optional<QString> value = textArgument(call, QStringLiteral("value"));
        if (!value)
            co_return failure(QStringLiteral("A fill needs a value."));
        if (tooLong(value, maxFillBytes))
            co_return failure(tooLongText(QStringLiteral("value"), maxFillBytes));
        // A missing target is passed on as empty text, and the script's own ok then decides the
        // outcome.
        co_return co_await runProgram(NimbWebPageAgentBridge::fillScript(target.value_or(QString()), *value, label), false);
    }
    if (call.name == QLatin1String("press_key")) {
        const QString key = textArgument(call, QStringLiteral("key")).value_or(QString());
        // A missing key reads as empty, so absence, emptiness and excess length share one message.
        if (key.isEmpty() || key.toUtf8().size() > maxKeyBytes)
            co_return failure(QStringLiteral("A key name of 1 to %1 bytes is needed.").arg(maxKeyBytes));
        co_return co_await runProgram(NimbWebPageAgentBridge::pressKeyScript(key), false);
    }
    if (call.name == QLatin1String("scroll")) {
        const QString direction = textArgument(call, QStringLiteral("direction")).value_or(QStringLiteral("down"));
        // The clamp works on 64 bits before the narrowing to int, so 5000000000 becomes 100000
        // instead of being cut to an unrelated number, and -5 becomes 0. Without a usable amount,
        // 600 is taken.
        const qint64 amount = call.arguments.value(QStringLiteral("amount")).intValue().value_or(600);
        co_return co_await runProgram(
            NimbWebPageAgentBridge::scrollScript(direction.left(16), int(std::clamp<qint64>(amount, 0, 100000))), false);
    }
    if (call.name == QLatin1String("extract_text")) {
        // Same order as for scroll: default first, then the clamp, then the narrowing to int.
        const qint64 chars = call.arguments.value(QStringLiteral("max_chars")).intValue().value_or(6000);
        co_return co_await runProgram(
            NimbWebPageAgentBridge::extractTextScript(int(std::clamp<qint64>(chars, 0, 100000))), false);
    }
    // The name comes from the model, so it is cut to 64 characters to keep the message short.
    co_return failure(QStringLiteral("Unknown tool: %1").arg(call.name.left(64)));
}
