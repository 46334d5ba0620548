#pragma once
// Locale-aware, case-insensitive ordering of names for the catalog's lists, with
// keys computed once per name so large sorts stay cheap. In the C locale (no
// collation rules) names are compared case-folded.
//
// Create one per sort and use it on one thread.

#include <QCollator>
#include <QString>

#include <optional>

class WorldIPTVNameOrder
{
public:
    struct Key
    {
        std::optional<QCollatorSortKey> collated;
        QString folded;
    };

    WorldIPTVNameOrder()
    {
        m_collator.setCaseSensitivity(Qt::CaseInsensitive);
        m_plain = m_collator.locale().language() == QLocale::C;
    }

    Key key(const QString &name) const
    {
        if (m_plain)
            return {std::nullopt, name.toCaseFolded()};
        return {m_collator.sortKey(name), {}};
    }

    static int compare(const Key &a, const Key &b)
    {
        if (a.collated && b.collated)
            return a.collated->compare(*b.collated);
        return a.folded.compare(b.folded);
    }

private:
    QCollator m_collator;
    bool m_plain = false;
};
