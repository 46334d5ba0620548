#pragma once
// The AI settings card's model browser list: every row the card built, of which
// those passing the chosen chip and search text are shown, each with its
// display texts and colours (NimbModelRowRules) and whether it is the
// configured model. Texts are worked out when a delegate asks for them, so a
// large catalog costs only what is on screen.
//
// setRows replaces the list (a reset); setFilter removes and inserts only the
// rows that leave or join; setConfig sends dataChanged for rows whose
// selection changed.
//
// Threading: GUI thread. Ownership: the card's state object.

#include "NimbAIConfig.h"
#include "NimbAIModelFilterCategory.h"
#include "NimbUnifiedModelRowItem.h"

#include <QAbstractListModel>
#include <QList>

#include <vector>

class NimbUnifiedModelListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        RowIdRole = Qt::UserRole + 1,
        DisplayNameRole,
        VendorRole,
        SummaryTextRole,
        IsRecommendedRole, // the managed auto router
        IsReadyRole,       // installed locally
        IsSelectedRole,
        PriceLabelRole,
        PriceToneRole,
        MemoryTextRole, // empty when no chip
        MemoryToneRole,
        CapabilityTextRole, // empty when no chip
        CapabilityToneRole,
    };
    Q_ENUM(Role)

    explicit NimbUnifiedModelListModel(QObject *parent = nullptr);

    // All rows in their order, with the language of the display texts.
    void setRows(QList<NimbUnifiedModelRowItem> rows, NimbLanguage language);
    void setFilter(NimbAIModelFilterCategory category, const QString &query);
    void setConfig(const NimbAIConfig &config);

    const QList<NimbUnifiedModelRowItem> &allRows() const { return m_rows; }
    // The rows shown, in order.
    QList<NimbUnifiedModelRowItem> visibleRows() const;
    int count() const { return int(m_visible.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    std::vector<qsizetype> matchingIndices() const;

    QList<NimbUnifiedModelRowItem> m_rows;
    std::vector<QStringList> m_searchTexts; // per row of m_rows
    std::vector<bool> m_selected;           // per row of m_rows
    std::vector<qsizetype> m_visible;       // indices into m_rows, ascending
    NimbLanguage m_language;
    NimbAIModelFilterCategory m_category = NimbAIModelFilterCategory::all;
    QString m_query; // trimmed, lower-cased
    NimbAIConfig m_config;
};
