/*
 * Maps the four feedback kinds to their fixed texts, one switch per text. The switches have no
 * default label, so a compiler that checks enum switches can point out a new kind without a text;
 * the return after each one gives an empty string for a code outside the enum. Parsing a wire
 * value reuses the same mapping in reverse, so the two directions cannot drift apart.
 */
#include "NimbFeedbackKind.h"

#include "NimbText.h"

QString NimbFeedbackKind::rawValue() const
{
    switch (m_code) {
    case bug:
        return QStringLiteral("bug");
    case feature:
        return QStringLiteral("feature");
    case newApp:
        return QStringLiteral("new_app");
    case general:
        return QStringLiteral("general");
    }
    return {};
}

QString NimbFeedbackKind::symbolName() const
{
    switch (m_code) {
    case bug:
        return QStringLiteral("tools-report-bug");
    case feature:
        return QStringLiteral("starred");
    case newApp:
        return QStringLiteral("help-hint");
    case general:
        return QStringLiteral("mail-message");
    }
    return {};
}

QString NimbFeedbackKind::title(NimbLanguage language) const
{
    switch (m_code) {
    case bug:
        return nimbText(QStringLiteral("Bug Report"), QStringLiteral("Hata Bildirimi"), language);
    case feature:
        return nimbText(QStringLiteral("Feature & Improvement"), QStringLiteral("Özellik & İyileştirme"), language);
    case newApp:
        return nimbText(QStringLiteral("New App Idea"), QStringLiteral("Yeni Program Fikri"), language);
    case general:
        return nimbText(QStringLiteral("General Feedback"), QStringLiteral("Genel Görüş"), language);
    }
    return {};
}

std::optional<NimbFeedbackKind> NimbFeedbackKind::fromRawValue(const QString &value)
{
    // The comparison is exact and case-sensitive: "new_app" matches, "New_App" gives none.
    for (const NimbFeedbackKind kind : allCases()) {
        if (kind.rawValue() == value)
            return kind;
    }
    return std::nullopt;
}

const QList<NimbFeedbackKind> &NimbFeedbackKind::allCases()
{
    // Built once, on first use. A kind missing here could not be parsed by fromRawValue.
    static const QList<NimbFeedbackKind> cases { bug, feature, newApp, general };
    return cases;
}
