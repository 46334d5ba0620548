#pragma once
// NimbLanguagePickerModel: the language picker's entries and choosing rules,
// shared by the pop-up picker and the compact menu button. Entries, top to
// bottom: "System Language (<native name of the desktop's language>)", a
// divider, then the 37 languages sorted by English name, each shown by its
// display name. Choosing the system entry stores "system" and hands the
// resolved desktop language to `selected` while explicit saves are
// suppressed; choosing a language stores it, stops following the system and
// then hands it on.
//
// Threading: GUI thread.

#include "NimbLanguage.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

class NimbLanguagePickerModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    // The language shown as chosen and of the picker's own texts.
    Q_PROPERTY(QString language READ languageCode WRITE setLanguageCode NOTIFY languageChanged)
    Q_PROPERTY(bool isFollowingSystem READ isFollowingSystem NOTIFY isFollowingSystemChanged)
    // The row of the current choice (0 while following the system).
    Q_PROPERTY(int chosenRow READ chosenRow NOTIFY chosenRowChanged)
    // The text of the current choice.
    Q_PROPERTY(QString chosenTitle READ chosenTitle NOTIFY chosenRowChanged)
    // The menu button's code ("EN", "PT", "PT-PT", "ZH", "ZH-TW" ...).
    Q_PROPERTY(QString shortCode READ shortCode NOTIFY languageChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY languageChanged)

public:
    enum Role { TitleRole = Qt::UserRole + 1, CodeRole, IsDividerRole, IsSystemRole, IsCheckedRole };

    explicit NimbLanguagePickerModel(QObject *parent = nullptr);

    QString languageCode() const { return m_language.rawValue(); }
    void setLanguageCode(const QString &code);
    bool isFollowingSystem() const { return m_isFollowingSystem; }
    int chosenRow() const;
    QString chosenTitle() const { return data(index(chosenRow()), TitleRole).toString(); }
    QString shortCode() const { return m_language.shortCode(); }
    // "Language" / "Dil".
    QString titleText() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Re-reads whether the stored preference is "system" (any letter case).
    Q_INVOKABLE void syncFromDefaults();
    // Applies the choosing rules to a row; the divider and rows out of range do nothing.
    Q_INVOKABLE void choose(int row);
    // The row the keyboard's highlight moves to from `row` by `delta` (-1 up,
    // +1 down): over the divider, and no further than the first and last rows.
    Q_INVOKABLE int steppedRow(int row, int delta) const;

signals:
    void languageChanged();
    void isFollowingSystemChanged();
    void chosenRowChanged();
    // The language the owner should show now (a language code).
    void selected(const QString &language);

private:
    void setFollowingSystem(bool value);
    void refreshRows();

    NimbLanguage m_language;
    bool m_isFollowingSystem = false;
    QList<NimbLanguage> m_sorted;
};
