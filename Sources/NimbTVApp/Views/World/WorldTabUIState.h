#pragma once
// WorldTabUIState: what the world tab's cards read of the view model, in the
// form QML shows: the catalog's counts and version, the world filter's fields,
// the country menu, quick countries, categories, sort orders, the playing
// channel's mirrors, the upstream feeds and the user's own sources (each a
// small list model). It changes nothing: the cards call the view model's
// operations themselves.
//
// Threading: GUI thread (created by the QML engine or a test).

#include "ViewModelLink.h"

#include "NimbRecordListModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class NimbTVViewModel;

class WorldTabUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model (a stand-in in a test) counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)

    Q_PROPERTY(bool hasCatalog READ hasCatalog NOTIFY changed)
    Q_PROPERTY(int catalogChannelCount READ catalogChannelCount NOTIFY changed)
    Q_PROPERTY(int catalogCountryCount READ catalogCountryCount NOTIFY changed)
    Q_PROPERTY(QString catalogVersion READ catalogVersion NOTIFY changed)
    Q_PROPERTY(int filteredCount READ filteredCount NOTIFY changed)
    Q_PROPERTY(int favoritesCount READ favoritesCount NOTIFY changed)

    Q_PROPERTY(QString countryCode READ countryCode NOTIFY changed)
    Q_PROPERTY(QString categoryID READ categoryID NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool favoritesOnly READ favoritesOnly NOTIFY changed)
    Q_PROPERTY(bool hdOnly READ hdOnly NOTIFY changed)
    Q_PROPERTY(bool healthyOnly READ healthyOnly NOTIFY changed)
    Q_PROPERTY(bool hideGeoBlocked READ hideGeoBlocked NOTIFY changed)
    Q_PROPERTY(int minimumStars READ minimumStars NOTIFY changed)
    Q_PROPERTY(QString sortOrderLabel READ sortOrderLabel NOTIFY changed)
    // A country, a category, a query, favourites only or HD only is set.
    Q_PROPERTY(bool showsResetFilters READ showsResetFilters NOTIFY changed)
    // The filter's country with flag and name; the globe and All World otherwise.
    Q_PROPERTY(QString currentCountryLabel READ currentCountryLabel NOTIFY changed)
    // "2/5" while a world channel with two or more streams plays; empty otherwise.
    Q_PROPERTY(QString mirrorLabel READ mirrorLabel NOTIFY changed)

    Q_PROPERTY(QString defaultCatalogURL READ defaultCatalogURL CONSTANT)
    Q_PROPERTY(QString defaultCatalogHost READ defaultCatalogHost CONSTANT)

    // code, flag, label ("🇹🇷 Türkiye (412)"); the catalog's countries in lineup order.
    Q_PROPERTY(QAbstractListModel *menuCountries READ menuCountries CONSTANT)
    // code, flag: at most 16, the view model's quick countries.
    Q_PROPERTY(QAbstractListModel *quickCountries READ quickCountries CONSTANT)
    // id, title, symbol: the catalog's first 20 categories.
    Q_PROPERTY(QAbstractListModel *categories READ categories CONSTANT)
    // raw, label (with "✓ " before the current order).
    Q_PROPERTY(QAbstractListModel *sortOrders READ sortOrders CONSTANT)
    // index, label ("✓ Stream 2 · 720p"): the playing world channel's streams.
    Q_PROPERTY(QAbstractListModel *streams READ streams CONSTANT)
    // name, channelCount: the loaded catalog's upstream feeds.
    Q_PROPERTY(NimbRecordListModel *upstreamFeeds READ upstreamFeeds CONSTANT)
    // sourceID, name, isEnabled: the user's own sources.
    Q_PROPERTY(QAbstractListModel *customSources READ customSources CONSTANT)

public:
    explicit WorldTabUIState(QObject *parent = nullptr);

    NimbTVViewModel *viewModel() const;
    void setViewModel(NimbTVViewModel *viewModel);
    QObject *viewModelObject() const;
    void setViewModelObject(QObject *object);

    bool hasCatalog() const;
    int catalogChannelCount() const;
    int catalogCountryCount() const;
    QString catalogVersion() const;
    int filteredCount() const;
    int favoritesCount() const;
    QString countryCode() const;
    QString categoryID() const;
    QString query() const;
    bool favoritesOnly() const;
    bool hdOnly() const;
    bool healthyOnly() const;
    bool hideGeoBlocked() const;
    int minimumStars() const;
    QString sortOrderLabel() const;
    bool showsResetFilters() const;
    QString currentCountryLabel() const;
    QString mirrorLabel() const;
    static QString defaultCatalogURL();
    static QString defaultCatalogHost();

    QAbstractListModel *menuCountries() const { return m_menuCountries; }
    QAbstractListModel *quickCountries() const { return m_quickCountries; }
    QAbstractListModel *categories() const { return m_categories; }
    QAbstractListModel *sortOrders() const { return m_sortOrders; }
    QAbstractListModel *streams() const { return m_streams; }
    NimbRecordListModel *upstreamFeeds() const { return m_upstreamFeeds; }
    QAbstractListModel *customSources() const { return m_customSources; }

signals:
    void viewModelChanged();
    void changed();

private:
    void refreshCatalogLists();
    void refreshFilterLists();
    void refreshStreams();
    void refreshSources();

    ViewModelLink m_link;
    NimbRecordListModel *m_menuCountries;
    NimbRecordListModel *m_quickCountries;
    NimbRecordListModel *m_categories;
    NimbRecordListModel *m_sortOrders;
    NimbRecordListModel *m_streams;
    NimbRecordListModel *m_upstreamFeeds;
    NimbRecordListModel *m_customSources;
};
