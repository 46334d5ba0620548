#pragma once
// TVPhoneRemoteLists: the three lists the phone remote's state record carries
// (the active profile's channels, the profiles, the saved mosaic walls), built
// on the first poll after the library changes and shared by every record until
// the next change. The page polls every few seconds and a list of thousands of
// channels is the bulk of each record; the server tells an unchanged state by
// the lists' identity without walking them.
//
// The library counts as unchanged while the profiles and the presets handed in
// are the lists the current ones were built from (the same storage: a change to
// the library writes to a list that is then shared, so it gets new storage) and
// the active profile id is the same. Copies of those lists are kept, which
// keeps their storage alive for the comparison.
//
// Threading: not thread-safe; the services controller uses it on the GUI thread.
// Ownership: a plain value holding shared copies of what it was built from.
// Error contract: nothing fails.

#include "TVPhoneRemotePage.h"
#include "TVProfile.h"
#include "TVScheduleRules.h"

#include <QList>
#include <QUuid>

#include <optional>

class TVPhoneRemoteLists
{
public:
    struct Lists
    {
        QList<PhoneRemoteChannelSummary> channels;
        QList<PhoneRemoteProfileSummary> profiles;
        QList<PhoneRemoteMosaicSummary> mosaics;
    };

    // The lists for this library: those of the last call while the library is
    // unchanged, else new ones. `activeChannels` are the active profile's.
    const Lists &lists(const QList<TVProfile> &profiles, const QUuid &activeProfileID,
                       const QList<TVChannel> &activeChannels, const QList<MultiviewMosaicPreset> &presets);

private:
    QList<TVProfile> m_fromProfiles;
    QUuid m_fromActiveProfileID;
    QList<MultiviewMosaicPreset> m_fromPresets;
    std::optional<Lists> m_lists;
};
