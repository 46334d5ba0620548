#pragma once
// The base of the AI and credits views' state objects: which language their
// texts use and a revision that rises on every application-language change, so
// the views redraw in the new language.
//
// The language is the override when one is set, else the application's current
// language, read afresh on every call. A language change raises the revision on
// the next turn of the event loop (never inside the announcement); a state
// object destroyed before then is skipped.
//
// Threading: GUI thread. Ownership: the view that shows it (or its parent).

#include "NimbLanguage.h"

#include <QObject>
#include <QString>

#include <optional>

class NimbLanguageAwareUIState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 languageRevision READ languageRevision NOTIFY languageRevisionChanged)
    // A language code ("en", "tr", ...); empty (or unknown) means none.
    Q_PROPERTY(QString languageOverride READ languageOverrideCode WRITE setLanguageOverrideCode NOTIFY
                   languageOverrideChanged)
    // The code of language(); notifies on every revision and override change.
    Q_PROPERTY(QString language READ languageCode NOTIFY languageChanged)
public:
    explicit NimbLanguageAwareUIState(QObject *parent = nullptr);

    qint64 languageRevision() const { return m_languageRevision; }
    std::optional<NimbLanguage> languageOverride() const { return m_languageOverride; }
    void setLanguageOverride(std::optional<NimbLanguage> language);
    QString languageOverrideCode() const;
    void setLanguageOverrideCode(const QString &code);

    // The override, else NimbLanguage::current().
    NimbLanguage language() const;
    QString languageCode() const { return language().rawValue(); }
    // nimbText in language().
    Q_INVOKABLE QString t(const QString &en, const QString &tr) const;

signals:
    void languageRevisionChanged();
    void languageOverrideChanged();
    void languageChanged();

private:
    qint64 m_languageRevision = 0;
    std::optional<NimbLanguage> m_languageOverride;
};
