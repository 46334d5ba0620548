#pragma once
// Programs that let an agent see and operate a web page: each is one JavaScript
// expression that returns a JSON text, for the host to evaluate in the page's
// isolated world. The page-side state (the reference map "@eN" -> element and
// the previous snapshot) lives in two globals of that world. Arguments enter
// the programs only as JSON string literals or clamped integers.
//
// Also: the compact text of a snapshot for the model, and whether an action is
// risky enough to need the owner's yes. Stateless; any thread.

#include <QString>
#include <QStringList>

#include <optional>

namespace NimbWebPageAgentBridge {

// The 27 lower-case words and phrases of send, pay, buy, delete, block, report
// and transfer buttons, English and Turkish.
const QStringList &riskyButtonPatterns();

// maxNodes 10..200, maxTextChars 400..16000; mode "all", "forms", "buttons" or
// "links" (anything else counts as all); with diff, a snapshot of the same
// address as the previous one answers only what changed.
QString snapshotScript(int maxNodes, int maxTextChars, const QString &mode, bool diff);
// The newest maxChars (500..20000) of the main area's text.
QString extractTextScript(int maxChars);
QString inspectTargetScript(const QString &target);
QString clickScript(const QString &target, const std::optional<QString> &label = std::nullopt);
// A target that is given but not found fails; only an empty target falls back to
// the page's message composer.
QString fillScript(const QString &target, const QString &value, const std::optional<QString> &label = std::nullopt);
QString pressKeyScript(const QString &key);
// "top", "bottom", "up", else down, by amount 80..3000 pixels.
QString scrollScript(const QString &direction, int amount);

// The snapshot program's JSON as the model reads it; input that is no JSON
// object comes back unchanged.
QString formatCompactSnapshot(const QString &json);

bool isRiskyAction(const QString &target, const std::optional<QString> &label,
                   const std::optional<QString> &resolvedElementText);

// The text as a JSON string literal, quotes included ("\"\"" when it cannot be
// written).
QString jsonStringLiteral(const QString &text);

} // namespace NimbWebPageAgentBridge
