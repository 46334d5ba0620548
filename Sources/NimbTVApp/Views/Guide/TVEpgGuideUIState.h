#pragma once
// TVEpgGuideUIState: what the broadcast guide overlay shows and does, over the
// view model: its rows (TVEpgGuideRowsModel), the header and column texts,
// the category and mosaic preset chips, the multiview button, and one call
// per control. Made with the overlay and dropped with it, so it holds nothing
// between showings; the group filter and the search live in the view model.
//
// The XMLTV now cell's progress is measured at planning time, so a timer
// plans the rows again every progressTickInterval (30 s): the bar moves and a
// programme that ended gives way to the next.
//
// Threading: GUI thread (created by the overlay view or a test).

#include "NimbLanguage.h"
#include "NimbRecordListModel.h"
#include "TVComfortSettings.h"
#include "TVEpgGuideRowsModel.h"
#include "ViewModelLink.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class NimbTVViewModel;
struct MultiviewMosaicPreset;

class TVEpgGuideUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model (a stand-in in a test) counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    Q_PROPERTY(QAbstractListModel *rows READ rows CONSTANT)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY rowCountChanged)
    // title, group (empty for "All"), isSelected.
    Q_PROPERTY(QAbstractListModel *groupChips READ groupChips CONSTANT)
    // presetID, label, accent.
    Q_PROPERTY(QAbstractListModel *presetChips READ presetChips CONSTANT)
    Q_PROPERTY(bool showsChips READ showsChips NOTIFY textsChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY textsChanged)
    Q_PROPERTY(QStringList columnHeadings READ columnHeadings NOTIFY textsChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY textsChanged)
    Q_PROPERTY(bool showsMultiviewButton READ showsMultiviewButton NOTIFY textsChanged)
    Q_PROPERTY(QString multiviewButtonText READ multiviewButtonText NOTIFY textsChanged)
    // The channel cell's menu: "Watch Now", then the three record entries.
    Q_PROPERTY(QStringList menuTexts READ menuTexts NOTIFY textsChanged)
    Q_PROPERTY(int progressTickInterval READ progressTickInterval WRITE setProgressTickInterval NOTIFY
                   progressTickIntervalChanged)

public:
    static constexpr int defaultProgressTickInterval = 30'000;

    explicit TVEpgGuideUIState(QObject *parent = nullptr);

    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);
    void setViewModel(NimbTVViewModel *viewModel);

    TVEpgGuideRowsModel *rowsModel() const { return m_rows; }
    QAbstractListModel *rows() const { return m_rows; }
    int rowCount() const { return m_rows->count(); }
    QAbstractListModel *groupChips() const { return m_groupChips; }
    QAbstractListModel *presetChips() const { return m_presetChips; }
    NimbRecordListModel *groupChipRecords() const { return m_groupChips; }
    NimbRecordListModel *presetChipRecords() const { return m_presetChips; }
    bool showsChips() const { return m_groupChips->count() > 0 || m_presetChips->count() > 0; }
    QString title() const;
    QString subtitle() const;
    QStringList columnHeadings() const { return columnHeadings(language()); }
    QString emptyText() const;
    bool showsMultiviewButton() const;
    QString multiviewButtonText() const;
    QStringList menuTexts() const;
    int progressTickInterval() const { return m_tick.interval(); }
    void setProgressTickInterval(int milliseconds);

    // The close button.
    Q_INVOKABLE void close();
    // The multiview button: closes, then switches to the layout after the current one.
    Q_INVOKABLE void switchMultiview();
    // A group chip; an empty group is "All".
    Q_INVOKABLE void chooseGroup(const QString &group);
    // A preset chip: closes, then launches the preset (which asks for the PIN
    // before leaving a locked profile).
    Q_INVOKABLE void launchPreset(const QString &presetID);
    // The channel cell and "Watch Now": the row's channel as it is.
    Q_INVOKABLE void tuneRow(int row);
    // A programme cell (0 now, 1 next, 2 later): its programme from the
    // beginning, or the channel as it is when the cell names none.
    Q_INVOKABLE void tuneCell(int row, int cell);
    // The record entries: 0 records until stopped.
    Q_INVOKABLE void recordRow(int row, int durationMinutes);

    // The texts, as rules of their inputs.
    static QString subtitle(const QString &profileName, int channelCount, NimbLanguage language);
    static QStringList columnHeadings(NimbLanguage language);
    // "Multiview 2×1" in single view, "Multiview 2×2" in dual, "Multiview 1×1" in quad.
    static QString multiviewButtonText(MultiviewLayout current);
    // "Sports (2×2)".
    static QString presetChipText(const MultiviewMosaicPreset &preset);

signals:
    void viewModelChanged();
    void rowCountChanged();
    void textsChanged();
    void progressTickIntervalChanged();

private:
    NimbLanguage language() const;
    void refreshChips();

    ViewModelLink m_link;
    TVEpgGuideRowsModel *m_rows;
    NimbRecordListModel *m_groupChips;
    NimbRecordListModel *m_presetChips;
    QTimer m_tick;
};
