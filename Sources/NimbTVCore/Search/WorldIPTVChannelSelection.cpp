/*
 * Builds a selection from a whole list or from positions into it, and converts it back to a plain
 * list. A null position pointer, not an empty vector, marks the whole list.
 */
#include "WorldIPTVChannelSelection.h"

#include <algorithm>

WorldIPTVChannelSelection::WorldIPTVChannelSelection(QList<WorldIPTVChannel> channels)
    : m_channels(std::move(channels))
{
}

WorldIPTVChannelSelection::WorldIPTVChannelSelection(QList<WorldIPTVChannel> channels, std::vector<int> positions)
    : m_channels(std::move(channels)), m_positions(std::make_shared<const std::vector<int>>(std::move(positions)))
{
}

QList<WorldIPTVChannel> WorldIPTVChannelSelection::toList() const
{
    if (!m_positions)
        return m_channels;
    QList<WorldIPTVChannel> list;
    list.reserve(size());
    for (const int position : *m_positions)
        list.append(m_channels.at(position));
    return list;
}

bool operator==(const WorldIPTVChannelSelection &a, const WorldIPTVChannelSelection &b)
{
    // The size check comes first because std::equal reads as many elements from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
