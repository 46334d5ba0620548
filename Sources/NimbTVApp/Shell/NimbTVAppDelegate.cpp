#include "NimbTVAppDelegate.h"

#include "IPTVHealthService.h"
#include "NimbAppLogger.h"
#include "NimbAppVersion.h"
#include "NimbBinaryLocator.h"
#include "NimbBundle.h"
#include "NimbFileManagerReveal.h"
#include "NimbMenuModel.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "TVLibraryController.h"
#include "ExternalDisplayController.h"
#include "GamepadRemoteController.h"
#include "TVTrayController.h"
#include "TVAudioOutputPicker.h"
#include "NimbTVWindowController.h"
#include "NimbText.h"
#include "SponsorBlockService.h"
#include "TVGStreamer.h"
#include "PhoneRemoteServer.h"
#include "TVProfileStore.h"
#include "TVRecorderService.h"
#include "TVServicesController.h"
#include "TVTimeshiftService.h"
#include "NimbTVUpdateService.h"
#include "TVSlotVideoSinks.h"
#include "TVPlaybackBackend.h"
#include "TVSlotPlayer.h"
#include "TVVideoSurface.h"
#include "WorldIPTVCatalogService.h"
#include "XtreamAndXMLTVService.h"
#include "YouTubeDiscoveryService.h"
#include "TVMultiviewController.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QOperatingSystemVersion>
#include <QPushButton>
#include <QSysInfo>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

namespace {
constexpr qint64 maxPlaylistBytes = 64LL * 1024 * 1024;

QString lifecycle()
{
    return QStringLiteral("lifecycle");
}

// Shows the question in a dialog; refuses when there is no widget application
// to show it in (nothing from outside is added without an answer).
void presentDialog(const QString &title, const QString &message, std::function<void(bool)> reply)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        reply(false);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Question, title, message, QMessageBox::Yes | QMessageBox::No);
    box->setTextFormat(Qt::PlainText); // the message quotes outside text
    box->setDefaultButton(QMessageBox::No);
    // The standard buttons' own words follow Qt's translations, which are not
    // installed: they are given in the application's language like the question.
    box->button(QMessageBox::Yes)->setText(nimbText(QStringLiteral("Yes"), QStringLiteral("Evet")));
    box->button(QMessageBox::No)->setText(nimbText(QStringLiteral("No"), QStringLiteral("Hayır")));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box,
        [reply = std::move(reply)](int result) { reply(result == QMessageBox::Yes); });
    box->open();
}

// The view model's alerts: a message box with its buttons, the first the
// default; closed another way it answers -1.
void presentAlert(const TVAlertRequest &request)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        if (request.answered)
            request.answered(-1);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Information, request.title, request.message);
    box->setTextFormat(Qt::PlainText);
    QList<QAbstractButton *> buttons;
    for (const QString &title : request.buttons)
        buttons << box->addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    if (!buttons.isEmpty())
        box->setDefaultButton(qobject_cast<QPushButton *>(buttons.first()));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, answered = request.answered](int) {
        if (answered)
            answered(int(buttons.indexOf(box->clickedButton())));
    });
    box->open();
}

// Outside text as the question shows it: control and format characters
// (newlines, bidirectional overrides that could make one word read as
// another) become spaces, runs of white space one blank, at most 300 letters.
QString displaySafe(const QString &text)
{
    QString out;
    out.reserve(qMin(text.size(), 300));
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        const bool hidden = category == QChar::Other_Control || category == QChar::Other_Format
            || category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
        out += hidden ? QLatin1Char(' ') : c;
    }
    out = out.simplified();
    if (out.size() > 300)
        out = out.left(300) + QStringLiteral("…");
    return out;
}

// The view model's file panels: a file dialog; nothing is chosen when there is
// no widget application to show it in.
void presentFilePanel(const TVFilePanelRequest &request)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    auto *dialog = new QFileDialog(
        nullptr, request.title, request.startFolder.isEmpty() ? QDir::homePath() : request.startFolder);
    switch (request.kind) {
    case TVFilePanelRequest::Kind::openFile:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case TVFilePanelRequest::Kind::openFolder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    case TVFilePanelRequest::Kind::saveFile:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->selectFile(request.proposedFileName);
        break;
    }
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // fileSelected is what the dialog emits on accept, whether Qt's own or the
    // desktop's; urlSelected comes only from some desktop dialogs.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen = request.chosen](const QString &path) {
        if (chosen)
            chosen(QUrl::fromLocalFile(path));
    });
    dialog->open();
}

// The public open TV directory, or, when NIMBTV_OPEN_DIRECTORY_URL holds an
// http(s) address, its lists and playlist ("/playlist.m3u8") on that host and
// port: how a test run keeps the catalog's last fallback on this machine.
WorldIPTVOpenSourceEndpoints openDirectoryEndpoints()
{
    const QString base = qEnvironmentVariable("NIMBTV_OPEN_DIRECTORY_URL").trimmed();
    if (!WorldIPTVCatalogService::isValidHTTPURL(base))
        return WorldIPTVOpenSourceEndpoints::publicDefaults();
    QUrl directory(base, QUrl::StrictMode);
    directory.setPath(QString());
    QUrl playlist = directory;
    playlist.setPath(QStringLiteral("/playlist.m3u8"));
    return {directory, playlist};
}

// The open panel: a file panel choosing one existing file.
void presentOpenPanel(const QString &title, const QStringList &filters, std::function<void(const QUrl &)> chosen)
{
    TVFilePanelRequest request;
    request.title = title;
    request.nameFilters = filters;
    request.chosen = std::move(chosen);
    presentFilePanel(request);
}

QCoro::Task<void> waitForRecordingThenQuit(QPointer<NimbTVAppDelegate> delegate, QPointer<TVRecorderService> recorder)
{
    if (recorder) {
        auto stop = recorder->stopRecording();
        const TVRecordingOutcome outcome = co_await stop;
        Q_UNUSED(outcome); // saved or failed, quitting goes on
    }
    if (delegate)
        QMetaObject::invokeMethod(delegate.data(), "quitAfterRecording", Qt::QueuedConnection);
}
} // namespace

NimbTVAppDelegate::NimbTVAppDelegate(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_confirm(presentDialog)
    , m_openPanel(presentOpenPanel)
    , m_filePanel(presentFilePanel)
{
    const NimbBundle bundle = NimbBundle::main();
    m_store = new TVProfileStore(m_options.libraryPath, this);
    m_discovery = new YouTubeDiscoveryService(NimbBinaryLocator::locate(QStringLiteral("yt-dlp"), bundle), this);
    m_sponsorBlock = new SponsorBlockService(std::nullopt, this);
    m_phoneServer = new PhoneRemoteServer(this);
    m_healthService = new IPTVHealthService(this);
    m_xtreamService = new XtreamAndXMLTVService(nullptr, this);
    m_worldCatalog = new WorldIPTVCatalogService(QString(), nullptr, openDirectoryEndpoints(), this);
    m_updateService = new NimbTVUpdateService(nullptr, QString(), this);
    m_recorder = new TVRecorderService(NimbBinaryLocator::locate(QStringLiteral("ffmpeg"), bundle), this);
    const std::optional<QUrl> ffmpeg = NimbBinaryLocator::locate(QStringLiteral("ffmpeg"), bundle);
    m_timeshift = new TVTimeshiftService(ffmpeg ? ffmpeg->toLocalFile() : QString(), QString(), this);
    // The sink must exist before the window's QML loads and before the
    // primary slot is built.
    if (m_options.createVideoSurface)
        m_videoSurface = new TVVideoSurface(this);
    m_viewModel = new NimbTVViewModel(m_store, m_discovery, m_sponsorBlock, m_phoneServer, m_healthService,
        m_xtreamService, m_worldCatalog, m_updateService, m_recorder, m_timeshift,
        m_videoSurface ? m_videoSurface->sinkFactory() : TVPlaybackBackend::sinkFactoryFor(m_options.primaryVideoSink),
        this);
    // A successful update install relaunches the new image once this process quits.
    m_viewModel->services()->onRequestQuit = [self = QPointer<NimbTVAppDelegate>(this)] {
        if (self)
            self->requestQuit();
    };
    // Nothing plays before the window can draw the picture: a channel tuned
    // during start-up waits for the window's first frame, and while GStreamer
    // is still starting, for the surface's set-up (a surface that turns out
    // unavailable lets it play with a sink of its own).
    const bool surfacePending = m_videoSurface && !m_videoSurface->isReady();
    if (m_videoSurface && (surfacePending || m_videoSurface->isAvailable()) && !m_videoSurface->isOutputReady()) {
        TVPlaybackBackend *primary = m_viewModel->stage()->primarySlot()->backend();
        primary->setOutputHeld(true);
        // The sink's GL path is warmed while nothing plays yet, then the slot
        // may start.
        connect(m_videoSurface, &TVVideoSurface::outputReady, primary, [primary, surface = m_videoSurface] {
            surface->warmUpOutput([primary = QPointer<TVPlaybackBackend>(primary)] {
                if (primary)
                    primary->setOutputHeld(false);
            });
        });
        if (surfacePending)
            connect(m_videoSurface, &TVVideoSurface::ready, primary, [primary, surface = m_videoSurface] {
                if (!surface->isAvailable())
                    primary->setOutputHeld(false);
            });
    }
    // Once the window has drawn, the playback plugins load on a worker so the
    // first zap costs what a later one does.
    if (m_videoSurface && (surfacePending || m_videoSurface->isAvailable())) {
        if (m_videoSurface->isOutputReady())
            TVGStreamer::startPlaybackWarmUp();
        else
            connect(m_videoSurface, &TVVideoSurface::outputReady, this, [] { TVGStreamer::startPlaybackWarmUp(); });
    }
    // Multiview tiles draw into sinks of their own, bound by their tiles (no
    // tile plays before GStreamer has started, and so before the surface knows
    // whether the Qt 6 sink is there: without it the sinks make none).
    if (m_videoSurface && (surfacePending || m_videoSurface->isAvailable())) {
        m_slotVideoSinks = new TVSlotVideoSinks(this);
        m_viewModel->multiview()->setSecondaryVideoSinkFactory(
            [sinks = QPointer<TVSlotVideoSinks>(m_slotVideoSinks)](int slotIndex) -> GstElement * {
                return sinks ? sinks->makeSink(slotIndex) : nullptr;
            });
    }
    // Before the primary slot's first stream: the picker installs its sink.
    m_audioOutputs = new TVAudioOutputPicker(m_viewModel->stage()->primarySlot(), this);
    connect(m_viewModel->library(), &TVLibraryController::importM3UPanelRequested, this,
        [this](const QString &title, const QStringList &filters) {
            QPointer<NimbTVViewModel> vm(m_viewModel);
            m_openPanel(title, filters, [vm](const QUrl &url) {
                if (vm)
                    vm->library()->importM3UFile(url);
            });
        });
    connect(m_viewModel, &NimbTVViewModel::filePanelRequested, this,
        [this](const TVFilePanelRequest &request) { m_filePanel(request); });
    connect(m_viewModel, &NimbTVViewModel::alertRequested, this,
        [](const TVAlertRequest &request) { presentAlert(request); });
    connect(m_viewModel->services(), &TVServicesController::clipboardTextRequested, this, [](const QString &text) {
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            app->clipboard()->setText(text);
    });
    connect(m_viewModel, &NimbTVViewModel::revealInFileManagerRequested, this, [](const QUrl &location, bool select) {
        nimbRevealInFileManager(location.isLocalFile() ? location.toLocalFile() : location.toString(), select);
    });
    QPointer<NimbTVViewModel> packTarget(m_viewModel);
    m_packImporter = [packTarget](const QUrl &url) {
        if (packTarget)
            packTarget->library()->importNimbTVBundleFile(url);
    };
}

NimbTVAppDelegate::~NimbTVAppDelegate()
{
    applicationWillTerminate();
    // The window reads the view model until it is gone: it goes first (the
    // view model, made earlier, would otherwise be deleted before it).
    delete m_windowController;
    m_windowController = nullptr;
}

void NimbTVAppDelegate::setMenuController(NimbAppMenuController *controller)
{
    if (m_menuController)
        disconnect(m_viewModel, nullptr, m_menuController, nullptr);
    m_menuController = controller;
    if (controller)
        connect(m_viewModel, &NimbTVViewModel::languageChanged, controller, &NimbAppMenuController::refresh);
}

void NimbTVAppDelegate::applicationDidFinishLaunching()
{
    if (m_windowController || m_terminated)
        return;
    const NimbAppVersion version
        = NimbAppVersion::current(NimbBundle::main(), QStringLiteral("1.0.0"), QStringLiteral("100"));
    m_viewModel->logger().info(
        QStringLiteral("NimbTV %1 launched (%2)").arg(version.detailedDisplay(), QSysInfo::prettyProductName()),
        lifecycle());
    m_windowController = new NimbTVWindowController(m_viewModel, m_menuController, m_videoSurface, this);
    if (m_audioOutputs->isAvailable())
        m_windowController->setAudioOutputs(m_audioOutputs);
    else
        connect(m_audioOutputs, &TVAudioOutputPicker::availableChanged, m_windowController, [this] {
            if (m_audioOutputs->isAvailable())
                m_windowController->setAudioOutputs(m_audioOutputs);
        });
    if (m_slotVideoSinks)
        m_windowController->setSlotVideoSinks(m_slotVideoSinks);
    connect(m_windowController, &NimbTVWindowController::windowClosed, this, [this] {
        if (!m_keepRunningWhenClosed)
            requestQuit();
    });
    // The tray item keeps the application reachable with the window closed;
    // without a tray host there is none and closing the window quits.
    if (TVTrayController::isTrayAvailable()) {
        QPointer<NimbTVAppDelegate> self(this);
        m_trayController = new TVTrayController(
            m_viewModel,
            [self] {
                if (self)
                    self->bringMainWindowForward();
            },
            [self] {
                if (self)
                    self->requestQuit();
            },
            this);
        setKeepsRunningWhenWindowClosed(true);
    }
    m_gamepadController = new GamepadRemoteController(m_viewModel, this);
    m_externalDisplay = new ExternalDisplayController(m_viewModel, m_windowController, this);
    QPointer<ExternalDisplayController> externalDisplay(m_externalDisplay);
    QPointer<NimbTVViewModel> viewModel(m_viewModel);
    m_viewModel->setSecondScreenToggleHandler([externalDisplay, viewModel] {
        if (!externalDisplay || !viewModel)
            return;
        if (viewModel->isSecondScreenModeActive())
            externalDisplay->stopSecondScreenMode();
        else
            externalDisplay->startSecondScreenMode();
    });
    bringMainWindowForward();
}

void NimbTVAppDelegate::bringMainWindowForward()
{
    if (m_windowController)
        m_windowController->bringForward();
}

std::optional<NimbTVAppDelegate::DeepLink> NimbTVAppDelegate::parseDeepLink(const QUrl &url)
{
    if (!url.isValid())
        return std::nullopt;
    const QUrlQuery query(url);
    const QList<std::pair<QString, QString>> items = query.queryItems(QUrl::FullyDecoded);
    std::optional<QString> topics;
    std::optional<QString> live;
    for (const auto &[name, value] : items) {
        if (name == QLatin1String("topics") && !topics)
            topics = value;
        else if (name == QLatin1String("live") && !live)
            live = value;
    }
    if (!topics || topics->isEmpty())
        return std::nullopt;
    return DeepLink { *topics, live && *live == QLatin1String("1") };
}

void NimbTVAppDelegate::confirmThen(const QString &title, const QString &message, std::function<void()> onAccept)
{
    QPointer<NimbTVAppDelegate> self(this);
    m_confirm(title, message, [self, onAccept = std::move(onAccept)](bool accepted) {
        if (self && accepted && !self->m_terminated)
            onAccept();
    });
}

void NimbTVAppDelegate::openUrls(const QList<QUrl> &urls)
{
    bringMainWindowForward();
    // Playlists go to the library together: however many, they are read one
    // after another off the window's thread.
    QList<QUrl> playlists;
    for (const QUrl &url : urls) {
        if (url.isLocalFile()) {
            const QString path = url.toLocalFile();
            const QString extension = QFileInfo(path).suffix().toLower();
            if (extension == QLatin1String("m3u") || extension == QLatin1String("m3u8")) {
                playlists << QUrl::fromLocalFile(path);
            } else if (extension == QLatin1String("nimbtv") && m_packImporter) {
                askToImportPack(url);
            }
            continue;
        }
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("nimbtv"))
            handleDeepLink(url);
        else if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            // An address the user gave on the command line: a channel list is
            // imported (with the download's time-out, size cap and status
            // check), a stream becomes a channel as typed input does.
            m_viewModel->library()->openAddress(url.toString(QUrl::FullyEncoded));
    }
    // The view model reads them and reports an unreadable file.
    if (!playlists.isEmpty())
        m_viewModel->library()->importM3UFiles(playlists);
}

QCoro::Task<void> NimbTVAppDelegate::askToImportPack(QUrl url)
{
    QPointer<NimbTVAppDelegate> self(this);
    QPointer<NimbTVViewModel> vm(m_viewModel);
    auto checking = m_viewModel->library()->checkNimbTVBundleFile(url);
    const TVPackCheck check = co_await checking;
    if (!self || !vm || m_terminated)
        co_return;
    if (!check.preview) {
        // Nothing to ask about: say why at once.
        vm->showToast(TVPackCheck::refusal(check.error, vm->language()), true, false);
        co_return;
    }
    TVPackImportPreview preview = *check.preview;
    preview.fileName = displaySafe(QFileInfo(url.toLocalFile()).fileName());
    confirmThen(nimbText(QStringLiteral("Import Channel Pack?"), QStringLiteral("Kanal Paketi İçe Aktarılsın mı?"),
                    vm->language()),
        preview.question(vm->language()), [self, url] {
            if (self && self->m_packImporter)
                self->m_packImporter(url);
        });
}

void NimbTVAppDelegate::handleDeepLink(const QUrl &url)
{
    const std::optional<DeepLink> link = parseDeepLink(url);
    if (!link)
        return;
    QPointer<NimbTVViewModel> vm(m_viewModel);
    const DeepLink accepted = *link;
    confirmThen(nimbText(QStringLiteral("Add Channels from a Link?"), QStringLiteral("Bağlantıdan Kanal Eklensin mi?"),
                    m_viewModel->language()),
        nimbText(QStringLiteral("A link asks NimbTV to add channels for these topics:\n%1\n\nAdd them?"),
            QStringLiteral("Bir bağlantı NimbTV'ye şu konular için kanal eklemek istiyor:\n%1\n\nEklensin mi?"),
            m_viewModel->language())
            .arg(displaySafe(accepted.topics)),
        [vm, accepted] {
            if (vm)
                vm->library()->addChannels(accepted.topics, accepted.forceLive, true);
        });
}

void NimbTVAppDelegate::requestQuit()
{
    if (m_quitting || m_terminated)
        return;
    m_quitting = true;
    if (!m_recorder->isRecording()) {
        finishQuit();
        return;
    }
    m_viewModel->logger().info(QStringLiteral("Quit waits for the recording to be finalised"), lifecycle());
    waitForRecordingThenQuit(this, m_recorder);
}

void NimbTVAppDelegate::quitAfterRecording()
{
    finishQuit();
}

void NimbTVAppDelegate::finishQuit()
{
    emit quitApproved();
    QCoreApplication::quit();
}

void NimbTVAppDelegate::terminateNow(const QString &reason)
{
    if (m_terminated)
        return;
    m_viewModel->logger().info(QStringLiteral("Terminating: %1").arg(reason), lifecycle());
    if (m_recorder->isRecording() || m_recorder->isStopping())
        m_recorder->finishForTermination();
    applicationWillTerminate();
    QCoreApplication::exit(0);
}

void NimbTVAppDelegate::commitSessionData()
{
    if (m_terminated)
        return;
    if (m_recorder->isRecording() || m_recorder->isStopping())
        m_recorder->finishForTermination();
    m_timeshift->stopForTermination();
    m_store->flushSync(m_viewModel->library()->makeLibrarySnapshot());
}

void NimbTVAppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    // The controllers that drive the view model from outside the window go
    // first, in the order they were made.
    if (m_trayController)
        m_trayController->tearDown();
    if (m_gamepadController)
        m_gamepadController->tearDown();
    if (m_externalDisplay)
        m_externalDisplay->stopSecondScreenMode();
    if (m_viewModel)
        m_viewModel->tearDown();
    if (m_windowController)
        m_windowController->tearDown();
}
