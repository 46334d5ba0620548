// The phone remote's lists on their own: what a state record's three lists
// say of the library, and that a poll finding the library unchanged gets the
// very lists of the poll before (same storage) while any change to the
// profiles, the active profile or the saved walls builds new ones.

#include "NimbTestMain.h"
#include "TVPhoneRemoteLists.h"

#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Takes the number and kind as arguments because the summaries are compared with them; the id is
// random and no test here reads it.
TVChannel channel(qint64 number, const QString &name, TVChannelSourceKind kind)
{
    return TVChannel::make({.id = QUuid::createUuid(), .channelNumber = number, .name = name, .sourceKind = kind,
                            .queryOrURL = name});
}

// Two profiles (the first active, with two channels) and one saved wall.
struct Library
{
    QList<TVProfile> profiles;
    QUuid activeProfileID;
    QList<MultiviewMosaicPreset> presets;

    // Home and the wall get fixed ids so that the expected records can spell them out. Kids has a
    // random id and no channels, which makes switching to it visible as an empty channel list.
    Library()
    {
        const QUuid home = QUuid::fromString(u"{0a1b2c3d-0000-4000-8000-00000000000a}"_s);
        TVProfile first = TVProfile::make({.id = home, .name = u"Home"_s});
        first.channels = {channel(1, u"News"_s, TVChannelSourceKind::iptvStream),
                          channel(2, u"Topics"_s, TVChannelSourceKind::youtubeInterest)};
        profiles = {first, TVProfile::make({.id = QUuid::createUuid(), .name = u"Kids"_s})};
        activeProfileID = home;
        presets = {MultiviewMosaicPreset::make(QUuid::fromString(u"{0a1b2c3d-0000-4000-8000-0000000000ff}"_s),
                                               u"Wall"_s, MultiviewLayout::quad, {}, u"#FF0000"_s)};
    }

    // Looks the active profile up on every call, so it follows a change to activeProfileID or to
    // the profiles. An id that matches no profile gives an empty list.
    QList<TVChannel> activeChannels() const
    {
        for (const TVProfile &profile : profiles)
            if (profile.id == activeProfileID)
                return profile.channels;
        return {};
    }
};

using Change = std::function<void(Library &)>;

} // namespace

class TestPhoneRemoteLists : public QObject
{
    Q_OBJECT

private slots:
    void listsSayWhatTheLibraryHolds()
    {
        const Library library;
        TVPhoneRemoteLists cache;
        const TVPhoneRemoteLists::Lists &lists
            = cache.lists(library.profiles, library.activeProfileID, library.activeChannels(), library.presets);
        // Comparing whole records checks every field that takes part in their equality, not just
        // the name.
        const PhoneRemoteChannelSummary news{1, u"News"_s, true, 0};
        QCOMPARE(lists.channels.size(), 2);
        QCOMPARE(lists.channels.first(), news);
        QCOMPARE(lists.channels.at(1).name, u"Topics"_s);
        QCOMPARE(lists.profiles.size(), 2);
        // The id {0a1b2c3d-...-00000000000a} is expected without braces and in capitals, ending in
        // 00000000000A. The last field is true because Home is the active profile.
        const PhoneRemoteProfileSummary home{u"0A1B2C3D-0000-4000-8000-00000000000A"_s, u"Home"_s, true};
        QCOMPARE(lists.profiles.first(), home);
        QVERIFY(!lists.profiles.at(1).isActive);
        // The badge text is taken from layoutLabel, so this checks that the list uses the shared
        // label and not how the label is worded.
        const PhoneRemoteMosaicSummary wall{u"0A1B2C3D-0000-4000-8000-0000000000FF"_s, u"Wall"_s,
                                            layoutLabel(MultiviewLayout::quad)};
        QCOMPARE(lists.mosaics, QList<PhoneRemoteMosaicSummary>{wall});
    }

    void sharedUntilTheLibraryChanges_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("rebuilt");
        QTest::addColumn<QStringList>("profileNames");
        QTest::newRow("nothing") << Change([](Library &) {}) << false << QStringList{u"Home"_s, u"Kids"_s};
        // The non-const index detaches the list before writing, so a copy that shared its storage
        // keeps the old name Kids.
        QTest::newRow("a profile renamed") << Change([](Library &l) { l.profiles[1].name = u"Children"_s; })
                                           << true << QStringList{u"Home"_s, u"Children"_s};
        // The profile names stay the same here, but the channel list goes from two entries to
        // none.
        QTest::newRow("another profile active")
            << Change([](Library &l) { l.activeProfileID = l.profiles.at(1).id; }) << true
            << QStringList{u"Home"_s, u"Kids"_s};
        // Only the walls change in this row, yet all three lists are expected to be new: the cache
        // is rebuilt as a whole.
        QTest::newRow("a wall saved") << Change([](Library &l) {
            l.presets.append(MultiviewMosaicPreset::make(QUuid::createUuid(), u"Second"_s, MultiviewLayout::dual, {},
                                                         u"#00FF00"_s));
        }) << true << QStringList{u"Home"_s, u"Kids"_s};
    }

    void sharedUntilTheLibraryChanges()
    {
        QFETCH(Change, change);
        QFETCH(bool, rebuilt);
        QFETCH(QStringList, profileNames);
        Library library;
        TVPhoneRemoteLists cache;
        // This must be a copy, not a reference into the cache, which would show the new lists
        // after the second call. The copy also keeps the old storage alive, so a rebuilt list
        // cannot land on the same address and pass for a shared one.
        const TVPhoneRemoteLists::Lists before
            = cache.lists(library.profiles, library.activeProfileID, library.activeChannels(), library.presets);

        change(library);
        const TVPhoneRemoteLists::Lists after
            = cache.lists(library.profiles, library.activeProfileID, library.activeChannels(), library.presets);
        // Implicitly shared lists have the same data address until one of them detaches, so equal
        // addresses mean nothing was rebuilt. constData() is used because it never detaches.
        QCOMPARE(after.channels.constData() != before.channels.constData(), rebuilt);
        QCOMPARE(after.profiles.constData() != before.profiles.constData(), rebuilt);
        QCOMPARE(after.mosaics.constData() != before.mosaics.constData(), rebuilt);
        QStringList names;
        for (const PhoneRemoteProfileSummary &profile : after.profiles)
            names << profile.name;
        QCOMPARE(names, profileNames);
        // Sizes are checked against the changed library, so lists that are new but hold old
        // contents fail too: a saved wall must give two walls, and switching to Kids must give no
        // channels.
        QCOMPARE(after.mosaics.size(), library.presets.size());
        QCOMPARE(after.channels.size(), library.activeChannels().size());
    }
};

NIMB_TEST_GUILESS_MAIN(TestPhoneRemoteLists)
#include "tst_phone_remote_lists.moc"
