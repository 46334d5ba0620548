/*
 * Holds the last projected labels and hands them to C++ readers as a typed list and to QML as
 * maps. Both QML properties share one change signal.
 */
#include "GlobeLabelState.h"

#include <QVariantMap>

GlobeLabelState::GlobeLabelState(QObject *parent)
    : QObject(parent)
{ }

void GlobeLabelState::setProjectedLabels(const QList<GlobeProjectedCountryLabel> &labels)
{
    if (labels == m_labels)
        return;
    // Stored before the signal, so that directly connected readers already see the new list.
    m_labels = labels;
    emit projectedLabelsChanged();
}

QVariantList GlobeLabelState::labelsForQml() const
{
    // Built anew on every read, so QML gets a snapshot; the keys are the names its bindings must
    // use.
    QVariantList list;
    list.reserve(m_labels.size());
    for (const GlobeProjectedCountryLabel &l : m_labels) {
        list.append(QVariantMap { { QStringLiteral("code"), l.code }, { QStringLiteral("name"), l.name },
            { QStringLiteral("flag"), l.flag }, { QStringLiteral("channelCount"), l.channelCount },
            { QStringLiteral("x"), l.x }, { QStringLiteral("y"), l.y }, { QStringLiteral("opacity"), l.opacity },
            { QStringLiteral("isSelected"), l.isSelected }, { QStringLiteral("isHovered"), l.isHovered },
            { QStringLiteral("isMajor"), l.isMajor } });
    }
    return list;
}
