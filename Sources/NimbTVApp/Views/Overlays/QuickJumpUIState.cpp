/*
 * Turns a typed query into ranked rows and runs the chosen one. setQuery() or a change in the view
 * model leads to search(), which fills m_items from the shared index, mirrors it row for row into
 * m_results and then emits the signals. Row numbers therefore mean the same in both lists, and
 * activate() looks its row up in m_items. The selection is stored as given and clamped only when
 * read, so it survives a shrinking result list.
 */
#include "QuickJumpUIState.h"

#include "NimbProductPalette.h"
#include "NimbTVViewModel.h"
#include "NimbText.h"
#include "TVChromeUIState.h"
#include "TVComfortSettings.h"
#include "TVLibraryController.h"
#include "TVWorldController.h"

#include <type_traits>

QuickJumpUIState::QuickJumpUIState(QObject *parent)
    : QObject(parent),
      m_results(new NimbRecordListModel({"itemID", "title", "subtitle", "symbolName", "accent", "thumbnailURL", "badge",
                                         "badgeIsLive", "fillsThumbnail"},
                                        this))
{
    // showsCreate, createText and countText are computed from the query and the rows, so both
    // signals also have to announce the texts.
    connect(this, &QuickJumpUIState::queryChanged, this, &QuickJumpUIState::textsChanged);
    connect(this, &QuickJumpUIState::resultsChanged, this, &QuickJumpUIState::textsChanged);
}

void QuickJumpUIState::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void QuickJumpUIState::setViewModel(NimbTVViewModel *viewModel)
{
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        // The index is the view model's, built off this thread after the
        // library or the catalog changed; each new one is searched again.
        m_link.keep(connect(viewModel, &VM::quickJumpSearchIndexChanged, this, [this] {
            // search() reads m_index, so the new index has to be fetched first.
            rebuildIndex();
            search();
        }));
        // The favourites and the active profile are passed to the search as arguments, so a change
        // of either reruns the search and leaves m_index as it is.
        m_link.keep(connect(viewModel->world(), &TVWorldController::worldFavoriteChannelIDsChanged, this,
                            &QuickJumpUIState::search));
        m_link.keep(connect(
            viewModel->library(), &TVLibraryController::activeProfileIDChanged, this, &QuickJumpUIState::search));
        m_link.keep(connect(viewModel, &VM::languageChanged, this, &QuickJumpUIState::textsChanged));
    }
    // This also runs when the view model went away: the index becomes null and search() clears the
    // rows.
    rebuildIndex();
    search();
    emit viewModelChanged();
}

NimbLanguage QuickJumpUIState::language() const
{
    const NimbTVViewModel *vm = m_link.get();
    return vm ? vm->language() : NimbLanguage::en;
}

void QuickJumpUIState::rebuildIndex()
{
    const NimbTVViewModel *vm = m_link.get();
    m_index = vm ? vm->quickJumpSearchIndex() : nullptr;
}

void QuickJumpUIState::search()
{
    const NimbTVViewModel *vm = m_link.get();
    m_items = vm && m_index ? QuickJumpSearchEngine::search(
                  m_query, *m_index, vm->library()->activeProfileID(), vm->world()->worldFavoriteChannelIDs(), resultLimit)
                            : QList<QuickJumpSearchItem>();
    QList<QVariantMap> records;
    records.reserve(m_items.size());
    for (const QuickJumpSearchItem &item : std::as_const(m_items)) {
        // badgeIsLive below is read from this text, so the literal there has to match the one
        // badgeText() returns for a live channel.
        const QString badge = badgeText(item.kind);
        records << QVariantMap{
            {QStringLiteral("itemID"), item.id},
            {QStringLiteral("title"), item.title},
            {QStringLiteral("subtitle"), item.subtitle},
            {QStringLiteral("symbolName"), item.symbolName},
            {QStringLiteral("accent"), nimbColorFromHexString(item.accentHex)},
            {QStringLiteral("thumbnailURL"), item.thumbnailURLString.value_or(QString())},
            {QStringLiteral("badge"), badge},
            {QStringLiteral("badgeIsLive"), badge == QLatin1String("LIVE")},
            {QStringLiteral("fillsThumbnail"), std::holds_alternative<QuickJumpProgramTarget>(item.kind)},
        };
    }
    m_results->setRecords(records);
    emit resultsChanged();
    // A new row count can move the clamped selection even though m_selectedIndex stays the same.
    emit selectionChanged();
}

void QuickJumpUIState::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    // Reset before the signals so that the first row is highlighted for the new query; search()
    // emits selectionChanged() for it.
    m_selectedIndex = 0;
    emit queryChanged();
    search();
}

void QuickJumpUIState::setSelectedIndex(int index)
{
    if (m_selectedIndex == index)
        return;
    m_selectedIndex = index;
    emit selectionChanged();
}

int QuickJumpUIState::effectiveSelection() const
{
    if (m_items.isEmpty())
        return 0;
    // With 4 rows a stored 10 gives 3 and a stored -1 gives 0. The empty case has returned above
    // because std::clamp needs an upper bound that is not below the lower one.
    return std::clamp(m_selectedIndex, 0, int(m_items.size()) - 1);
}

void QuickJumpUIState::moveUp()
{
    // Adding n before subtracting keeps the dividend from going negative: with 5 rows, row 0 goes
    // to (0 + 5 - 1) % 5 = 4. The step starts from the clamped row, the one the user sees
    // highlighted.
    if (const int n = count())
        setSelectedIndex((effectiveSelection() + n - 1) % n);
}

void QuickJumpUIState::moveDown()
{
    if (const int n = count())
        setSelectedIndex((effectiveSelection() + 1) % n);
}

void QuickJumpUIState::submit()
{
    // Without rows this passes 0, which activate() rejects because 0 >= count().
    activate(effectiveSelection());
}

void QuickJumpUIState::activate(int row)
{
    NimbTVViewModel *vm = m_link.get();
    if (!vm || row < 0 || row >= count())
        return;
    // The view model closes the palette first, which drops this object.
    const QuickJumpSearchItem item = m_items.at(row);
    vm->executeQuickJump(item);
}

void QuickJumpUIState::close()
{
    if (NimbTVViewModel *vm = m_link.get())
        vm->chrome()->setQuickJumpVisible(false);
}

void QuickJumpUIState::createChannel()
{
    NimbTVViewModel *vm = m_link.get();
    const QString text = m_query.trimmed();
    if (!vm || text.isEmpty())
        return;
    // Closing the palette can drop this object, so from here on only the locals vm and text are
    // used.
    vm->chrome()->setQuickJumpVisible(false);
    vm->library()->addChannels(text, false, true);
}

bool QuickJumpUIState::showsCreate() const
{
    return m_items.isEmpty() && !m_query.trimmed().isEmpty();
}

QString QuickJumpUIState::placeholderText() const
{
    return nimbText(
        QStringLiteral("Jump to any World IPTV channel (TRT, BBC, CNN...), profile channel, or mosaic..."),
        QStringLiteral("Dünya IPTV kanalı (TRT, BBC, CNN...), profil kanalı veya mozaik ara..."), language());
}

QString QuickJumpUIState::emptyText() const
{
    return nimbText(QStringLiteral("No matching channels or programs"),
                    QStringLiteral("Eşleşen kanal veya program bulunamadı"), language());
}

QStringList QuickJumpUIState::footerHints() const
{
    const NimbLanguage lang = language();
    return {QStringLiteral("↑↓ ") + nimbText(QStringLiteral("Navigate"), QStringLiteral("Gezin"), lang),
            QStringLiteral("↵ ") + nimbText(QStringLiteral("Tune"), QStringLiteral("Aç"), lang),
            QStringLiteral("Esc ") + nimbText(QStringLiteral("Close"), QStringLiteral("Kapat"), lang)};
}

QString QuickJumpUIState::badgeText(const QuickJumpItemKind &kind)
{
    // The last branch takes every alternative not named before it, so a new kind needs its own
    // branch unless it has quality and countryCode too. A profile with 12 channels reads "12 ch".
    return std::visit(
        [](const auto &target) -> QString {
            using T = std::decay_t<decltype(target)>;
            if constexpr (std::is_same_v<T, QuickJumpChannelTarget>) {
                return target.isLive ? QStringLiteral("LIVE") : QStringLiteral("CH");
            } else if constexpr (std::is_same_v<T, QuickJumpProgramTarget>) {
                return target.duration;
            } else if constexpr (std::is_same_v<T, QuickJumpMosaicTarget>) {
                return layoutLabel(target.layout);
            } else if constexpr (std::is_same_v<T, QuickJumpProfileTarget>) {
                return QString::number(target.channelCount) + QStringLiteral(" ch");
            } else {
                return target.quality.value_or(target.countryCode);
            }
        },
        kind);
}

QString QuickJumpUIState::createText(const QString &query, NimbLanguage language)
{
    const QString quoted = QLatin1Char('"') + query + QLatin1Char('"');
    return nimbText(QStringLiteral("Create new channel for ") + quoted,
                    quoted + QStringLiteral(" için yeni kanal oluştur"), language);
}

QString QuickJumpUIState::countText(int count, NimbLanguage language)
{
    return QString::asprintf("%lld ", qlonglong(count))
           + nimbText(QStringLiteral("matches"), QStringLiteral("sonuç"), language);
}
