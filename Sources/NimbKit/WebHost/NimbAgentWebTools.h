#pragma once
// The web page tools an agent may call on its page in the kit's web host: open
// a page, snapshot it, click, fill, press a key, scroll and read its text. The
// model's calls are untrusted: addresses must be http(s), targets and labels
// are capped at 1 KiB, fill values at 64 KiB, and a click that looks like send,
// pay, buy, delete and the like happens only after the owner's yes.
//
// Failures come back as results ({ok false, why}), never as exceptions. GUI
// thread.

#include "NimbAgentRecords.h"

#include <qcoro/qcorotask.h>

#include <QPointer>

#include <functional>

class NimbAgentWebHost;

class NimbAgentWebTools
{
public:
    static constexpr qsizetype maxTargetBytes = 1024;
    static constexpr qsizetype maxFillBytes = 64 * 1024;
    static constexpr qsizetype maxAddressBytes = 8 * 1024;
    static constexpr qsizetype maxKeyBytes = 64;

    // Asked before a risky click with the element's label; true lets it happen.
    using ConfirmAction = std::function<QCoro::Task<bool>(QString label)>;

    NimbAgentWebTools(NimbAgentWebHost *host, QString agentId, ConfirmAction confirm = {});

    // "open_page", "snapshot", "click", "fill", "press_key", "scroll", "extract_text".
    static QList<NimbAgentToolDefinition> definitions();

    QCoro::Task<NimbAgentToolResult> execute(NimbAgentToolCall call);

private:
    QCoro::Task<NimbAgentToolResult> runProgram(QString program, bool compactSnapshot);
    QCoro::Task<NimbAgentToolResult> click(QString target, std::optional<QString> label);

    QPointer<NimbAgentWebHost> m_host;
    QString m_agentId;
    ConfirmAction m_confirm;
};
