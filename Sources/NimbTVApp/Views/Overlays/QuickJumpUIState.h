#pragma once
// QuickJumpUIState: the quick-jump palette's query and selection, the results
// of the search for that query (at most 22 rows, best first) and every text
// the palette shows. The library and catalog are folded into a search index
// once per change and searched on every keystroke. The chosen row is handed to
// the view model's executeQuickJump; the create row adds the trimmed query as
// a new channel. Made with the palette and dropped with it, so each opening
// starts empty on the first row.
//
// Threading: GUI thread (created by the palette view or a test).

#include "NimbLanguage.h"
#include "NimbRecordListModel.h"
#include "QuickJumpSearchEngine.h"
#include "ViewModelLink.h"

#include <QObject>
#include <memory>
#include <QtQml/qqmlregistration.h>

class NimbTVViewModel;

class QuickJumpUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model (a stand-in in a test) counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectionChanged)
    // The stored index clamped to the rows (0 without rows): the highlighted row.
    Q_PROPERTY(int effectiveSelection READ effectiveSelection NOTIFY selectionChanged)
    // itemID, title, subtitle, symbolName, accent, thumbnailURL, badge,
    // badgeIsLive, fillsThumbnail.
    Q_PROPERTY(QAbstractListModel *results READ results CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY resultsChanged)
    Q_PROPERTY(bool showsCreate READ showsCreate NOTIFY textsChanged)
    Q_PROPERTY(QString createText READ createText NOTIFY textsChanged)
    Q_PROPERTY(QString placeholderText READ placeholderText NOTIFY textsChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY textsChanged)
    Q_PROPERTY(QStringList footerHints READ footerHints NOTIFY textsChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY textsChanged)

public:
    static constexpr int resultLimit = 22;

    explicit QuickJumpUIState(QObject *parent = nullptr);

    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);
    void setViewModel(NimbTVViewModel *viewModel);

    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    int effectiveSelection() const;
    QAbstractListModel *results() const { return m_results; }
    int count() const { return int(m_items.size()); }
    const QList<QuickJumpSearchItem> &items() const { return m_items; }

    bool showsCreate() const;
    QString createText() const { return createText(m_query, language()); }
    QString placeholderText() const;
    QString emptyText() const;
    QStringList footerHints() const;
    QString countText() const { return countText(count(), language()); }

    // Up and Down wrap around the rows; nothing without rows.
    Q_INVOKABLE void moveUp();
    Q_INVOKABLE void moveDown();
    // Return: acts on the highlighted row; nothing without rows.
    Q_INVOKABLE void submit();
    // A click on a row.
    Q_INVOKABLE void activate(int row);
    // Escape.
    Q_INVOKABLE void close();
    // The empty state's button: the trimmed query becomes a channel.
    Q_INVOKABLE void createChannel();

    // The texts, as rules of their inputs.
    static QString badgeText(const QuickJumpItemKind &kind);
    static QString createText(const QString &query, NimbLanguage language);
    static QString countText(int count, NimbLanguage language);

signals:
    void viewModelChanged();
    void queryChanged();
    void selectionChanged();
    void resultsChanged();
    void textsChanged();

private:
    NimbLanguage language() const;
    void rebuildIndex();
    void search();

    ViewModelLink m_link;
    QString m_query;
    int m_selectedIndex = 0;
    std::shared_ptr<const QuickJumpSearchIndex> m_index; // the view model's, shared
    QList<QuickJumpSearchItem> m_items;
    NimbRecordListModel *m_results;
};
