// Channels and guide data from outside sources: an Xtream Codes server's live
// channels, XMLTV guides by address or from a file, and a folder of videos as
// one personal channel.

#include "TVLibraryController.h"

#include "NimbAppLogger.h"

#include "LocalFolderChannelService.h"
#include "NimbText.h"
#include "TVChannelImport.h"
#include "XtreamAndXMLTVService.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <QCoreApplication>
#include <QFileInfo>

namespace {

const QString kSourcesLog = QStringLiteral("sources");

// The user-facing text of what an Xtream or guide request threw.
QString sourceFailureText(const std::exception_ptr &error, NimbLanguage language)
{
    // An exception_ptr can't be inspected directly, so it is rethrown here and sorted by type.
    // Handlers are tried in order, which is why the two service errors stand before
    // std::exception: their own descriptions are the ones to show. Anything that is not a
    // std::exception falls through the empty last handler to the general sentence below.
    try {
        std::rethrow_exception(error);
    } catch (const XtreamError &e) {
        return e.errorDescription(language);
    } catch (const TVNetworkError &e) {
        return e.errorDescription();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) { }
    return nimbText(QStringLiteral("The request failed."), QStringLiteral("İstek başarısız oldu."), language);
}

// Channels a guide holds: the index files each channel under several keys (its
// id and name, plain and folded), so its programmes' channel ids are counted.
QString guideChannelCount(const XMLTVGuideIndex &index)
{
    // The set keeps one id per channel however many keys lead to it: if a channel is filed under
    // its id and again under its name, both entry lists begin with the same channelID and count
    // once. Only the first entry is looked at, so the count relies on each list holding the
    // programmes of a single channel. Keys with an empty list add nothing.
    QSet<QString> channels;
    for (const QList<XMLTVProgramEntry> &entries : index) {
        if (!entries.isEmpty())
            channels.insert(entries.first().channelID);
    }
    return QString::number(channels.size());
}

// A sentence of a toast without its full stop, to be joined with others.
QString withoutFullStop(QString sentence)
{
    // Removes one character at most, so "Guide cut short." becomes "Guide cut short", while a text
    // without a final stop comes back unchanged.
    if (sentence.endsWith(u'.'))
        sentence.chop(1);
    return sentence;
}

// The toast after a guide loaded: its message, then what the guide lost or had
// repaired: kept in part (and how many programmes), places that were not UTF-8,
// characters XML does not allow (read as U+FFFD, as a playlist's bad bytes are),
// references to undefined entities left out.
QString guideLoadedText(const QString &en, const QString &tr, const XMLTVGuideParseResult &result,
    NimbLanguage language)
{
    // Both languages are built side by side as lists of sentences, each without its full stop, and
    // only the closing line picks one. A new notice therefore has to be added to both lists. Stops
    // are put in by the join.
    QStringList english { en };
    QStringList turkish { tr };
    if (result.error) {
        english << withoutFullStop(result.error->description(NimbLanguage::en));
        turkish << withoutFullStop(result.error->description(NimbLanguage::tr));
    }
    if (const qsizetype places = result.placesWithInvalidUTF8; places > 0) {
        english << (places == 1
                ? QStringLiteral("1 place in the guide was not valid UTF-8; its unreadable characters show as \uFFFD")
                : QStringLiteral(
                    "%1 places in the guide were not valid UTF-8; their unreadable characters show as \uFFFD")
                      .arg(places));
        // Turkish keeps the noun singular after a number, so one sentence serves for 1 and for
        // many, unlike the English pair above.
        turkish << QStringLiteral(
            "Rehberde %1 yer geçerli UTF-8 değildi; okunamayan karakterler \uFFFD olarak görünüyor")
                       .arg(places);
    }
    if (const qsizetype controls = result.controlCharacters; controls > 0) {
        english << (controls == 1 ? QStringLiteral("1 control character in the guide shows as \uFFFD")
                                  : QStringLiteral("%1 control characters in the guide show as \uFFFD").arg(controls));
        turkish << QStringLiteral("Rehberdeki %1 denetim karakteri \uFFFD olarak görünüyor").arg(controls);
    }
    if (const qsizetype entities = result.undefinedEntities; entities > 0) {
        english << (entities == 1 ? QStringLiteral("1 reference to an undefined entity was left out")
                                  : QStringLiteral("%1 references to undefined entities were left out").arg(entities));
        turkish << QStringLiteral("Tanımsız varlıklara %1 başvuru çıkarıldı").arg(entities);
    }
    // The size of the English list decides for both languages, as each notice adds to both. A lone
    // message "A" stays "A" with no stop, while "A" with one notice "B" becomes "A. B.".
    const QString stop = english.size() > 1 ? QStringLiteral(".") : QString();
    return nimbText(english.join(QStringLiteral(". ")) + stop, turkish.join(QStringLiteral(". ")) + stop, language);
}

// Why a guide that loaded nothing is refused: the parser's reason.
QString guideRefusalText(const XMLTVGuideParseResult &result, NimbLanguage language)
{
    // A parse can end with an empty index and no error of its own; it is then described as a guide
    // without programmes, so the user is given a reason either way.
    return result.error.value_or(XMLTVGuideError { XMLTVGuideError::Kind::noProgrammes, 0 }).description(language);
}

// Notes in the log what a loaded guide (`what`) lost or had repaired.
void logGuideRepairs(NimbAppLogger &log, const QString &what, const XMLTVGuideParseResult &result)
{
    // The log is written in English whatever language the toast uses. The parser's error and the
    // repair counts are separate lines, because a guide can have either one without the other.
    if (result.error)
        log.info(what + QStringLiteral(": ") + result.error->description(NimbLanguage::en), kSourcesLog);
    if (result.placesWithInvalidUTF8 > 0 || result.controlCharacters > 0 || result.undefinedEntities > 0)
        log.info(what
                + QStringLiteral(": %1 places were not valid UTF-8, %2 control characters replaced, %3 undefined "
                                 "entities left out")
                      .arg(result.placesWithInvalidUTF8)
                      .arg(result.controlCharacters)
                      .arg(result.undefinedEntities),
            kSourcesLog);
}

} // namespace

// Returns as soon as the import first has to wait; the returned task is not kept and the import
// reports through toasts, signals and the loading flag. The flag is raised before the coroutine
// starts, so each of its exits with a living controller must lower it again.
void TVLibraryController::importXtreamServer(
    const QString &serverURL, const QString &username, const QString &password, bool autoLoadXMLTV)
{
    setIsLoadingXtream(true);
    runXtreamImport(serverURL, username, password, autoLoadXMLTV);
}

// The parameters are taken by value because a coroutine outlives its caller's arguments:
// references would dangle after the first co_await.
QCoro::Task<void> TVLibraryController::runXtreamImport(
    QString serverURL, QString username, QString password, bool autoLoadXMLTV)
{
    // The controller can be destroyed while the request is under way. The pointer turns null then,
    // and is tested after each await before a member is touched.
    QPointer<TVLibraryController> self(this);
    XtreamImportResult result;
    std::exception_ptr failure;
    try {
        result = co_await m_xtreamService->fetchXtreamLiveChannels(serverURL, username, password, xtreamImportLimit);
    } catch (...) {
        // The exception is only stored here. Turning it into text needs m_language, which may be
        // read only once the check below has shown that the controller still exists.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        toast(sourceFailureText(failure, m_language), true);
        setIsLoadingXtream(false);
        co_return;
    }

    qsizetype added = 0;
    std::optional<QUuid> firstNew;
    if (!m_profiles.isEmpty()) {
        // The change runs before writeBackActiveProfile returns, so capturing the locals by
        // reference is sound and `added` and `firstNew` are set when it is done. That call also
        // renumbers the channels and schedules the save.
        writeBackActiveProfile([&](TVProfile &profile) {
            const qsizetype before = profile.channels.size();
            TVChannelImport::PlaylistMerge merge
                = TVChannelImport::mergePlaylist(profile.channels, result.entries, now(), xtreamImportLimit);
            // Channels from index `before` on are treated as the new ones: with 40 channels held
            // and 3 added, the loop visits 40, 41 and 42 and leaves the user's existing channels
            // as they were.
            for (qsizetype i = before; i < merge.channels.size(); ++i) {
                TVChannel &channel = merge.channels[i];
                channel.countryCode.reset();
                // Only a channel without a group gets the source's name, and only on its first
                // programme; a channel without programmes is skipped, since first() needs a
                // non-empty list.
                if (channel.categoryGroup.isEmpty() && !channel.programs.isEmpty())
                    channel.programs.first().creator = QStringLiteral("Xtream IPTV");
            }
            profile.channels = std::move(merge.channels);
            added = merge.added;
            firstNew = merge.firstNewChannelID;
        });
    }
    const QString count = QString::number(added);
    // The protocol puts name and password in every address: over plain http
    // anyone on the way can read them, which the user is told.
    const bool plainHTTP = QUrl(serverURL.trimmed()).scheme().compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0;
    TVChannelImport::ImportMessage message { QStringLiteral("Xtream connected: added ") + count
            + QStringLiteral(" live channels")
            + (plainHTTP ? QStringLiteral(" (http: user name and password travel unencrypted)") : QString()),
        QStringLiteral("Xtream bağlandı: ") + count + QStringLiteral(" canlı kanal eklendi")
            + (plainHTTP ? QStringLiteral(" (http: kullanıcı adı ve şifre şifrelenmeden gider)") : QString()) };
    // The message has no final stop so far. Both languages get one here because another sentence
    // follows.
    if (result.textsCut > 0) {
        message.en += u'.';
        message.tr += u'.';
        TVChannelImport::appendTextsCut(message, result.textsCut);
        logger().info(QStringLiteral("Xtream import: %1 overlong texts cut or left out").arg(result.textsCut),
            kSourcesLog);
    }
    toast(nimbText(message.en, message.tr, m_language));

    if (added > 0)
        emit importedChannelsShowRequested();

    // The guide is loaded silently, so its failure is logged without covering the import's toast.
    // Awaiting it keeps the Xtream loading flag up until the guide is done too.
    if (autoLoadXMLTV && result.suggestedXMLTVURL) {
        co_await loadXMLTV(*result.suggestedXMLTVURL, true);
        if (!self)
            co_return;
    }
    // The active channel is read only now, after the guide load: if the user tuned to something in
    // the meantime, that choice stands and the first imported channel is not forced on.
    if (firstNew && !activeProfile().activeChannelID)
        requestTune(*firstNew);
    setIsLoadingXtream(false);
}

QCoro::Task<void> TVLibraryController::loadXMLTV(QString urlString, bool silent)
{
    const QString address = urlString.trimmed();
    // A blank address returns before anything is dropped or cancelled, so a load already running
    // goes on undisturbed.
    if (address.isEmpty())
        co_return;
    QPointer<TVLibraryController> self(this);
    // One guide load at a time: a newer one replaces this one's result.
    dropGuideSoFar();
    cancelTask(m_guideLoadTask);
    // The token identifies this load. A later load cancels it through m_guideLoadTask, and the
    // check after the await then discards this result.
    TVTaskHandle token = makeTaskHandle();
    m_guideLoadTask = token;
    setIsLoadingXMLTV(true);

    XMLTVGuideParseResult result;
    std::optional<QString> failure;
    try {
        result = co_await m_xtreamService->fetchXMLTV(address);
        // A guide that yields nothing is a failure: the loaded one stays.
        if (result.index.isEmpty())
            failure = guideRefusalText(result, m_language);
    } catch (...) {
        failure = sourceFailureText(std::current_exception(), m_language);
    }
    // A cancelled load leaves without lowering the loading flag, because the flag now belongs to
    // the load that replaced it.
    if (!self || token->isCancelled())
        co_return;
    if (failure) {
        logger().warn(QStringLiteral("XMLTV guide load failed: ") + *failure, kSourcesLog);
        if (!silent)
            toast(*failure, true);
    } else {
        setXmltvScheduleIndex(result.index);
        // The address is stored only after it has yielded a guide, so a mistyped one never
        // replaces the address that worked before.
        setXmltvURLString(address);
        persistLibrary(0.25);
        logGuideRepairs(logger(), QStringLiteral("XMLTV guide"), result);
        if (!silent) {
            const QString count = guideChannelCount(result.index);
            // A guide kept in part is loaded, but not as a plain success.
            toast(guideLoadedText(QStringLiteral("XMLTV EPG loaded for ") + count + QStringLiteral(" channels"),
                      count + QStringLiteral(" kanal için gerçek saatlik XMLTV EPG yüklendi"), result, m_language),
                result.error.has_value());
        }
    }
    setIsLoadingXMLTV(false);
}

// The panel is shown by whoever receives the signal, and the answer may come much later; the
// closure therefore holds a guarded pointer and does nothing if the controller is gone.
void TVLibraryController::presentImportXMLTVFilePanel()
{
    QPointer<TVLibraryController> self(this);
    TVFilePanelRequest request;
    request.kind = TVFilePanelRequest::Kind::openFile;
    request.title = t(QStringLiteral("Load XMLTV EPG File (.xml / .xml.gz)"),
        QStringLiteral("XMLTV EPG Dosyası Yükle (.xml / .xml.gz)"));
    request.nameFilters
        = { t(QStringLiteral("XMLTV guides (*.xml *.gz)"), QStringLiteral("XMLTV rehberleri (*.xml *.gz)")) };
    request.chosen = [self](const QUrl &url) {
        if (self)
            self->loadXMLTVFile(url);
    };
    emit filePanelRequested(request);
}

// Shares m_guideLoadTask with loadXMLTV, so a file and an address replace each other's loads too.
// A partial guide of the load before is taken back first, so that this load starts from the last
// complete guide.
void TVLibraryController::loadXMLTVFile(const QUrl &fileURL)
{
    setIsLoadingXMLTV(true);
    dropGuideSoFar();
    cancelTask(m_guideLoadTask);
    TVTaskHandle token = makeTaskHandle();
    m_guideLoadTask = token;
    runXMLTVFileLoad(token, fileURL.isLocalFile() ? fileURL.toLocalFile() : fileURL.toString());
}

QCoro::Task<void> TVLibraryController::runXMLTVFileLoad(TVTaskHandle token, QString path)
{
    QPointer<TVLibraryController> self(this);
    const QFileInfo info(path);
    // isFile() is false for a missing path and for a folder, so both end here before a worker
    // thread is started.
    if (!info.isFile() || !info.isReadable()) {
        toast(
            t(QStringLiteral("Could not read XMLTV file."), QStringLiteral("XMLTV dosyası okunamadı.")), true);
        setIsLoadingXMLTV(false);
        co_return;
    }
    // The file is read piece by piece and parsed off the GUI thread. The guide
    // read so far comes to this thread while the parse goes on, so the channels
    // read first (the guide's first page, when the guide lists them first) show
    // their programmes before the whole file is read.
    const XMLTVParser::GuideSoFar soFar = [self, token](const XMLTVGuideIndex &index) {
        // The parser calls this on its worker thread, so the index is posted to the GUI thread and
        // the controller is looked at only there. The context object is qApp and not the
        // controller, which may be destroyed before the call arrives.
        QMetaObject::invokeMethod(
            qApp,
            [self, token, index] {
                // A posted part can arrive late. The token tests reject parts of a replaced load,
                // and the loading flag rejects parts that arrive after this load has finished,
                // which would otherwise overwrite the complete guide with a shorter one.
                if (self && !token->isCancelled() && self->m_guideLoadTask == token && self->m_isLoadingXMLTV)
                    self->showGuideSoFar(index);
            },
            Qt::QueuedConnection);
    };
    // The worker gets copies of the path, the limits and the callback, so parsing itself reads no
    // member of the controller.
    QFuture<XMLTVGuideParseResult> parse = QtConcurrent::run(
        [path, soFar, limits = m_guideFileLimits] { return XMLTVParser::parseGuideFile(path, limits, soFar); });
    const XMLTVGuideParseResult result = co_await parse;
    if (!self || token->isCancelled())
        co_return;
    if (result.index.isEmpty()) {
        // A guide that yields nothing is a failure: the loaded one stays.
        dropGuideSoFar();
        logger().warn(QStringLiteral("XMLTV guide file not loaded: ") + guideRefusalText(result, NimbLanguage::en),
            kSourcesLog);
        toast(guideRefusalText(result, m_language), true);
    } else {
        // The complete guide is now in force, so the saved earlier one is let go. If it were kept,
        // the next load's dropGuideSoFar would bring the old guide back.
        m_guideBeforeLoad.reset();
        setXmltvScheduleIndex(result.index);
        logGuideRepairs(logger(), QStringLiteral("XMLTV guide file"), result);
        const QString count = guideChannelCount(result.index);
        toast(guideLoadedText(QStringLiteral("Loaded XMLTV guide for ") + count + QStringLiteral(" channels"),
                  count + QStringLiteral(" kanalın saatlik XMLTV rehberi yüklendi"), result, m_language),
            result.error.has_value());
    }
    setIsLoadingXMLTV(false);
}

void TVLibraryController::showGuideSoFar(const TVXMLTVScheduleIndex &index)
{
    // Only the first part saves the guide it displaces. With guide A loaded and parts P1 and P2
    // arriving, A is saved at P1 and kept at P2; saving again would make P1 the guide to return
    // to. An empty earlier guide is saved as well.
    if (!m_guideBeforeLoad)
        m_guideBeforeLoad = m_xmltvScheduleIndex;
    setXmltvScheduleIndex(index);
}

void TVLibraryController::dropGuideSoFar()
{
    // The saved guide is taken out before the setter emits, so a second call finds nothing and
    // changes nothing.
    if (std::optional<TVXMLTVScheduleIndex> before = std::exchange(m_guideBeforeLoad, std::nullopt))
        setXmltvScheduleIndex(*before);
}

std::optional<XMLTVChannelSchedule> TVLibraryController::xmltvSchedule(const TVChannel &channel) const
{
    // Without a guide the lookup is skipped and the caller gets no schedule, not an empty one.
    if (m_xmltvScheduleIndex.isEmpty())
        return std::nullopt;
    return XMLTVParser::schedule(channel.epgChannelID, channel.name, m_xmltvScheduleIndex, now());
}

void TVLibraryController::presentAddLocalFolderChannelPanel()
{
    QPointer<TVLibraryController> self(this);
    TVFilePanelRequest request;
    request.kind = TVFilePanelRequest::Kind::openFolder;
    request.title = t(QStringLiteral("Choose Video Folder for Personal TV Channel"),
        QStringLiteral("Kişisel TV Kanalı İçin Video Klasörü Seç"));
    request.chosen = [self](const QUrl &url) {
        if (self)
            self->addLocalFolderChannel(url);
    };
    emit filePanelRequested(request);
}

void TVLibraryController::addLocalFolderChannel(const QUrl &folderURL)
{
    // The busy state is raised here and lowered right after the scan, before the result is judged,
    // so an empty folder ends it as well.
    emit guideRefreshBusyRequested(true);
    runLocalFolderScan(folderURL);
}

QCoro::Task<void> TVLibraryController::runLocalFolderScan(QUrl folderURL)
{
    QPointer<TVLibraryController> self(this);
    const QList<TVProgram> programs = co_await LocalFolderChannelService::scanFolder(folderURL, localFolderVideoLimit);
    if (!self)
        co_return;
    emit guideRefreshBusyRequested(false);
    if (programs.isEmpty()) {
        toast(t(QStringLiteral("No playable video files (.mp4/.mov/.mkv) found in that folder."),
                      QStringLiteral("Seçilen klasörde oynatılabilir video (.mp4/.mov/.mkv) bulunamadı.")), true);
        co_return;
    }
    const QString path = folderURL.isLocalFile() ? folderURL.toLocalFile() : folderURL.toString();
    // The path is cleaned first because a trailing slash would leave no file name:
    // "/videos/films/" gives "", while the cleaned "/videos/films" gives "films".
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    std::optional<QUuid> added;
    if (!m_profiles.isEmpty()) {
        // The id is made outside the change so that the same one can be tuned to below. With 12
        // channels held the new one gets number 13, and writeBackActiveProfile then renumbers the
        // list.
        const QUuid id = QUuid::createUuid();
        const QString group = t(QStringLiteral("Local TV"), QStringLiteral("Yerel TV"));
        const QDateTime at = now();
        writeBackActiveProfile([&](TVProfile &profile) {
            profile.channels.append(TVChannel::make({
                .id = id,
                .channelNumber = profile.channels.size() + 1,
                .name = name,
                .sourceKind = TVChannelSourceKind::localFolder,
                .queryOrURL = QDir::cleanPath(path),
                .categoryGroup = group,
                .programs = programs,
                .lastRefreshedAt = at,
            }));
        });
        added = id;
    }
    const QString count = QString::number(programs.size());
    const QString quoted = QStringLiteral("\"") + name + QStringLiteral("\"");
    toast(nimbText(QStringLiteral("Personal TV Channel ") + quoted + QStringLiteral(" created (") + count
            + QStringLiteral(" videos)"),
        quoted + QStringLiteral(" Kişisel TV Kanalı oluşturuldu (") + count + QStringLiteral(" video)"), m_language));
    if (added) {
        emit importedChannelsShowRequested();
        requestTune(*added);
    }
}
