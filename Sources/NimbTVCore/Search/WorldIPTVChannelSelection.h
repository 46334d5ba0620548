#pragma once
// Channels of a list taken by position, in the order of the positions: what the
// world search hands the world list, sharing the searched catalog instead of
// copying the channels it found. Without positions it is the whole list in its
// own order. Cheap to copy (both the list and the positions are shared).

#include "WorldIPTVChannel.h"

#include <QList>

#include <iterator>
#include <memory>
#include <vector>

class WorldIPTVChannelSelection
{
public:
    WorldIPTVChannelSelection() = default;
    // The whole list, in its order.
    explicit WorldIPTVChannelSelection(QList<WorldIPTVChannel> channels);
    // The channels at the given positions of the list (each one valid).
    WorldIPTVChannelSelection(QList<WorldIPTVChannel> channels, std::vector<int> positions);

    qsizetype size() const { return m_positions ? qsizetype(m_positions->size()) : m_channels.size(); }
    bool isEmpty() const { return size() == 0; }
    const WorldIPTVChannel &at(qsizetype i) const
    {
        return m_positions ? m_channels.at((*m_positions)[size_t(i)]) : m_channels.at(i);
    }
    // A list of its own (copies each channel of a partial selection).
    QList<WorldIPTVChannel> toList() const;

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = WorldIPTVChannel;
        using difference_type = qsizetype;
        using pointer = const WorldIPTVChannel *;
        using reference = const WorldIPTVChannel &;
        const_iterator() = default;
        const_iterator(const WorldIPTVChannelSelection *selection, qsizetype i) : m_selection(selection), m_i(i) {}
        reference operator*() const { return m_selection->at(m_i); }
        pointer operator->() const { return &m_selection->at(m_i); }
        const_iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_i;
            return before;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_i == b.m_i; }

    private:
        const WorldIPTVChannelSelection *m_selection = nullptr;
        qsizetype m_i = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Same channels in the same order.
    friend bool operator==(const WorldIPTVChannelSelection &a, const WorldIPTVChannelSelection &b);

private:
    QList<WorldIPTVChannel> m_channels;
    std::shared_ptr<const std::vector<int>> m_positions; // null: the whole list
};
