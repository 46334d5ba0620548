#pragma once
// WorldAtlasUIState: the full-stage world atlas's own state and what it reads
// of the view model in the form its QML shows. It owns the two values the
// atlas keeps while it is open (the rail's country search text and the grid's
// display limit) and derives the rest: which body shows, the header's count
// line, the country rail's rows (all world, favourites, quick countries, the
// catalog's countries in lineup order narrowed by the search text) and the
// category chips. It changes no world state of its own accord: a rail or chip
// tap calls the view model's world operations.
//
// Made with the atlas and dropped with it, so each opening starts with an
// empty country search and the first 90 cards. Any change of the world filter,
// from the atlas or from another view, brings the grid back to 90 cards.
//
// Country codes and category ids compare ignoring case (the view model stores
// them normalised; a catalog may not).
//
// Threading: GUI thread (created by the atlas view or a test).
// Ownership: the rail and chip models are children; the view model is not owned.
// Error contract: nothing throws; without a view model every list is empty.

#include "NimbLanguage.h"
#include "ViewModelLink.h"
#include "WorldIPTVCountry.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>
#include <QObject>
#include <QString>

#include <optional>
#include <QtQml/qqmlregistration.h>

class NimbRecordListModel;
class NimbTVViewModel;

class WorldAtlasUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model (a stand-in in a test) counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    Q_PROPERTY(QString countrySearch READ countrySearch WRITE setCountrySearch NOTIFY countrySearchChanged)
    Q_PROPERTY(int displayLimit READ displayLimit WRITE setDisplayLimit NOTIFY displayLimitChanged)

    // "connecting" (the first catalog loads), "unavailable" (loading failed and
    // none is loaded), "globe" (3-D mode) or "list".
    Q_PROPERTY(QString body READ body NOTIFY bodyChanged)
    // The failed load's text, already in the user's language (the unavailable body).
    Q_PROPERTY(QString errorText READ errorText NOTIFY bodyChanged)
    // "5000 channels · 7400 streams · 9 countries" (countries first in
    // Turkish); empty while no catalog is loaded.
    Q_PROPERTY(QString countLine READ countLine NOTIFY countLineChanged)

    // kind ("row" or "divider"), target ("all", "favorites" or a country code),
    // code, flag, flagImage (the flag as a cached picture's address; empty for
    // a tinted row, whose mark is shown as text), title, count, selected, tint
    // ("favorite" or empty).
    Q_PROPERTY(QAbstractListModel *railRows READ railRows CONSTANT)
    // The quick countries and their dividers show only while the search is empty.
    Q_PROPERTY(bool showsQuickCountries READ showsQuickCountries NOTIFY countrySearchChanged)
    // categoryID (empty for all categories), title, symbol, selected.
    Q_PROPERTY(QAbstractListModel *categoryChips READ categoryChips CONSTANT)

public:
    static constexpr int displayStep = 90;
    static constexpr int quickCountryLimit = 6;
    // The grid's columns: each at least 230 and at most 290 wide, 10 apart.
    static constexpr qreal gridMinimumColumnWidth = 230;
    static constexpr qreal gridMaximumColumnWidth = 290;
    static constexpr qreal gridSpacing = 10;

    explicit WorldAtlasUIState(QObject *parent = nullptr);

    NimbTVViewModel *viewModel() const;
    void setViewModel(NimbTVViewModel *viewModel);
    QObject *viewModelObject() const;
    void setViewModelObject(QObject *object);

    const QString &countrySearch() const { return m_countrySearch; }
    void setCountrySearch(const QString &text);
    int displayLimit() const { return m_displayLimit; }
    void setDisplayLimit(int limit);

    QString body() const;
    QString errorText() const;
    QString countLine() const;
    QAbstractListModel *railRows() const;
    bool showsQuickCountries() const { return m_countrySearch.isEmpty(); }
    QAbstractListModel *categoryChips() const;

    // The atlas came on screen: the catalog is loaded if it is missing or stale.
    Q_INVOKABLE void appeared();
    // The atlas's first frame is on screen: the globe's earth textures are
    // built unless they are built or being built (a build started with the
    // atlas would take the processors from that first frame).
    Q_INVOKABLE void firstFrameShown();
    // Load More: 90 more cards.
    Q_INVOKABLE void loadMore();
    // The rail's "World Favorites" row: favourites only, no country; the other
    // filter fields stay. Nothing when the filter already is that.
    Q_INVOKABLE void selectWorldFavorites();
    // A rail row's target: "all" (every country), "favorites", or a country code.
    Q_INVOKABLE void selectRailTarget(const QString &target);

    // How many columns fit a grid `width` wide (at least one), and how wide each is.
    Q_INVOKABLE static int gridColumnCount(qreal width);
    Q_INVOKABLE static qreal gridColumnWidth(qreal width);

    // The countries the rail lists for a search text: `ordered` as given,
    // narrowed to those whose shown name, catalog name or code contains the
    // trimmed, lower-cased text (no diacritic folding); all of them for a
    // blank text.
    // The chips of a category strip: the "all" chip with the given title and
    // symbol, then up to `limit` of the catalog's categories (-1: all of
    // them), each marked when it is the filter's category. None without a view model.
    static QList<QVariantMap> categoryChipRecords(const NimbTVViewModel *vm, const QString &allTitle,
                                                  const QString &allSymbol, qsizetype limit = -1);
    static QList<WorldIPTVCountry> filterCountries(const QList<WorldIPTVCountry> &ordered, const QString &search,
                                                   NimbLanguage language);

signals:
    void viewModelChanged();
    void countrySearchChanged();
    void displayLimitChanged();
    void bodyChanged();
    void countLineChanged();

private:
    void refreshRail();
    void refreshCategories();
    // A new filter refreshes the rail and the chips only when what they show
    // of it changed: a keystroke in the search leaves both alone.
    void followFilter();

    // What of the filter the rail and the chips last showed.
    std::optional<QString> m_railCountry;
    bool m_railFavoritesOnly = false;
    std::optional<QString> m_chipCategory;

    ViewModelLink m_link;
    QString m_countrySearch;
    int m_displayLimit = displayStep;
    NimbRecordListModel *m_railRows;
    NimbRecordListModel *m_categoryChips;
};
