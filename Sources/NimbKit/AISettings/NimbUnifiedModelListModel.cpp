/*
 * Keeps the full row list and, beside it, an ascending list of indices of the rows that pass the
 * current category and query; views see only the rows in that second list. Replacing the rows
 * resets the model, a filter change becomes runs of removals and insertions, and a config change
 * touches only selection marks. Search texts and marks are cached per row of the full list, so a
 * shown position has to go through the index list before it is used on them. Category, query and
 * config survive a replacement of the rows and apply to the new ones.
 */
#include "NimbUnifiedModelListModel.h"

#include "NimbModelRowRules.h"
#include "NimbModelSelectionRules.h"

NimbUnifiedModelListModel::NimbUnifiedModelListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void NimbUnifiedModelListModel::setRows(QList<NimbUnifiedModelRowItem> rows, NimbLanguage language)
{
    // count() reads m_visible, which is recomputed below, so the old size has to be taken now.
    const int before = count();
    beginResetModel();
    m_rows = std::move(rows);
    m_language = language;
    m_searchTexts.clear();
    m_searchTexts.reserve(size_t(m_rows.size()));
    m_selected.clear();
    m_selected.reserve(size_t(m_rows.size()));
    // Entry i of both caches belongs to row i. matchingIndices() reads the search texts, so it can
    // run only after this loop.
    for (const NimbUnifiedModelRowItem &row : std::as_const(m_rows)) {
        m_searchTexts.push_back(row.loweredSearchTexts());
        m_selected.push_back(NimbModelSelectionRules::isRowSelected(row, m_config));
    }
    m_visible = matchingIndices();
    endResetModel();
    if (before != count())
        emit countChanged();
}

std::vector<qsizetype> NimbUnifiedModelListModel::matchingIndices() const
{
    std::vector<qsizetype> indices;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).passes(m_category)
            && NimbUnifiedModelRowItem::queryFound(m_searchTexts[size_t(i)], m_query))
            indices.push_back(i);
    }
    return indices;
}

void NimbUnifiedModelListModel::setFilter(NimbAIModelFilterCategory category, const QString &query)
{
    // Lowered like the cached texts, because queryFound() compares exactly. A query that differs
    // only in case or outer spaces, such as " Llama " after "llama", returns below without
    // touching the views.
    const QString lowered = query.trimmed().toLower();
    if (category == m_category && lowered == m_query)
        return;
    m_category = category;
    m_query = lowered;
    const std::vector<qsizetype> next = matchingIndices();
    const int before = count();

    // Both lists ascend through the same rows: walk them together, removing the
    // rows that leave and inserting those that join, in runs.
    size_t at = 0; // position in m_visible, which is edited in place
    size_t in = 0; // position in next
    // With m_visible {0,2,3,5} and next {0,3,4}: 0 stays, 2 is removed at position 1, 3 stays, 4
    // is inserted at position 2 before 5, and 5 is then removed at position 3, which leaves
    // {0,3,4}.
    while (at < m_visible.size() || in < next.size()) {
        if (in < next.size() && at < m_visible.size() && m_visible[at] == next[in]) {
            ++at;
            ++in;
            continue;
        }
        if (at < m_visible.size() && (in >= next.size() || m_visible[at] < next[in])) {
            size_t end = at;
            while (end < m_visible.size() && (in >= next.size() || m_visible[end] < next[in]))
                ++end;
            // Positions refer to the list as edited so far, and the last one is inclusive. The
            // erase has to sit between the begin and end calls because rowCount() answers from
            // m_visible. `at` stays put: the next survivor moves down to it.
            beginRemoveRows({}, int(at), int(end) - 1);
            m_visible.erase(m_visible.begin() + qsizetype(at), m_visible.begin() + qsizetype(end));
            endRemoveRows();
            continue;
        }
        size_t end = in;
        while (end < next.size() && (at >= m_visible.size() || next[end] < m_visible[at]))
            ++end;
        // The new rows will occupy `at` up to `at` plus the run length minus one; afterwards `at`
        // steps past them to the entry they pushed down.
        beginInsertRows({}, int(at), int(at + (end - in)) - 1);
        m_visible.insert(m_visible.begin() + qsizetype(at), next.begin() + qsizetype(in), next.begin() + qsizetype(end));
        endInsertRows();
        at += end - in;
        in = end;
    }
    if (before != count())
        emit countChanged();
}

void NimbUnifiedModelListModel::setConfig(const NimbAIConfig &config)
{
    m_config = config;
    // Marks are recomputed for hidden rows too, since setFilter() can show such a row later
    // without working out its mark again.
    const std::vector<bool> before = m_selected;
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_selected[size_t(i)] = NimbModelSelectionRules::isRowSelected(m_rows.at(i), m_config);
    // Only the shown rows whose mark changed.
    for (int shown = 0; shown < count(); ++shown) {
        const size_t at = size_t(m_visible[size_t(shown)]);
        if (before[at] != m_selected[at])
            emit dataChanged(index(shown), index(shown), {IsSelectedRole});
    }
}

QList<NimbUnifiedModelRowItem> NimbUnifiedModelListModel::visibleRows() const
{
    QList<NimbUnifiedModelRowItem> rows;
    rows.reserve(qsizetype(m_visible.size()));
    for (qsizetype i : m_visible)
        rows.append(m_rows.at(i));
    return rows;
}

int NimbUnifiedModelListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is one of the rows, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant NimbUnifiedModelListModel::data(const QModelIndex &index, int role) const
{
    // Turns away indexes that are invalid, out of range, nested or from another model; the vector
    // access below does no range check of its own.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const qsizetype at = m_visible[size_t(index.row())];
    const NimbUnifiedModelRowItem &row = m_rows.at(at);
    switch (role) {
    case RowIdRole:
        return row.id;
    case Qt::DisplayRole:
    case DisplayNameRole:
        return row.displayName;
    case VendorRole:
        return row.vendor;
    case SummaryTextRole:
        return row.summaryText;
    case IsRecommendedRole:
        return row.isManagedAutoRouter;
    case IsReadyRole:
        return row.isInstalledLocally;
    case IsSelectedRole:
        return bool(m_selected[size_t(at)]);
    case PriceLabelRole:
        return NimbModelRowRules::priceChip(row, m_language).text;
    case PriceToneRole:
        return NimbModelRowRules::priceChip(row, m_language).tone;
    case MemoryTextRole:
        // A missing chip is replaced by a default-constructed one, whose text or tone is then
        // returned.
        return NimbModelRowRules::memoryChip(row).value_or(NimbModelRowRules::Chip{}).text;
    case MemoryToneRole:
        return NimbModelRowRules::memoryChip(row).value_or(NimbModelRowRules::Chip{}).tone;
    case CapabilityTextRole:
        return NimbModelRowRules::capabilityChip(row, m_language).value_or(NimbModelRowRules::Chip{}).text;
    case CapabilityToneRole:
        return NimbModelRowRules::capabilityChip(row, m_language).value_or(NimbModelRowRules::Chip{}).tone;
    default:
        return {};
    }
}

QHash<int, QByteArray> NimbUnifiedModelListModel::roleNames() const
{
    // This replaces the base class's names, so delegates reach exactly these roles.
    // Qt::DisplayRole is still answered by data() but has no name here.
    return {{RowIdRole, "rowId"},
            {DisplayNameRole, "displayName"},
            {VendorRole, "vendor"},
            {SummaryTextRole, "summaryText"},
            {IsRecommendedRole, "isRecommended"},
            {IsReadyRole, "isReady"},
            {IsSelectedRole, "isSelected"},
            {PriceLabelRole, "priceLabel"},
            {PriceToneRole, "priceTone"},
            {MemoryTextRole, "memoryText"},
            {MemoryToneRole, "memoryTone"},
            {CapabilityTextRole, "capabilityText"},
            {CapabilityToneRole, "capabilityTone"}};
}
