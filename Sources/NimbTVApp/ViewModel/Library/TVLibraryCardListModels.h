#pragma once
// The saved mosaic walls and the daily schedule rules as the sidebar's cards
// list them: one row per record in the stored order, with the texts the rows
// show computed here.
//
// The view model calls setPresets() / setRules() whenever the records (or, for
// the rules, the profiles and the language) change; an unchanged line-up (same
// ids in the same order) updates the rows in place (dataChanged), any other
// change resets the model.
//
// Threading: GUI thread. Ownership: owned by the view model.

#include "TVProfile.h"
#include "TVScheduleRules.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QUuid>

class TVMosaicPresetListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Roles {
        PresetIDRole = Qt::UserRole + 1,
        NameRole,
        LayoutBadgeRole, // "1×1", "2×1", "2×2"
        ChannelCountTextRole, // "4 ch"
        AccentColorRole, // the preset's "#RRGGBB", cyan when it is not a colour
    };
    Q_ENUM(Roles)

    struct Row
    {
        QUuid id;
        QString name;
        QString layoutBadge;
        QString channelCountText;
        QColor accentColor;
        friend bool operator==(const Row &, const Row &) = default;
    };

    explicit TVMosaicPresetListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<Row> &rows() const { return m_rows; }
    void setPresets(const QList<MultiviewMosaicPreset> &presets);

    // The number of channels and "ch", the same in both languages ("3 ch").
    static QString channelCountText(qsizetype count);
    static QColor accentColor(const QString &accentHex);

signals:
    void countChanged();

private:
    QList<Row> m_rows;
};

class TVScheduleRuleListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Roles {
        RuleIDRole = Qt::UserRole + 1,
        TimeTextRole, // "07:05"
        ProfileNameRole,
        EnableRadioModeRole,
        IsEnabledRole,
    };
    Q_ENUM(Roles)

    struct Row
    {
        QUuid id;
        QString timeText;
        QString profileName;
        bool enableRadioMode = false;
        bool isEnabled = true;
        friend bool operator==(const Row &, const Row &) = default;
    };

    explicit TVScheduleRuleListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<Row> &rows() const { return m_rows; }
    void setRules(const QList<TVScheduleRule> &rules, const QList<TVProfile> &profiles);

    // The name of the first profile with this id; "Profile" (both languages) when none has it.
    static QString profileName(const QUuid &profileID, const QList<TVProfile> &profiles);

signals:
    void countChanged();

private:
    QList<Row> m_rows;
};
