/*
 * Compares the library it is given with the one remembered from the last build and flattens it
 * into new summaries only when they differ.
 */
#include "TVPhoneRemoteLists.h"

#include "TVComfortSettings.h"

namespace {

QString upperUuid(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The same list: same size on the same storage.
template <typename T>
bool sameList(const QList<T> &a, const QList<T> &b)
{
    // Compares addresses, not elements, so the cost does not grow with the list. Equal contents in
    // separate storage count as different, which costs a rebuild but never gives a stale result.
    return a.size() == b.size() && a.constData() == b.constData();
}

} // namespace

const TVPhoneRemoteLists::Lists &TVPhoneRemoteLists::lists(const QList<TVProfile> &profiles,
                                                           const QUuid &activeProfileID,
                                                           const QList<TVChannel> &activeChannels,
                                                           const QList<MultiviewMosaicPreset> &presets)
{
    // activeChannels is not compared: it has to follow from the profiles and the active id, or a
    // change in it alone goes unnoticed.
    if (m_lists && sameList(m_fromProfiles, profiles) && m_fromActiveProfileID == activeProfileID
        && sameList(m_fromPresets, presets))
        return *m_lists;
    m_fromProfiles = profiles;
    m_fromActiveProfileID = activeProfileID;
    m_fromPresets = presets;
    Lists lists;
    lists.channels.reserve(activeChannels.size());
    for (const TVChannel &c : activeChannels)
        lists.channels.append({ int(c.channelNumber), c.name, c.isLiveChannel(), int(c.programs.size()) });
    for (const TVProfile &p : profiles)
        lists.profiles.append({ upperUuid(p.id), p.name, p.id == activeProfileID });
    for (const MultiviewMosaicPreset &preset : presets)
        lists.mosaics.append({ upperUuid(preset.id), preset.name, layoutLabel(preset.layout) });
    // The returned reference points into m_lists, so the next rebuild changes what an earlier
    // caller still refers to.
    m_lists = std::move(lists);
    return *m_lists;
}
