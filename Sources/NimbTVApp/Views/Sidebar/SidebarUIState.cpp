/*
 * Turns the view model's state into the texts, flags and rows the sidebar binds to, and passes the
 * sidebar's input on as calls to the view model's controllers. setViewModel connects the signals.
 * Plain getters compute on read and depend on the changed signal to be read again, while the three
 * record lists and the QR address are stored copies that a refresh method has to rebuild. A list
 * refresh replaces its rows first and then emits changed, so getters that use a row count see the
 * new one. Without a view model the getters give neutral values and the lists are empty.
 */
#include "SidebarUIState.h"

#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "NimbText.h"
#include "PhoneRemoteQRImageProvider.h"
#include "TVLibraryController.h"
#include "TVRecorderService.h"
#include "TVServicesController.h"
#include "WorldIPTVCountry.h"
#include "YouTubeDiscoveryService.h"
#include "TVWorldController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>

namespace {

// One live search offered as a button. The label is chosen by language when liveCategories()
// builds its list; the query goes out beside it, ready to be handed to addLiveCategory.
struct LiveCategory
{
    const char16_t *en;
    const char16_t *tr;
    const char16_t *query; // the same in both languages
};

// liveCategories() lists the entries in this order. UTF-16 literals keep the Turkish letters
// intact, since text16 reads them as UTF-16 directly.
const LiveCategory kLiveCategories[] = {
    {u"Turkish Live News", u"Canlı Haber TR", u"canlı haber yayını"},
    {u"World News Live", u"Dünya Haberleri 24/7", u"world news live 24/7"},
    {u"NASA Space Live", u"NASA & Uzay Canlı", u"NASA ISS live earth"},
    {u"Finance & Markets Live", u"Ekonomi & Borsa Canlı", u"ekonomi borsa canlı yayın"},
    {u"Lo-Fi Radio 24/7", u"Lo-Fi Radyo 24/7", u"lofi hip hop radio live"},
    {u"World Webcams Live", u"Doğa & Şehir Kameraları", u"live city nature webcam 4k"},
    {u"Sports Live", u"Spor & Gündem Canlı", u"spor canlı yayın"},
    {u"Tech Live", u"Teknoloji & AI Canlı", u"tech ai live stream"},
};

// A first topic of a ready-made profile. createModePack passes the text and the live flag on as a
// pair.
struct ModePackTopic
{
    const char16_t *text; // the same in both languages
    bool live;
};

// A ready-made profile: its name in two languages, its look, and the topics it starts with.
struct ModePack
{
    const char16_t *en;
    const char16_t *tr;
    const char16_t *icon;
    const char16_t *hex;
    // The size is fixed at three. A pack that listed fewer would leave entries with a null text,
    // and the loop in createModePack would still visit them.
    ModePackTopic topics[3];
};

// A pack's position is its identity: modePacks() lists the packs in this order and createModePack
// takes the same index, so both must keep reading this one table.
const ModePack kModePacks[] = {
    {u"Focus & Work", u"Çalışma & Odak", u"laptopcomputer", u"#47E6C1",
     {{u"lofi hip hop radio live", true}, {u"ambient study music", false}, {u"Swift & AI tech", false}}},
    {u"Evening Documentary", u"Akşam Belgesel", u"globe.europe.africa.fill", u"#FFA95C",
     {{u"uzay belgeseli", false}, {u"doğa belgeseli 4k", false}, {u"tarih belgeseli", false}}},
    {u"Live News & Markets", u"Canlı Haber & Ekonomi", u"newspaper.fill", u"#FF6B9D",
     {{u"canlı haber yayını", true}, {u"world news live", true}, {u"ekonomi borsa canlı", true}}},
};

// Reads up to the terminating zero, so it fits the string literals of the tables above and not a
// buffer without an end mark.
QString text16(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// QUuid::fromString answers unreadable text with the null id, so malformed text, empty text and
// the null id itself end up as "no id". Braces are optional, which matters because the profile
// rows carry their ids without them.
std::optional<QUuid> uuidFrom(const QString &text)
{
    const QUuid id = QUuid::fromString(text);
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

} // namespace

// The names given to the models are the keys the refresh methods put into their rows, so a renamed
// role has to change in both places. The models are children of this object and are deleted with
// it. Passing inputChanged on as changed also lets canLockPIN follow the PIN draft while it is
// typed.
SidebarUIState::SidebarUIState(QObject *parent)
    : QObject(parent),
      m_catalogResults(new NimbRecordListModel({"worldChannelID", "name", "flag", "isHealthy", "isActive"}, this)),
      m_favoritePrograms(new NimbRecordListModel({"programID", "title", "duration"}, this)),
      m_profileRows(new NimbRecordListModel(
          {"profileID", "name", "iconName", "accentHex", "countText", "isLocked", "isActive"}, this))
{
    // The banner follows the drawer.
    connect(this, &SidebarUIState::inputChanged, this, &SidebarUIState::changed);
}

// setViewModel may have run before this point, and a QR refresh that finds no image provider
// leaves the address empty. Looking once more here picks up a picture that was already there.
void SidebarUIState::componentComplete()
{
    // The engine (and its image provider) is known from here on.
    refreshPhoneRemoteQR();
}

// The cast gives null both for null and for an object of another type, so either reaches
// setViewModel as "no view model".
void SidebarUIState::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void SidebarUIState::setViewModel(NimbTVViewModel *viewModel)
{
    // When the link reports nothing to do, the method ends here: no second set of connections is
    // made and no signal goes out.
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        // These signals feed getters that compute on read, such as the undo pill and the
        // missing-tool banner, so asking QML to read again is enough.
        for (const auto signal : {&VM::deletionUndoStackChanged, &VM::latestUndoSummaryChanged,
                                  &VM::hasUndoRecordChanged, &VM::isUndoBannerDismissedChanged,
                                  &VM::selectedSidebarTabChanged})
            m_link.keep(connect(viewModel, signal, this, &SidebarUIState::changed));
        // The active profile and its channel count appear in the scope label and the list header,
        // and help decide whether the filter field shows.
        for (const auto signal : {&TVLibraryController::activeProfileChanged, &TVLibraryController::channelCountChanged})
            m_link.keep(connect(viewModel->library(), signal, this, &SidebarUIState::changed));
        m_link.keep(connect(viewModel->world(), &TVWorldController::worldCatalogChanged, this, &SidebarUIState::changed));
        TVSidebarSearchController *const search = viewModel->library()->sidebarSearch();
        // The typed text and the shown result have separate signals. hasQuery follows the text at
        // once, while the catalog rows wait for the shown result to change.
        m_link.keep(connect(search, &TVSidebarSearchController::sidebarChannelSearchChanged, this,
            &SidebarUIState::changed));
        m_link.keep(connect(search, &TVSidebarSearchController::sidebarSearchShownChanged, this,
            &SidebarUIState::refreshCatalogResults));
        // The catalog rows hold no translated text, but this refresh ends with changed, which
        // makes the translated getters be read again in the new language.
        m_link.keep(connect(viewModel, &VM::languageChanged, this, &SidebarUIState::refreshCatalogResults));
        // The rows store isActive as a plain value, so tuning another world channel needs new rows
        // and not just a signal.
        m_link.keep(connect(viewModel->stage(), &TVStageController::activeWorldChannelChanged, this,
            &SidebarUIState::refreshCatalogResults));
        // Health is also stored in the rows, so a local override has to rebuild them.
        m_link.keep(connect(viewModel->world(), &TVWorldController::worldLocalHealthOverridesChanged, this,
                            &SidebarUIState::refreshCatalogResults));
        m_link.keep(connect(viewModel->library(), &TVLibraryController::favoriteProgramsChanged, this,
            &SidebarUIState::refreshFavoritePrograms));
        // The profile rows store their count line as finished text ("12 channels" or "12 kanal"),
        // so a language change must build them again.
        m_link.keep(connect(viewModel, &VM::languageChanged, this, &SidebarUIState::refreshProfileRows));
        for (const auto signal :
            { &TVLibraryController::profilesChanged, &TVLibraryController::activeProfileIDChanged })
            m_link.keep(connect(viewModel->library(), signal, this, &SidebarUIState::refreshProfileRows));
        m_link.keep(
            connect(viewModel->services(), &TVServicesController::phoneRemoteQRImageChanged, this,
                    &SidebarUIState::refreshPhoneRemoteQR));
        // The recorder may be null; isRecording() makes the same test before it asks.
        if (TVRecorderService *recorder = viewModel->recorder())
            m_link.keep(connect(recorder, &TVRecorderService::isRecordingChanged, this, &SidebarUIState::changed));
    }
    // This part also runs when the view model was taken away, and then empties the lists and the
    // QR address.
    refreshCatalogResults();
    refreshFavoritePrograms();
    refreshProfileRows();
    refreshPhoneRemoteQR();
    // Emitted last, so a handler that reacts to the new view model finds the lists already
    // rebuilt.
    emit viewModelChanged();
}

// Without a view model the texts still need a language, so the current one stands in.
NimbLanguage SidebarUIState::language() const
{
    return viewModel() ? viewModel()->language() : NimbLanguage::current();
}

// Rebuilds the world catalog rows from the search result on show. Flag, health and active state
// are worked out here and frozen into the row, which is why setViewModel connects the signals
// behind them to this method.
void SidebarUIState::refreshCatalogResults()
{
    QList<QVariantMap> rows;
    if (NimbTVViewModel *vm = viewModel()) {
        // There may be no active world channel; the test in the row then gives false for isActive
        // before any id is compared.
        const auto &active = vm->stage()->activeWorldChannel();
        for (const WorldIPTVChannel &channel : vm->library()->sidebarSearch()->shownSidebarSearch().catalogChannels)
            rows.append({{QStringLiteral("worldChannelID"), channel.id},
                         {QStringLiteral("name"), channel.name},
                         {QStringLiteral("flag"), WorldIPTVCountryHelper::flag(channel.countryCode)},
                         {QStringLiteral("isHealthy"),
                          vm->world()->effectiveWorldChannelHealth(channel) == TVChannelHealthStatus::healthy},
                         {QStringLiteral("isActive"), active && active->id == channel.id}});
    }
    m_catalogResults->setRecords(rows);
    // Must follow setRecords: catalogTitle() reads its count from the model, and an earlier signal
    // would let it show the old number.
    emit changed();
}

// Copies the head of the favourites list into rows; the full number is reported apart by
// favoriteProgramCount().
void SidebarUIState::refreshFavoritePrograms()
{
    QList<QVariantMap> rows;
    if (NimbTVViewModel *vm = viewModel()) {
        const QList<TVProgram> &programs = vm->library()->favoritePrograms();
        // The smaller of the limit and the list size bounds the loop. With 14 favourites it makes
        // 10 rows while favoriteProgramCount() says 14; with 4 it makes 4.
        for (int i = 0; i < std::min<int>(listedFavoriteLimit, int(programs.size())); ++i)
            rows.append({{QStringLiteral("programID"), programs.at(i).id},
                         {QStringLiteral("title"), programs.at(i).title},
                         {QStringLiteral("duration"), programs.at(i).formattedDuration()}});
    }
    m_favoritePrograms->setRecords(rows);
    emit changed();
}

int SidebarUIState::favoriteProgramCount() const
{
    return viewModel() ? int(viewModel()->library()->favoritePrograms().size()) : 0;
}

bool SidebarUIState::isRecording() const
{
    return viewModel() && viewModel()->recorder() && viewModel()->recorder()->isRecording();
}

// Dismissing the banner hides the pill even though the undo record still exists.
bool SidebarUIState::showsUndoPill() const
{
    return viewModel() && viewModel()->hasUndoRecord() && !viewModel()->isUndoBannerDismissed();
}

QString SidebarUIState::undoSummary() const
{
    return viewModel() ? viewModel()->latestUndoSummary() : QString();
}

// Without a view model the count is 0, which undoLabel shows as the bare word.
QString SidebarUIState::undoButtonText() const
{
    return undoLabel(viewModel() ? viewModel()->deletionUndoCount() : 0, language());
}

bool SidebarUIState::isYtDlpAvailable() const
{
    return viewModel() && viewModel()->discovery() && viewModel()->discovery()->isAvailable();
}

// The view model is tested first because isYtDlpAvailable() is also false without one, which would
// otherwise read as a missing tool.
bool SidebarUIState::showsMissingToolBanner() const
{
    return viewModel()
        && missingToolBannerShown(viewModel()->selectedSidebarTabQml(), m_isAddChannelDrawerOpen, isYtDlpAvailable());
}

QString SidebarUIState::myListScopeText() const
{
    return nimbText(QStringLiteral("My List"), QStringLiteral("Listem"), language()) + QStringLiteral(" (")
        + QString::number(profileChannelCount()) + u')';
}

QString SidebarUIState::worldScopeText() const
{
    const QString label = nimbText(QStringLiteral("World"), QStringLiteral("Dünya"), language());
    // The catalog is optional until it is loaded; a missing one counts as 0, like an empty one.
    const int count = viewModel() && viewModel()->world()->worldCatalog() ? int(viewModel()->world()->worldCatalog()->channels.size()) : 0;
    const QString countText = catalogCountText(count);
    // A count of 0 gives an empty count text, so the label stands alone as "World" with no "(0)".
    // With 12345 channels it becomes "World (12K+)".
    return countText.isEmpty() ? label : label + QStringLiteral(" (") + countText + u')';
}

// The number is that of the channels on show and not of the whole profile: when a search leaves 3
// of 40 channels, this says 3 while myListScopeText() still says 40.
QString SidebarUIState::listHeaderText() const
{
    if (!viewModel())
        return {};
    return viewModel()->library()->activeProfile().name + QStringLiteral(" (")
        + QString::number(viewModel()->library()->sidebarSearch()->shownSidebarSearch().profileChannels.size())
        + u')';
}

int SidebarUIState::profileChannelCount() const
{
    return viewModel() ? int(viewModel()->library()->activeProfile().channels.size()) : 0;
}

// The field shows once there is something to search: a channel in the active profile, or a loaded
// catalog even if the profile is empty.
bool SidebarUIState::showsFilterField() const
{
    return viewModel() && (profileChannelCount() > 0 || viewModel()->world()->worldCatalog().has_value());
}

// Trimmed first, so a field holding just spaces counts as no query.
bool SidebarUIState::hasQuery() const
{
    return viewModel() && !viewModel()->library()->sidebarSearch()->sidebarChannelSearch().trimmed().isEmpty();
}

// Having no view model counts as empty here, so the answer is true where most flags of this class
// fall back to false.
bool SidebarUIState::isResultEmpty() const
{
    return !viewModel() || viewModel()->library()->sidebarSearch()->shownSidebarSearch().isEmpty();
}

QString SidebarUIState::fallbackNoticeText() const
{
    if (!viewModel() || !hasQuery())
        return {};
    const SidebarChannelSearchResult &result
        = viewModel()->library()->sidebarSearch()->shownSidebarSearch();
    // The notice describes the profile's rows, so with none listed it stays away even if the
    // fallback was used.
    if (result.profileChannels.isEmpty() || !result.profileUsedIntuitiveFallback)
        return {};
    return result.catalogMatchesPrioritized
        ? nimbText(QStringLiteral("Similar in this profile"), QStringLiteral("Bu profildeki benzer kanallar"),
                   language())
        : nimbText(QStringLiteral("Closest matches in this profile"),
                   QStringLiteral("Tam eşleşme yok — profildeki en yakın kanallar"), language());
}

bool SidebarUIState::catalogLeads() const
{
    return viewModel() && viewModel()->library()->sidebarSearch()->shownSidebarSearch().catalogMatchesPrioritized;
}

bool SidebarUIState::catalogIsFallback() const
{
    return viewModel()
        && viewModel()->library()->sidebarSearch()->shownSidebarSearch().catalogUsedIntuitiveFallback;
}

// The count comes from the model's rows, so the title agrees with what is listed beneath it.
QString SidebarUIState::catalogTitle() const
{
    return catalogSectionTitle(catalogIsFallback(), catalogLeads(), m_catalogResults->count(), language());
}

void SidebarUIState::submitHybridInput()
{
    const QString text = m_topicInput.trimmed();
    // Blank input returns before the field is emptied, so typed spaces stay where they are.
    if (text.isEmpty())
        return;
    // Set through the property system so that inputChanged is emitted and QML sees the empty
    // field; a plain assignment to the member would change it silently. The trimmed text was
    // copied beforehand.
    setProperty("topicInput", QString());
    // The second argument is false here and true in the live tab's two actions, which is what sets
    // a live search apart.
    if (NimbTVViewModel *vm = viewModel())
        vm->library()->addChannels(text, false, true);
}

// Holding a single id is what keeps one row open at a time. With "a" open, pressing "b" moves
// straight to "b", and pressing "b" again leaves the empty id, meaning none.
void SidebarUIState::toggleExpanded(const QString &channelID)
{
    setProperty("expandedChannelID", m_expandedChannelID == channelID ? QString() : channelID);
}

// Kept in a field of its own, so the filter editor opens and closes independently of the expanded
// row.
void SidebarUIState::toggleFilterEditor(const QString &channelID)
{
    setProperty("editingFilterChannelID", m_editingFilterChannelID == channelID ? QString() : channelID);
}

// Both the clipboard text and the toast are built from this, so the user is told exactly what was
// copied.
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
    // Integer division drops the rest: 1999 gives 1 and shows "1K+", and 12345 gives "12K+". The
    // plus sign says the true count may be higher.
    return QString::number(count / 1000) + QStringLiteral("K+");
}

QString SidebarUIState::undoLabel(int count, NimbLanguage language)
{
    const QString label = nimbText(QStringLiteral("Undo"), QStringLiteral("Geri Al"), language);
    return count >= 2 ? label + QStringLiteral(" (") + QString::number(count) + u')' : label;
}

// The drawer matters on the channels tab alone; on tabs other than these two the result is false
// whatever its state.
bool SidebarUIState::missingToolBannerShown(const QString &tab, bool isDrawerOpen, bool isYtDlpAvailable)
{
    if (isYtDlpAvailable)
        return false;
    return tab == QLatin1String("live") || (tab == QLatin1String("channels") && isDrawerOpen);
}

QString SidebarUIState::catalogSectionTitle(bool isFallback, bool leads, int count, NimbLanguage language)
{
    // The three openings end with an open bracket that the return line closes after the number: a
    // fallback with 7 rows reads "Closest in World Catalog (7)".
    QString title;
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

// Built anew on each read, so the labels follow the language as soon as changed is emitted.
QVariantList SidebarUIState::liveCategories() const
{
    QVariantList list;
    for (const LiveCategory &category : kLiveCategories)
        list.append(QVariantMap{{QStringLiteral("label"), nimbText(text16(category.en), text16(category.tr), language())},
                                {QStringLiteral("query"), text16(category.query)}});
    return list;
}

void SidebarUIState::submitLiveInput()
{
    const QString text = m_liveInput.trimmed();
    if (text.isEmpty())
        return;
    setProperty("liveInput", QString());
    if (NimbTVViewModel *vm = viewModel())
        vm->library()->addChannels(text, true, true);
}

// The query comes from a category and not from a field, so there is nothing to trim or empty.
void SidebarUIState::addLiveCategory(const QString &query)
{
    if (NimbTVViewModel *vm = viewModel())
        vm->library()->addChannels(query, true, true);
}

void SidebarUIState::submitM3UURL()
{
    const QString text = m_m3uURLInput.trimmed();
    if (text.isEmpty())
        return;
    // Emptied before the address is tested: a refused one does not stay behind.
    setProperty("m3uURLInput", QString());
    if (NimbTVViewModel *vm = viewModel())
        vm->library()->importM3UFromURLString(text);
}

// Rebuilds the profile rows. Count text, lock and active state are stored as values, so a change
// to any of them shows up when this runs again.
void SidebarUIState::refreshProfileRows()
{
    QList<QVariantMap> rows;
    if (NimbTVViewModel *vm = viewModel()) {
        // Ids go out as text without braces. The row actions receive that same text, and
        // pressLockButton compares it as a string with pinTargetProfileID, so the format must stay
        // the same throughout.
        for (const TVProfile &profile : vm->library()->profiles())
            rows.append({ { QStringLiteral("profileID"), profile.id.toString(QUuid::WithoutBraces) },
                { QStringLiteral("name"), profile.name }, { QStringLiteral("iconName"), profile.iconName },
                { QStringLiteral("accentHex"), profile.accentHex },
                { QStringLiteral("countText"), channelCountText(int(profile.channels.size()), language()) },
                { QStringLiteral("isLocked"), profile.isPINProtected() },
                { QStringLiteral("isActive"), profile.id == vm->library()->activeProfileID() } });
    }
    m_profileRows->setRecords(rows);
    emit changed();
}

// With a single profile this is false, so the view can hold back deletion of the last one.
bool SidebarUIState::canDeleteProfiles() const
{
    return viewModel() && viewModel()->library()->profiles().size() >= 2;
}

QVariantList SidebarUIState::modePacks() const
{
    QVariantList list;
    for (const ModePack &pack : kModePacks)
        list.append(QVariantMap{{QStringLiteral("title"), nimbText(text16(pack.en), text16(pack.tr), language())},
                                {QStringLiteral("icon"), text16(pack.icon)},
                                {QStringLiteral("hex"), text16(pack.hex)}});
    return list;
}

// Text that is no valid id is ignored, because the id is tested before it is dereferenced.
void SidebarUIState::switchToProfile(const QString &profileID)
{
    if (NimbTVViewModel *vm = viewModel(); vm && uuidFrom(profileID))
        vm->library()->requestSwitchProfile(*uuidFrom(profileID));
}

void SidebarUIState::deleteProfile(const QString &profileID)
{
    if (NimbTVViewModel *vm = viewModel(); vm && uuidFrom(profileID))
        vm->library()->deleteProfile(*uuidFrom(profileID));
}

void SidebarUIState::pressLockButton(const QString &profileID)
{
    NimbTVViewModel *vm = viewModel();
    const std::optional<QUuid> id = uuidFrom(profileID);
    if (!vm || !id)
        return;
    const auto &profiles = vm->library()->profiles();
    const auto it = std::find_if(profiles.cbegin(), profiles.cend(), [&](const TVProfile &p) { return p.id == *id; });
    // The row may refer to a profile that has since gone; then nothing happens.
    if (it == profiles.cend())
        return;
    // The lock state is read from the library at this moment and not from the row that was
    // pressed.
    if (it->isPINProtected()) {
        // The view model asks the lock's own PIN before it removes it.
        vm->library()->setProfilePIN(*id, std::optional<QString>());
        return;
    }
    // Pressing the button of the row whose PIN line is open closes it; pressing that of another
    // unlocked row moves the line there.
    setProperty("pinTargetProfileID", m_pinTargetProfileID == profileID ? QString() : profileID);
    // The draft is emptied on opening, closing and moving, so digits typed for one profile are not
    // carried over to another.
    setProperty("pinDraft", QString());
}

void SidebarUIState::lockPINTarget()
{
    NimbTVViewModel *vm = viewModel();
    const std::optional<QUuid> id = uuidFrom(m_pinTargetProfileID);
    // Tested before anything is emptied, so a draft that is not yet a full PIN stays in the field
    // with its line open.
    if (!vm || !id || !canLockPIN())
        return;
    // A copy is needed because m_pinDraft is emptied two lines further down, before the library
    // receives the PIN.
    const QString draft = m_pinDraft;
    setProperty("pinTargetProfileID", QString());
    setProperty("pinDraft", QString());
    vm->library()->setProfilePIN(*id, std::optional<QString>(draft));
}

void SidebarUIState::createCustomProfile()
{
    const QString name = m_newProfileName.trimmed();
    if (name.isEmpty())
        return;
    setProperty("newProfileName", QString());
    if (NimbTVViewModel *vm = viewModel())
        vm->library()->createProfile(name, QStringLiteral("tv.fill"), QStringLiteral("#7CA4FF"));
}

void SidebarUIState::createModePack(int index)
{
    NimbTVViewModel *vm = viewModel();
    // Valid indexes run from 0 to the table size less one, so 0 to 2 for the three packs; anything
    // else is ignored.
    if (!vm || index < 0 || index >= int(std::size(kModePacks)))
        return;
    const ModePack &pack = kModePacks[index];
    QList<std::pair<QString, bool>> topics;
    for (const ModePackTopic &topic : pack.topics)
        topics.append({text16(topic.text), topic.live});
    // The name is resolved in the language of this moment and handed over as plain text.
    vm->library()->createProfile(
        nimbText(text16(pack.en), text16(pack.tr), language()), text16(pack.icon), text16(pack.hex), topics);
}

// Asks the library's own PIN rule, so the button does not carry a second copy of it.
bool SidebarUIState::pinLockEnabled(const QString &draft)
{
    return TVLibraryController::normalizedPIN(draft).has_value();
}

QString SidebarUIState::channelCountText(int count, NimbLanguage language)
{
    return QString::number(count) + u' ' + nimbText(QStringLiteral("channels"), QStringLiteral("kanal"), language);
}

// Used both to look the provider up in the engine and to build the image address, so the two
// cannot drift apart.
QString SidebarUIState::phoneRemoteImageProviderID()
{
    return QStringLiteral("phoneremote");
}

// Publishes the current QR picture under a fresh address, or an empty address when the picture,
// the engine or the provider is absent. The first picture ends in "/qr/1", the next in "/qr/2".
void SidebarUIState::refreshPhoneRemoteQR()
{
    NimbTVViewModel *vm = viewModel();
    const std::optional<QImage> image = vm ? vm->services()->phoneRemoteQRImage() : std::nullopt;
    QString source;
    auto *provider = dynamic_cast<PhoneRemoteQRImageProvider *>(
        qmlEngine(this) ? qmlEngine(this)->imageProvider(phoneRemoteImageProviderID()) : nullptr);
    if (image && !image->isNull() && provider) {
        // A new address for every new picture, so the view asks again.
        source = QStringLiteral("image://") + phoneRemoteImageProviderID() + QStringLiteral("/qr/")
            + QString::number(++m_phoneRemoteQRSerial);
        // The picture is handed over before the address is announced below, so the request that
        // the new address causes finds it in place.
        provider->setImage(*image);
    }
    // A new picture has a new serial and thus a new address, so this return catches the case where
    // the address was empty and stays empty.
    if (source == m_phoneRemoteQRSource)
        return;
    m_phoneRemoteQRSource = source;
    emit phoneRemoteQRSourceChanged();
}

void SidebarUIState::copyRemoteLink()
{
    NimbTVViewModel *vm = viewModel();
    // Without a remote address the clipboard is left alone and no toast appears.
    if (!vm || !vm->services()->phoneRemoteURL())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(*vm->services()->phoneRemoteURL());
    }
    vm->showToast(nimbText(QStringLiteral("Remote URL copied"), QStringLiteral("Kumanda adresi kopyalandı"), language()),
                  false, false);
}
