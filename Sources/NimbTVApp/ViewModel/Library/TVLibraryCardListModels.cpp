/*
 * Turns mosaic presets and schedule rules into ready-made rows for two flat Qt list models. A
 * setter builds the complete new row list and hands it to replaceRows, which compares it with the
 * stored one and announces nothing, a data change or a reset. Texts, colours and profile names are
 * worked out at that point, so data() only reads stored values and a renamed profile shows up with
 * the next setRules call.
 */
#include "TVLibraryCardListModels.h"

#include "TVComfortSettings.h"

namespace {

// Same ids in the same order: the rows change in place; else the model resets.
template <typename Model, typename Row>
void replaceRows(Model *model, QList<Row> &current, QList<Row> next, auto beginReset, auto endReset,
                 auto countChanged)
{
    // Two empty lists end here, so the in-place branch below has at least one row and its last
    // index is valid.
    if (next == current)
        return;
    bool sameLineUp = next.size() == current.size();
    for (qsizetype i = 0; sameLineUp && i < next.size(); ++i)
        sameLineUp = next.at(i).id == current.at(i).id;
    if (sameLineUp) {
        current = std::move(next);
        // No roles are named, which tells views that all of them may have changed.
        emit model->dataChanged(model->index(0), model->index(int(current.size()) - 1));
        return;
    }
    // Qt requires the rows to change between these two calls. Ids A, B becoming B, A take this
    // path as well, since the order differs although the size does not.
    beginReset();
    current = std::move(next);
    endReset();
    countChanged();
}

} // namespace

TVMosaicPresetListModel::TVMosaicPresetListModel(QObject *parent) : QAbstractListModel(parent) {}

int TVMosaicPresetListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so a valid parent gets 0 rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString TVMosaicPresetListModel::channelCountText(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" ch");
}

QColor TVMosaicPresetListModel::accentColor(const QString &accentHex)
{
    const QString hex = accentHex.trimmed();
    // The hash sign is optional in the input: "38E8FF" becomes "#38E8FF", which is red 56, green
    // 232, blue 255. Empty text becomes a lone "#", which is not a valid colour, and so ends in
    // the fallback below.
    const QColor color(hex.startsWith(u'#') ? hex : u'#' + hex);
    return color.isValid() ? color : QColor(56, 232, 255);
}

QVariant TVMosaicPresetListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case PresetIDRole:
        return row.id;
    // Shares the name with the display role, so a plain Qt view shows it without knowing the
    // custom roles.
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case LayoutBadgeRole:
        return row.layoutBadge;
    case ChannelCountTextRole:
        return row.channelCountText;
    case AccentColorRole:
        return row.accentColor;
    }
    return {};
}

QHash<int, QByteArray> TVMosaicPresetListModel::roleNames() const
{
    return {{PresetIDRole, "presetID"},
            {NameRole, "name"},
            {LayoutBadgeRole, "layoutBadge"},
            {ChannelCountTextRole, "channelCountText"},
            {AccentColorRole, "accentColor"}};
}

void TVMosaicPresetListModel::setPresets(const QList<MultiviewMosaicPreset> &presets)
{
    QList<Row> rows;
    rows.reserve(presets.size());
    for (const MultiviewMosaicPreset &preset : presets)
        rows.append({preset.id, preset.name, layoutLabel(preset.layout),
                     channelCountText(preset.channelIDs.size()), accentColor(preset.accentHex)});
    // The reset functions are protected members of the Qt base class, so the free template can
    // only reach them through lambdas made here.
    replaceRows(
        this, m_rows, std::move(rows), [this] { beginResetModel(); }, [this] { endResetModel(); },
        [this] { emit countChanged(); });
}

TVScheduleRuleListModel::TVScheduleRuleListModel(QObject *parent) : QAbstractListModel(parent) {}

int TVScheduleRuleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString TVScheduleRuleListModel::profileName(const QUuid &profileID, const QList<TVProfile> &profiles)
{
    for (const TVProfile &profile : profiles)
        if (profile.id == profileID)
            return profile.name;
    // Reached when no profile has the rule's target id; the row then still has a text to show.
    return QStringLiteral("Profile");
}

QVariant TVScheduleRuleListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case RuleIDRole:
        return row.id;
    case Qt::DisplayRole:
    case TimeTextRole:
        return row.timeText;
    case ProfileNameRole:
        return row.profileName;
    case EnableRadioModeRole:
        return row.enableRadioMode;
    case IsEnabledRole:
        return row.isEnabled;
    }
    return {};
}

QHash<int, QByteArray> TVScheduleRuleListModel::roleNames() const
{
    return {{RuleIDRole, "ruleID"},
            {TimeTextRole, "timeText"},
            {ProfileNameRole, "profileName"},
            {EnableRadioModeRole, "enableRadioMode"},
            {IsEnabledRole, "isEnabled"}};
}

void TVScheduleRuleListModel::setRules(const QList<TVScheduleRule> &rules, const QList<TVProfile> &profiles)
{
    QList<Row> rows;
    rows.reserve(rules.size());
    // The profile's name is copied into the row, so renaming a profile makes the row differ while
    // its id stays the same, and it is updated in place without a reset.
    for (const TVScheduleRule &rule : rules)
        rows.append({rule.id, rule.formattedTime(), profileName(rule.targetProfileID, profiles), rule.enableRadioMode,
                     rule.isEnabled});
    replaceRows(
        this, m_rows, std::move(rows), [this] { beginResetModel(); }, [this] { endResetModel(); },
        [this] { emit countChanged(); });
}
