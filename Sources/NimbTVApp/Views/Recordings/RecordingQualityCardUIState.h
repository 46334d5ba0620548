#pragma once
// RecordingQualityCardUIState: the recording quality card and its quality row as
// they show the stored settings: one entry per quality (title, short caption,
// estimate, whether it is the stored one), the estimate line of the stored
// quality, the container badge and one entry per container. The card and the
// row (also embedded by the recordings tab) each make one; both follow the
// view model's settings, so a change in one shows in the other at once.
//
// Threading: GUI thread (created by the views or a test).

#include "NimbLanguage.h"
#include "NimbRecordListModel.h"
#include "TVComfortSettings.h"
#include "ViewModelLink.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class NimbTVViewModel;

class RecordingQualityCardUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    // raw, title, caption, estimate, isSelected; low, normal, high
    Q_PROPERTY(QAbstractListModel *qualities READ qualities CONSTANT)
    Q_PROPERTY(QString selectedEstimate READ selectedEstimate NOTIFY changed)
    // "MP4", "MKV" or "TS" in every language.
    Q_PROPERTY(QString formatBadge READ formatBadge NOTIFY changed)
    // raw, title, tooltip, isSelected; mp4, mkv, ts
    Q_PROPERTY(QAbstractListModel *formats READ formats CONSTANT)

public:
    explicit RecordingQualityCardUIState(QObject *parent = nullptr);

    NimbTVViewModel *viewModel() const { return m_link.get(); }
    void setViewModel(NimbTVViewModel *viewModel);
    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);

    QAbstractListModel *qualities() const { return m_qualities; }
    QString selectedEstimate() const;
    QString formatBadge() const;
    QAbstractListModel *formats() const { return m_formats; }

    // An unknown raw value does nothing.
    Q_INVOKABLE void chooseQuality(const QString &raw);
    Q_INVOKABLE void chooseFormat(const QString &raw);

    // The quality button's short caption; it names no size for the lossless copy.
    static QString shortEstimate(TVRecordingQuality quality, NimbLanguage language);

signals:
    void viewModelChanged();
    void changed();

private:
    void refresh();

    ViewModelLink m_link;
    NimbRecordListModel *m_qualities;
    NimbRecordListModel *m_formats;
};
