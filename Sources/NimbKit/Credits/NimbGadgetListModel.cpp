/*
 * Serves a list of gadget records held as QVariants, mapping each meta-object property to a role;
 * replace() swaps the whole list inside a model reset.
 */
#include "NimbGadgetListModel.h"

#include <QMetaProperty>

namespace {
constexpr int kModelDataRole = Qt::UserRole;
}

NimbGadgetListModel::NimbGadgetListModel(const QMetaObject &gadget, QObject *parent)
    : QAbstractListModel(parent)
    , m_gadget(gadget)
{
}

int NimbGadgetListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant NimbGadgetListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_items.size())
        return {};
    const QVariant &item = m_items.at(index.row());
    if (role == kModelDataRole || role == Qt::DisplayRole)
        return item;
    // Inverse of the numbering in roleNames(): kModelDataRole + 3 reads property 2. Other roles
    // below kModelDataRole give a negative index and an empty result.
    const int property = role - kModelDataRole - 1;
    if (property < 0 || property >= m_gadget.propertyCount())
        return {};
    return m_gadget.property(property).readOnGadget(item.constData());
}

QHash<int, QByteArray> NimbGadgetListModel::roleNames() const
{
    QHash<int, QByteArray> roles{{kModelDataRole, "modelData"}};
    for (int i = 0; i < m_gadget.propertyCount(); ++i)
        roles.insert(kModelDataRole + 1 + i, m_gadget.property(i).name());
    return roles;
}

void NimbGadgetListModel::replace(QList<QVariant> values)
{
    const bool countChanges = values.size() != m_items.size();
    beginResetModel();
    m_items = std::move(values);
    endResetModel();
    // Emitted after the reset, so handlers already read the new count; swapping 3 records for 3
    // others emits nothing here.
    if (countChanges)
        emit countChanged();
}
