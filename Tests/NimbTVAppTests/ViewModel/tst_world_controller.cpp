// The world controller on its own, with no view model around it: each setter
// emits only on a change and only its own notify, and the derived list is
// published again only when the search gives another list.

#include "NimbTestMain.h"
#include "TVWorldController.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The id feeds three values: the channel id, its upper-case form and the stream address. For
// "a.de" that gives "A.DE" and a loopback URL ending in "a.de.m3u8". Two channels of the same
// country therefore differ only through their id.
WorldIPTVChannel channel(const QString &id, const QString &country)
{
    WorldIPTVStream stream;
    stream.url = u"http://127.0.0.1:9/"_s + id + u".m3u8"_s;
    return WorldIPTVChannel::make(id, id.toUpper(), {}, country, { u"general"_s }, std::nullopt, std::nullopt,
                                  { stream }, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt,
                                  std::nullopt);
}

// Built only from fixed values and the given channels, so two calls with the same channels
// describe the same snapshot. A clock reading in fetchedAt could make the repeated set in
// settersEmitOnlyOnChange count as a change.
WorldIPTVCatalogSnapshot catalog(const QList<WorldIPTVChannel> &channels)
{
    WorldIPTVCatalogSnapshot s;
    s.schemaVersion = 2;
    s.catalogVersion = u"1"_s;
    s.fetchedAt = QDateTime::fromString(u"2026-01-01T00:00:00Z"_s, Qt::ISODate);
    s.countries = { WorldIPTVCountry::make(u"DE"_s, u"Germany"_s, {}, { u"deu"_s }, 0) };
    s.channels = channels;
    return s;
}

// The id is fixed, so entries "A" and "B" differ in name alone. A fresh id per call would make the
// same name yield a different entry each time, and setting it twice would no longer be a repeat.
DynamicTVSourceEntry source(const QString &name)
{
    return DynamicTVSourceEntry::make(QUuid::fromString(u"{6f1c6a3e-2b55-4c1e-9d0a-4c3f5e8b7a10}"_s), name,
                                      u"https://lists.example/tv.m3u"_s, std::nullopt, true, 0, std::nullopt);
}

// Two different values of one published property: `set(controller, false)`
// stores the first, `set(controller, true)` the second.
using Setter = std::function<void(TVWorldController &, bool)>;

// The keys must match the controller's property names exactly, because they serve both as test
// rows and as lookups into the spies. Adding an entry here is enough to get a new property tested.
// The boolean entries store !second, so their first value is true and their second false.
QMap<QString, Setter> setters()
{
    // The lambdas that need these channels capture them by value, since they are called after this
    // function has returned and references would dangle.
    const WorldIPTVChannel a = channel(u"a.de"_s, u"DE"_s);
    const WorldIPTVChannel b = channel(u"b.de"_s, u"DE"_s);
    return {
        { u"worldCatalog"_s,
          [=](TVWorldController &w, bool second) { w.setWorldCatalog(catalog(second ? QList { a, b } : QList { a })); } },
        { u"worldCountriesByCode"_s,
          [](TVWorldController &w, bool second) {
              const QString code = second ? u"DE"_s : u"TR"_s;
              w.setWorldCountriesByCode({ { code, WorldIPTVCountry::make(code, code, {}, {}, 0) } });
          } },
        { u"worldCatalogOrigin"_s,
          [](TVWorldController &w, bool second) {
              w.setWorldCatalogOrigin(second ? WorldIPTVCatalogOrigin::offlineCache : WorldIPTVCatalogOrigin::quenvaris);
          } },
        { u"isLoadingWorldCatalog"_s, [](TVWorldController &w, bool second) { w.setIsLoadingWorldCatalog(!second); } },
        { u"worldCatalogError"_s,
          [](TVWorldController &w, bool second) { w.setWorldCatalogError(second ? u"offline"_s : u"refused"_s); } },
        { u"worldFilter"_s,
          [](TVWorldController &w, bool second) {
              // Starting from the initial filter leaves the query as the sole difference between
              // the two values.
              WorldIPTVFilterState filter = WorldIPTVFilterState::initial();
              filter.query = second ? u"sport"_s : u"news"_s;
              w.setWorldFilter(filter);
          } },
        { u"worldFavoriteChannelIDs"_s,
          [](TVWorldController &w, bool second) { w.setWorldFavoriteChannelIDs({ second ? u"b.de"_s : u"a.de"_s }); } },
        { u"worldFilteredCache"_s,
          [=](TVWorldController &w, bool second) {
              w.setWorldFilteredCache(WorldIPTVChannelSelection(second ? QList { a, b } : QList { a }));
          } },
        { u"worldSearchUsedIntuitiveFallback"_s,
          [](TVWorldController &w, bool second) { w.setWorldSearchUsedIntuitiveFallback(!second); } },
        { u"worldSearchRelaxedScope"_s, [](TVWorldController &w, bool second) { w.setWorldSearchRelaxedScope(!second); } },
        { u"worldLocalHealthOverrides"_s,
          [](TVWorldController &w, bool second) {
              // This setter writes the status of one channel rather than the whole property, so
              // both values use the same id and differ only in status.
              w.setLocalHealth(u"a.de"_s, second ? TVChannelHealthStatus::dead : TVChannelHealthStatus::healthy);
          } },
        { u"isCheckingVisibleWorldHealth"_s,
          [](TVWorldController &w, bool second) { w.setIsCheckingVisibleWorldHealth(!second); } },
        { u"quenvarisCatalogURL"_s,
          [](TVWorldController &w, bool second) {
              w.setQuenvarisCatalogURL(second ? u"https://b.example/tv.json"_s : u"https://a.example/tv.json"_s);
          } },
        { u"customCatalogSources"_s,
          [](TVWorldController &w, bool second) { w.setCustomCatalogSources({ source(second ? u"B"_s : u"A"_s) }); } },
        // The warning's text follows the language.
        { u"plainHTTPWarningText"_s,
          [](TVWorldController &w, bool second) { w.setLanguage(second ? NimbLanguage::en : NimbLanguage::tr); } },
    };
}

// Every notify signal of the controller's properties, by property name.
QMap<QString, std::shared_ptr<QSignalSpy>> spyOnEveryProperty(TVWorldController &world)
{
    // The spies sit behind shared pointers because a QSignalSpy cannot be copied, while the map
    // and its return value need copyable entries. They watch the controller passed in, so they are
    // of use only while it lives.
    QMap<QString, std::shared_ptr<QSignalSpy>> spies;
    const QMetaObject *meta = world.metaObject();
    // Starting at propertyOffset() skips inherited properties such as QObject's objectName.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        spies.insert(QString::fromLatin1(property.name()), std::make_shared<QSignalSpy>(&world, property.notifySignal()));
    }
    return spies;
}

// The properties whose notify fired since the spies were made, with the count.
QStringList notified(const QMap<QString, std::shared_ptr<QSignalSpy>> &spies)
{
    // Counts are cumulative, as nothing clears the spies: a filter changed twice reads
    // "worldFilterx2". Silent properties are left out, and the map's key order keeps the result
    // stable for comparison.
    QStringList names;
    for (auto it = spies.cbegin(); it != spies.cend(); ++it) {
        if (it.value()->count() > 0)
            names << it.key() + u'x' + QString::number(it.value()->count());
    }
    return names;
}

} // namespace

class TestWorldController : public QObject
{
    Q_OBJECT

private slots:
    void settersEmitOnlyOnChange_data();
    void settersEmitOnlyOnChange();
    void theListIsPublishedOnlyWhenTheSearchChangesIt();
    void countryOrderFollowsTheLanguage_data();
    void countryOrderFollowsTheLanguage();

private:
    // Gives the catalog service a path in a fresh directory that is removed together with the test
    // object.
    QTemporaryDir m_dir;
};

void TestWorldController::settersEmitOnlyOnChange_data()
{
    QTest::addColumn<QString>("property");
    // One row per key, so a failure names the property it belongs to.
    const QStringList names = setters().keys();
    for (const QString &name : names)
        QTest::newRow(name.toLatin1().constData()) << name;
}

void TestWorldController::settersEmitOnlyOnChange()
{
    QFETCH(QString, property);
    // Declared before the controller, which receives a pointer to it. Locals are destroyed in
    // reverse order, so the controller goes first.
    WorldIPTVCatalogService service(m_dir.filePath(u"catalog.json"_s));
    TVWorldController world(&service, nullptr);
    const Setter set = setters().value(property);
    // A missing key yields an empty function, and calling that would throw instead of failing the
    // row.
    QVERIFY(set);
    set(world, true); // away from the initial value, whatever it is

    // Made after the first set, so that call is not counted. From here the value goes from second
    // to first (count 1), stays at first (still 1), then returns to second (count 2).
    const auto spies = spyOnEveryProperty(world);
    QVERIFY(spies.contains(property));
    set(world, false);
    // Comparing the whole list also fails the row if another property's notify fires, since its
    // name would then appear as well.
    QCOMPARE(notified(spies), QStringList { property + u"x1"_s });
    set(world, false);
    QCOMPARE(notified(spies), QStringList { property + u"x1"_s });
    set(world, true);
    QCOMPARE(notified(spies), QStringList { property + u"x2"_s });
}

void TestWorldController::theListIsPublishedOnlyWhenTheSearchChangesIt()
{
    WorldIPTVCatalogService service(m_dir.filePath(u"catalog.json"_s));
    TVWorldController world(&service, nullptr);
    world.setLanguage(NimbLanguage::en);
    world.setWorldCatalog(catalog({ channel(u"ard.de"_s, u"DE"_s), channel(u"zdf.de"_s, u"DE"_s) }));
    world.recomputeWorldFilteredChannels();
    QCOMPARE(world.worldFilteredCache().size(), 2);

    // Created once the two-channel list is in place, so the first publication stays out of the
    // count.
    QSignalSpy list(&world, &TVWorldController::worldFilteredCacheChanged);
    // Searched again with nothing changed (before and after the index is in
    // place): the same list, published no more.
    world.recomputeWorldFilteredChannels();
    // The wait runs the event loop for up to ten seconds, and a publication during it would be
    // counted too.
    QTRY_VERIFY_WITH_TIMEOUT(world.isWorldSearchIndexInPlace(), 10000);
    world.recomputeWorldFilteredChannels();
    QCOMPARE(list.count(), 0);

    // No recompute follows, so the setter itself has to bring about the new list before it
    // returns. Only "zdf.de" matches, which takes the list from two channels to one with a single
    // notify.
    world.setWorldSearchQuery(u"zdf"_s);
    QCOMPARE(list.count(), 1);
    QCOMPARE(world.worldFilteredCache().size(), 1);
    QCOMPARE(world.worldFilteredCache().at(0).id, u"zdf.de"_s);
}

// Each row starts in the other language, so the expected country can reach the front only through
// the change.
void TestWorldController::countryOrderFollowsTheLanguage_data()
{
    QTest::addColumn<NimbLanguage>("from");
    QTest::addColumn<NimbLanguage>("to");
    QTest::addColumn<QString>("first"); // the country the list and the country lists start with
    QTest::newRow("English to Turkish") << NimbLanguage(NimbLanguage::en) << NimbLanguage(NimbLanguage::tr) << u"TR"_s;
    QTest::newRow("Turkish to English") << NimbLanguage(NimbLanguage::tr) << NimbLanguage(NimbLanguage::en) << u"US"_s;
}

// In "Country Order" with no country chosen the list starts with the home
// country of the language, the one the country lists put first, also when
// the language changes while a catalog is loaded.
void TestWorldController::countryOrderFollowsTheLanguage()
{
    QFETCH(NimbLanguage, from);
    QFETCH(NimbLanguage, to);
    QFETCH(QString, first);
    WorldIPTVCatalogService service(m_dir.filePath(u"catalog.json"_s));
    TVWorldController world(&service, nullptr);
    world.setLanguage(from);
    // Germany comes first here and in the country list below, yet is the expected answer of
    // neither row, so plain input order cannot pass the test.
    WorldIPTVCatalogSnapshot snapshot = catalog({ channel(u"ard.de"_s, u"DE"_s), channel(u"abc.us"_s, u"US"_s),
                                                  channel(u"trt1.tr"_s, u"TR"_s) });
    snapshot.countries = { WorldIPTVCountry::make(u"DE"_s, u"Germany"_s, {}, {}, 1),
                           WorldIPTVCountry::make(u"US"_s, u"United States"_s, {}, {}, 1),
                           WorldIPTVCountry::make(u"TR"_s, u"Türkiye"_s, {}, {}, 1) };
    world.setWorldCatalog(snapshot);
    // The lookup by code is filled from the same countries as the snapshot, which keeps the two in
    // agreement.
    TVWorldCountryMap countries;
    for (const WorldIPTVCountry &country : std::as_const(snapshot.countries))
        countries.insert(country.code, country);
    world.setWorldCountriesByCode(countries);
    world.recomputeWorldFilteredChannels();
    // These two checks hold the test to its case: the filter must start in country order with no
    // country chosen, or the order seen below would prove nothing about the language.
    QCOMPARE(world.worldFilter().sortOrder, WorldIPTVSortOrder::countryDefault);
    QVERIFY(!world.worldFilter().countryCode);
    QCOMPARE(world.worldFilteredCache().size(), 3);
    // Shows that the expected country is not in front yet. Without this, the last check could pass
    // even if the language change reordered nothing.
    QVERIFY(world.worldFilteredCache().at(0).countryCode != first);

    // Nothing is recomputed by hand afterwards, so the language setter has to refresh both the
    // quick countries and the filtered list by itself.
    world.setLanguage(to);
    QCOMPARE(world.worldQuickCountries().value(0).code, first);
    QCOMPARE(world.worldFilteredCache().at(0).countryCode, first);
}

NIMB_TEST_GUILESS_MAIN(TestWorldController)

#include "tst_world_controller.moc"
