#pragma once
// A list model over plain records that are Q_GADGETs: one role per property of
// the gadget (its name), plus "modelData" for the whole record. The credits
// store publishes its lists through it. GUI thread.

#include <QAbstractListModel>
#include <QList>
#include <QVariant>

class NimbGadgetListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit NimbGadgetListModel(const QMetaObject &gadget, QObject *parent = nullptr);

    template <typename T>
    void setItems(const QList<T> &items)
    {
        QList<QVariant> values;
        values.reserve(items.size());
        for (const T &item : items)
            values.append(QVariant::fromValue(item));
        replace(std::move(values));
    }
    template <typename T>
    QList<T> items() const
    {
        QList<T> out;
        for (const QVariant &value : m_items)
            out.append(value.value<T>());
        return out;
    }

    int count() const { return int(m_items.size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    void replace(QList<QVariant> values);

    const QMetaObject &m_gadget;
    QList<QVariant> m_items;
};
