// World catalog operations the channel operations rely on. The world catalog
// features (catalog load and sync, world tune, web player, mirror failover)
// arrive with the world tab; until then no world channel can be on the main
// stage, so these only keep the documented fallbacks.

#include "NimbTVViewModel.h"

void NimbTVViewModel::tuneWorldChannel(const WorldIPTVChannel &, int, bool, std::optional<int>)
{
    // Filled in with the world tab.
}

void NimbTVViewModel::zapWorldChannel(int)
{
    if (m_worldFilteredCache.isEmpty() && (!m_worldCatalog || m_worldCatalog->channels.isEmpty())) {
        showToast(t(QStringLiteral("Open World IPTV to browse global channels."),
                    QStringLiteral("Küresel kanallar için Dünya IPTV sekmesini açın.")));
    }
}

void NimbTVViewModel::switchToLastWorldChannel()
{
    if (m_lastWorldChannel)
        tuneWorldChannel(*m_lastWorldChannel, 0, false, std::nullopt);
    else
        showToast(t(QStringLiteral("No previous world channel yet."),
                    QStringLiteral("Henüz önceki dünya kanalı geçmişi yok.")));
}

void NimbTVViewModel::surfRandomWorldChannel()
{
    // Filled in with the world tab.
}

std::optional<WorldIPTVChannel> NimbTVViewModel::linkedWorldChannel(const TVChannel &) const
{
    // No world catalog is loaded before the world tab exists.
    return std::nullopt;
}

QCoro::Task<void> NimbTVViewModel::loadCachedWorldCatalogSilently()
{
    co_return;
}

void NimbTVViewModel::syncAllChannelsFromQuenvaris(bool, bool) {}

void NimbTVViewModel::syncDefaultWorldCountryForLanguageChange(NimbLanguage) {}

void NimbTVViewModel::promoteWorkingWorldStreamMirror(const QString &, int, const QSet<qint64> &) {}

bool NimbTVViewModel::tryNextStreamMirrorOnFailure()
{
    // No world channel plays before the world tab exists: nothing to fail over to.
    return false;
}
