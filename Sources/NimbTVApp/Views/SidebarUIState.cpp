/*
 * Supplies a sidebar with display text, visibility flags and two row lists taken from a linked
 * view model, and hands a few user actions back to it. Signals follow two routes: some emit
 * changed directly because the getters compute their answer on each call, while others rebuild a
 * stored row list first and then emit changed. Without a view model the getters fall back to
 * empty, zero, false or a plain label. The wording and threshold rules sit in functions that take
 * their inputs as arguments, so they don't depend on the link.
 */
#include "SidebarUIState.h"

#include "NimbTVViewModel.h"
#include "NimbText.h"
#include "TVRecorderService.h"
#include "WorldIPTVCountry.h"
#include "YouTubeDiscoveryService.h"

#include <QClipboard>
#include <QGuiApplication>

// Both row models are children of this object, so Qt deletes them with it. The role names must
// stay equal to the keys written in refreshCatalogResults and refreshFavoritePrograms, so a rename
// has to touch both places.
SidebarUIState::SidebarUIState(QObject *parent)
    : QObject(parent),
      m_catalogResults(new NimbRecordListModel({"worldChannelID", "name", "flag", "isHealthy", "isActive"}, this)),
      m_favoritePrograms(new NimbRecordListModel({"programID", "title", "duration"}, this))
{
    // The banner follows the drawer.
    connect(this, &SidebarUIState::inputChanged, this, &SidebarUIState::changed);
}

void SidebarUIState::setViewModelObject(QObject *object)
{
    // qobject_cast gives null for an object of another type, so such an object has the same effect
    // as passing null.
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void SidebarUIState::setViewModel(NimbTVViewModel *viewModel)
{
    // When relink returns false, nothing is connected again, no list is rebuilt and
    // viewModelChanged stays silent.
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        // These signals affect values that are computed on demand, so asking listeners to read
        // again is enough.
        for (const auto signal : {&VM::derivedStateChanged, &VM::deletionUndoStackChanged,
                                  &VM::isUndoBannerDismissedChanged, &VM::selectedSidebarTabChanged,
                                  &VM::worldCatalogChanged, &VM::sidebarChannelSearchChanged})
            m_link.keep(connect(viewModel, signal, this, &SidebarUIState::changed));
        // These can alter the rows themselves, through the search result, isActive or isHealthy.
        // The rebuild ends by emitting changed, which also makes the translated texts follow a
        // language change.
        for (const auto signal : {&VM::sidebarSearchShownChanged, &VM::activeWorldChannelChanged,
                                  &VM::worldLocalHealthOverridesChanged, &VM::languageChanged})
            m_link.keep(connect(viewModel, signal, this, &SidebarUIState::refreshCatalogResults));
        m_link.keep(
            connect(viewModel, &VM::favoriteProgramsChanged, this, &SidebarUIState::refreshFavoritePrograms));
        // The recorder may be null and is looked up once for each link.
        if (TVRecorderService *recorder = viewModel->recorder())
            m_link.keep(connect(recorder, &TVRecorderService::isRecordingChanged, this, &SidebarUIState::changed));
    }
    // This runs for a null view model too, which empties both lists. The rows are already in place
    // when viewModelChanged goes out.
    refreshCatalogResults();
    refreshFavoritePrograms();
    emit viewModelChanged();
}

NimbLanguage SidebarUIState::language() const
{
    return viewModel() ? viewModel()->language() : NimbLanguage::current();
}

void SidebarUIState::refreshCatalogResults()
{
    QList<QVariantMap> rows;
    if (NimbTVViewModel *vm = viewModel()) {
        // The active channel is optional, so isActive tests that it exists before comparing IDs;
        // with none active each row gets false.
        const auto &active = vm->activeWorldChannel();
        for (const WorldIPTVChannel &channel : vm->shownSidebarSearch().catalogChannels)
            rows.append({{QStringLiteral("worldChannelID"), channel.id},
                         {QStringLiteral("name"), channel.name},
                         {QStringLiteral("flag"), WorldIPTVCountryHelper::flag(channel.countryCode)},
                         {QStringLiteral("isHealthy"),
                          vm->effectiveWorldChannelHealth(channel) == TVChannelHealthStatus::healthy},
                         {QStringLiteral("isActive"), active && active->id == channel.id}});
    }
    m_catalogResults->setRecords(rows);
    // catalogTitle takes its number from the row model, so changed must come after setRecords or
    // the title would show the old count.
    emit changed();
}

void SidebarUIState::refreshFavoritePrograms()
{
    QList<QVariantMap> rows;
    if (NimbTVViewModel *vm = viewModel()) {
        const QList<TVProgram> &programs = vm->favoritePrograms();
        // The smaller of the limit and the list size bounds the loop, so a short or empty list is
        // never read past its end.
        for (int i = 0; i < std::min<int>(listedFavoriteLimit, int(programs.size())); ++i)
            rows.append({{QStringLiteral("programID"), programs.at(i).id},
                         {QStringLiteral("title"), programs.at(i).title},
                         {QStringLiteral("duration"), programs.at(i).formattedDuration()}});
    }
    m_favoritePrograms->setRecords(rows);
    emit changed();
}

// Counts the whole favorites list, not the rows listed, so it can be larger than the row count
// once listedFavoriteLimit cuts the list.
int SidebarUIState::favoriteProgramCount() const
{
    return viewModel() ? int(viewModel()->favoritePrograms().size()) : 0;
}

bool SidebarUIState::isRecording() const
{
    return viewModel() && viewModel()->recorder() && viewModel()->recorder()->isRecording();
}

bool SidebarUIState::showsUndoPill() const
{
    // Dismissing hides the pill while the undo record itself stays available.
    return viewModel() && viewModel()->hasUndoRecord() && !viewModel()->isUndoBannerDismissed();
}

QString SidebarUIState::undoSummary() const
{
    return viewModel() ? viewModel()->latestUndoSummary() : QString();
}

QString SidebarUIState::undoButtonText() const
{
    return undoLabel(viewModel() ? viewModel()->deletionUndoCount() : 0, language());
}

bool SidebarUIState::isYtDlpAvailable() const
{
    // A missing view model or discovery service counts as the tool being unavailable.
    return viewModel() && viewModel()->discovery() && viewModel()->discovery()->isAvailable();
}

bool SidebarUIState::showsMissingToolBanner() const
{
    // The view model is required first, because a missing one would otherwise count as a missing
    // tool and could raise the banner.
    return viewModel()
        && missingToolBannerShown(viewModel()->selectedSidebarTabQml(), m_isAddChannelDrawerOpen, isYtDlpAvailable());
}

// The number is shown even at zero, giving "My List (0)", unlike the world label, which drops its
// parentheses.
QString SidebarUIState::myListScopeText() const
{
    return nimbText(QStringLiteral("My List"), QStringLiteral("Listem"), language()) + QStringLiteral(" (")
        + QString::number(profileChannelCount()) + u')';
}

QString SidebarUIState::worldScopeText() const
{
    const QString label = nimbText(QStringLiteral("World"), QStringLiteral("Dünya"), language());
    // A catalog that isn't loaded counts as 0, which catalogCountText turns into an empty string,
    // leaving just "World". With 12345 channels the label reads "World (12K+)".
    const int count = viewModel() && viewModel()->worldCatalog() ? int(viewModel()->worldCatalog()->channels.size()) : 0;
    const QString countText = catalogCountText(count);
    return countText.isEmpty() ? label : label + QStringLiteral(" (") + countText + u')';
}

QString SidebarUIState::listHeaderText() const
{
    if (!viewModel())
        return {};
    // The number comes from the shown search result, so it can differ from the profile total in
    // myListScopeText.
    return viewModel()->activeProfile().name + QStringLiteral(" (")
        + QString::number(viewModel()->shownSidebarSearch().profileChannels.size()) + u')';
}

int SidebarUIState::profileChannelCount() const
{
    return viewModel() ? int(viewModel()->activeProfile().channels.size()) : 0;
}

bool SidebarUIState::showsFilterField() const
{
    // A loaded catalog is enough to show the field, even when the profile has no channels.
    return viewModel() && (profileChannelCount() > 0 || viewModel()->worldCatalog().has_value());
}

bool SidebarUIState::hasQuery() const
{
    // Text made only of spaces doesn't count as a query.
    return viewModel() && !viewModel()->sidebarChannelSearch().trimmed().isEmpty();
}

bool SidebarUIState::isResultEmpty() const
{
    return !viewModel() || viewModel()->shownSidebarSearch().isEmpty();
}

QString SidebarUIState::fallbackNoticeText() const
{
    if (!viewModel() || !hasQuery())
        return {};
    const SidebarChannelSearchResult &result = viewModel()->shownSidebarSearch();
    // The notice concerns profile rows only, so it needs at least one of them and the fallback
    // flag set. An exact match gives no notice.
    if (result.profileChannels.isEmpty() || !result.profileUsedIntuitiveFallback)
        return {};
    // When catalog matches take priority the wording merely says "similar"; otherwise it presents
    // the profile rows as the closest matches.
    return result.catalogMatchesPrioritized
        ? nimbText(QStringLiteral("Similar in this profile"), QStringLiteral("Bu profildeki benzer kanallar"),
                   language())
        : nimbText(QStringLiteral("Closest matches in this profile"),
                   QStringLiteral("Tam eşleşme yok — profildeki en yakın kanallar"), language());
}

bool SidebarUIState::catalogLeads() const
{
    return viewModel() && viewModel()->shownSidebarSearch().catalogMatchesPrioritized;
}

bool SidebarUIState::catalogIsFallback() const
{
    return viewModel() && viewModel()->shownSidebarSearch().catalogUsedIntuitiveFallback;
}

QString SidebarUIState::catalogTitle() const
{
    // The count is that of the rows last stored by refreshCatalogResults, not a fresh search.
    return catalogSectionTitle(catalogIsFallback(), catalogLeads(), m_catalogResults->count(), language());
}

void SidebarUIState::submitHybridInput()
{
    const QString text = m_topicInput.trimmed();
    if (text.isEmpty())
        return;
    // The trimmed text was copied above, so clearing the property here doesn't lose what is passed
    // to addChannels.
    setProperty("topicInput", QString());
    if (NimbTVViewModel *vm = viewModel())
        vm->addChannels(text, false, true);
}

// Holds a single ID, so one channel at most is expanded. With "a" open, toggling "b" switches to
// "b", and toggling "b" again stores an empty string.
void SidebarUIState::toggleExpanded(const QString &channelID)
{
    setProperty("expandedChannelID", m_expandedChannelID == channelID ? QString() : channelID);
}

// Works like toggleExpanded but on its own ID, so the filter editor and the expanded row are
// independent here.
void SidebarUIState::toggleFilterEditor(const QString &channelID)
{
    setProperty("editingFilterChannelID", m_editingFilterChannelID == channelID ? QString() : channelID);
}

QString SidebarUIState::installCommand()
{
    return QStringLiteral("sudo apt install yt-dlp");
}

void SidebarUIState::copyInstallCommand()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(installCommand());
    }
    // The toast needs a view model, while the copy above works without one.
    if (NimbTVViewModel *vm = viewModel())
        vm->showToast(nimbText(QStringLiteral("Copied `") + installCommand() + u'`',
                               u'`' + installCommand() + QStringLiteral("` kopyalandı"), language()),
                      false, false);
}

QString SidebarUIState::catalogCountText(int count)
{
    if (count <= 0)
        return {};
    if (count < 1000)
        return QString::number(count);
    // Integer division rounds down: 999 stays "999", while 1999 becomes "1K+".
    return QString::number(count / 1000) + QStringLiteral("K+");
}

QString SidebarUIState::undoLabel(int count, NimbLanguage language)
{
    const QString label = nimbText(QStringLiteral("Undo"), QStringLiteral("Geri Al"), language);
    // A single record keeps the plain label; from two up the number is added, as in "Undo (3)".
    return count >= 2 ? label + QStringLiteral(" (") + QString::number(count) + u')' : label;
}

bool SidebarUIState::missingToolBannerShown(const QString &tab, bool isDrawerOpen, bool isYtDlpAvailable)
{
    if (isYtDlpAvailable)
        return false;
    // The live tab shows the banner regardless of the drawer, the channels tab only while the
    // drawer is open, and other tabs not at all.
    return tab == QLatin1String("live") || (tab == QLatin1String("channels") && isDrawerOpen);
}

QString SidebarUIState::catalogSectionTitle(bool isFallback, bool leads, int count, NimbLanguage language)
{
    QString title;
    // Fallback is tested first and wins when both flags are set: with 4 rows the title is "Closest
    // in World Catalog (4)". Each title ends with an open parenthesis that the return closes.
    if (isFallback)
        title = nimbText(QStringLiteral("Closest in World Catalog ("), QStringLiteral("Dünya Kataloğunda En Yakın ("),
                         language);
    else if (leads)
        title = nimbText(QStringLiteral("Found in World Catalog ("), QStringLiteral("Dünya Kataloğunda Bulundu ("),
                         language);
    else
        title = nimbText(QStringLiteral("More in World Catalog ("),
                         QStringLiteral("Dünya Kataloğundaki Diğerleri ("), language);
    return title + QString::number(count) + u')';
}
