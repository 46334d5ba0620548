#pragma once
// The kind of a feedback note: its wire value, symbol and bilingual title.

#include "NimbLanguage.h"

#include <QList>
#include <QString>

#include <optional>

class NimbFeedbackKind
{
public:
    enum Code : quint8 { bug, feature, newApp, general };

    constexpr NimbFeedbackKind(Code code = feature)
        : m_code(code)
    { }
    constexpr Code code() const { return m_code; }
    friend constexpr bool operator==(NimbFeedbackKind a, NimbFeedbackKind b) { return a.m_code == b.m_code; }

    // The wire value ("bug", "feature", "new_app", "general"); also the id.
    QString rawValue() const;
    QString id() const { return rawValue(); }
    // The freedesktop icon name standing in for the kind's symbol.
    QString symbolName() const;
    QString title(NimbLanguage language) const;

    // Exactly the four wire values.
    static std::optional<NimbFeedbackKind> fromRawValue(const QString &value);
    static const QList<NimbFeedbackKind> &allCases();

private:
    Code m_code;
};
