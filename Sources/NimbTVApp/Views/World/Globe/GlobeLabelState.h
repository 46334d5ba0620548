#pragma once
// The country labels the globe last projected, shared by the globe (which
// writes them) and the label overlay and atlas (which read them). A write
// that equals the current list, field by field, announces nothing, so a still
// globe causes no redraws. GUI thread only.

#include "WorldGlobeGeometry.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <qqmlintegration.h>

class GlobeLabelState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList labels READ labelsForQml NOTIFY projectedLabelsChanged)
    Q_PROPERTY(int count READ count NOTIFY projectedLabelsChanged)

public:
    explicit GlobeLabelState(QObject *parent = nullptr);

    const QList<GlobeProjectedCountryLabel> &projectedLabels() const { return m_labels; }
    void setProjectedLabels(const QList<GlobeProjectedCountryLabel> &labels);

    int count() const { return int(m_labels.size()); }
    // One map per label: code, name, flag, channelCount, x, y, opacity, isSelected, isHovered, isMajor.
    QVariantList labelsForQml() const;

signals:
    void projectedLabelsChanged();

private:
    QList<GlobeProjectedCountryLabel> m_labels;
};
