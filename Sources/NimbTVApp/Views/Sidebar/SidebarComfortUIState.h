#pragma once
// SidebarComfortUIState: what the sidebar's settings tab shows of the view
// model's comfort settings in the form QML binds to (the boost percentage,
// the sleep pills, the subtitle pickers' options and choices) and the writes
// its controls make. A control bound to one settings field changes only that
// field and then applies it: the audio fields reach the players (which also
// saves), the window opacity goes through the window, every other field is
// saved after the usual debounce. Switches whose state belongs to an operation
// (radio mode, subtitles) call that operation instead. Made by the settings
// tab; nothing here is saved by itself.
//
// Threading: GUI thread.

#include "NimbLanguage.h"
#include "ViewModelLink.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class NimbTVViewModel;

class SidebarComfortUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model (a stand-in in a test) counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    // "150%".
    Q_PROPERTY(QString boostText READ boostText NOTIFY changed)
    // label, preset (the view model's raw value), isSelected.
    Q_PROPERTY(QVariantList sleepPills READ sleepPills NOTIFY changed)
    // "Off" / "Kapalı" first, then each track's name.
    Q_PROPERTY(QStringList subtitleOptions READ subtitleOptions NOTIFY changed)
    Q_PROPERTY(int primarySubtitleIndex READ primarySubtitleIndex NOTIFY changed)
    Q_PROPERTY(int secondarySubtitleIndex READ secondarySubtitleIndex NOTIFY changed)
    Q_PROPERTY(bool showsPrimaryPicker READ showsPrimaryPicker NOTIFY changed)
    Q_PROPERTY(bool showsSecondaryPicker READ showsSecondaryPicker NOTIFY changed)

public:
    explicit SidebarComfortUIState(QObject *parent = nullptr);

    NimbTVViewModel *viewModel() const { return m_link.get(); }
    void setViewModel(NimbTVViewModel *viewModel);
    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);

    QString boostText() const;
    QVariantList sleepPills() const;
    QStringList subtitleOptions() const;
    int primarySubtitleIndex() const;
    int secondarySubtitleIndex() const;
    bool showsPrimaryPicker() const;
    bool showsSecondaryPicker() const;

    // Writes one settings field by its key in the library file ("volumeBoost",
    // "warmTint", ...) and applies it; unknown keys and values of the wrong
    // kind change nothing (false).
    Q_INVOKABLE bool setSetting(const QString &key, const QVariant &value);
    // Pressing a pill always sets the timer, also when it is the current one.
    Q_INVOKABLE void setSleepTimer(int preset);
    // Option 0 is "Off" (no track); option n is the n-th track.
    Q_INVOKABLE void choosePrimarySubtitle(int option);
    Q_INVOKABLE void chooseSecondarySubtitle(int option);

    // Rules, for the tests.
    // The boost times 100, truncated, then "%": 1.55 gives "155%".
    static QString boostPercentText(double boost);
    // The picker option of a selection: 0 ("Off") for none or an id no track has.
    static int optionForTrack(const std::optional<QString> &trackID, const QStringList &trackIDs);
    // The selection of a picker option: none for "Off" and anything out of range.
    static std::optional<QString> trackForOption(int option, const QStringList &trackIDs);
    // The five pills: Off, 15m, 30m, 60m, End.
    static QVariantList sleepPillsFor(int selectedPreset, NimbLanguage language);

signals:
    void viewModelChanged();
    void changed();

private:
    QStringList trackIDs() const;
    NimbLanguage language() const;

    ViewModelLink m_link;
};
