#pragma once
// TimeshiftCardUIState: what the live rewind card reads of the view model and
// its timeshift service, in the form it shows: the switch and buffer length,
// the stepper's value and limits, the preset chips, the status strip, the
// save-buffer title and the quick clip buttons. The card holds nothing; its
// actions are view-model operations (saveClip passes a length the view model
// cannot take from QML as an optional).
//
// Threading: GUI thread (created by the card or a test).

#include "NimbLanguage.h"
#include "NimbRecordListModel.h"
#include "ViewModelLink.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class NimbTVViewModel;

class TimeshiftCardUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY changed)
    Q_PROPERTY(int bufferMinutes READ bufferMinutes NOTIFY changed)
    Q_PROPERTY(QString stepperText READ stepperText NOTIFY changed) // "5 min"
    Q_PROPERTY(bool canDecrease READ canDecrease NOTIFY changed)
    Q_PROPERTY(bool canIncrease READ canIncrease NOTIFY changed)
    // minutes, title ("10 m"), isSelected
    Q_PROPERTY(QAbstractListModel *presetChips READ presetChips CONSTANT)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool showsClearButton READ showsClearButton NOTIFY changed)
    Q_PROPERTY(QString saveBufferTitle READ saveBufferTitle NOTIFY changed)
    // seconds, title ("Last 30s")
    Q_PROPERTY(QAbstractListModel *quickClips READ quickClips CONSTANT)

public:
    explicit TimeshiftCardUIState(QObject *parent = nullptr);

    NimbTVViewModel *viewModel() const { return m_link.get(); }
    void setViewModel(NimbTVViewModel *viewModel);
    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);

    bool isEnabled() const;
    int bufferMinutes() const;
    QString stepperText() const;
    bool canDecrease() const { return canDecrease(bufferMinutes()); }
    bool canIncrease() const { return canIncrease(bufferMinutes()); }
    QAbstractListModel *presetChips() const { return m_presetChips; }
    QString statusText() const;
    bool showsClearButton() const;
    QString saveBufferTitle() const;
    QAbstractListModel *quickClips() const { return m_quickClips; }

    // The whole buffer for 0 (or less), else the last `seconds`.
    Q_INVOKABLE void saveClip(int seconds);
    // The fill bar's width: the share of `available`, never below a 4-wide sliver.
    Q_INVOKABLE static double fillBarWidth(double available, double fillProgress);

    // Rules, for the tests.
    static const QList<int> &presetMinutes();
    static bool canDecrease(int minutes) { return minutes >= 2; }
    static bool canIncrease(int minutes) { return minutes <= 29; }
    static QString stepperText(int minutes, NimbLanguage language);
    static QString presetTitle(int minutes, NimbLanguage language);
    // While buffering "02:14 / 05:00 · 38.2 MB", else the fixed empty-cache line.
    static QString statusText(bool isBuffering, const QString &buffered, const QString &maximum,
                              const QString &diskUsage, NimbLanguage language);
    static QString saveBufferTitle(int minutes, NimbLanguage language);
    static QString quickClipTitle(int seconds, NimbLanguage language);
    static const QList<int> &quickClipSeconds();

signals:
    void viewModelChanged();
    void changed();

private:
    void refresh();
    NimbLanguage language() const;

    ViewModelLink m_link;
    NimbRecordListModel *m_presetChips;
    NimbRecordListModel *m_quickClips;
};
