/*
 * Answers the constant questions about the suite's applications from one table indexed by the
 * enum's numeric value. Lookups by application go through entry(), and bundle identifiers and tool
 * names are built from the lower-cased raw value, so changing a raw value changes these as well.
 * The reverse lookup scans the same table, which keeps both directions consistent. Nothing here
 * touches the file system or D-Bus.
 */
#include "NimbSuiteApp.h"

namespace {

struct AppEntry
{
    const char *rawValue;
    const char *symbol;
};

// One row per application, in declaration order.
constexpr AppEntry kApps[] = {
    {"NimbSkarn", "xmark.octagon.fill"},
    {"NimbVarro", "memorychip.fill"},
    {"NimbTelvo", "waveform.path.ecg"},
    {"NimbWarden", "lock.shield.fill"},
    {"NimbAegis", "shield.lefthalf.filled"},
    {"NimbCipher", "key.horizontal.fill"},
    {"NimbSolen", "timer"},
    {"NimbMardel", "checklist.checked"},
    {"NimbFolio", "doc.richtext.fill"},
    {"NimbDiem", "calendar"},
    {"NimbLedger", "banknote.fill"},
    {"NimbSlate", "square.and.pencil"},
    {"NimbQuill", "pencil.and.outline"},
    {"NimbClip", "record.circle"},
    {"NimbStack", "square.stack.3d.up.fill"},
    {"NimbPost", "envelope.fill"},
    {"NimbChat", "bubble.left.and.bubble.right.fill"},
    {"NimbMind", "brain.head.profile"},
    {"NimbSketch", "paintbrush.pointed.fill"},
    {"NimbLanes", "rectangle.split.3x1.fill"},
    {"NimbShelf", "books.vertical.fill"},
    {"NimbPaste", "doc.on.clipboard.fill"},
    {"NimbLingo", "character.bubble.fill"},
    {"NimbCode", "chevron.left.forwardslash.chevron.right"},
    {"NimbArchive", "archivebox.fill"},
    {"NimbLumen", "photo.on.rectangle.angled"},
    {"NimbReel", "film.stack.fill"},
    {"NimbEcho", "mic.fill"},
    {"NimbCadra", "music.note.list"},
    {"NimbWave", "waveform"},
    {"NimbBrava", "slider.horizontal.3"},
    {"NimbCaption", "captions.bubble.fill"},
    {"NimbTune", "tuningfork"},
    {"NimbCast", "dot.radiowaves.left.and.right"},
    {"NimbTV", "tv.fill"},
    {"NimbSentry", "eye.trianglebadge.exclamationmark.fill"},
    {"NimbVault", "lock.rectangle.stack.fill"},
    {"NimbVeil", "eye.slash.fill"},
    {"NimbPatch", "bandage.fill"},
    {"NimbRemote", "display.2"},
    {"NimbDisk", "internaldrive.fill"},
    {"NimbCrate", "arrow.down.circle.fill"},
    {"NimbGlobe", "globe"},
    {"NimbVolt", "bolt.batteryblock.fill"},
    {"NimbThermo", "thermometer.sun.fill"},
    {"NimbLaunch", "paperplane.fill"},
    {"NimbShell", "terminal.fill"},
    {"NimbSync", "arrow.triangle.2.circlepath"},
    {"NimbRack", "server.rack"},
    {"NimbSeek", "magnifyingglass.circle.fill"},
};
// Catches a missing or surplus row at compile time, but not two swapped rows: the order must be
// kept equal to the enum's by hand.
static_assert(std::size(kApps) == NimbSuiteApps::count);

// Precondition: app is a declared case, as its number indexes the table directly. nimbSolen (6)
// reads the seventh row.
const AppEntry &entry(NimbSuiteApp app)
{
    return kApps[int(app)];
}

} // namespace

namespace NimbSuiteApps {

QString rawValue(NimbSuiteApp app)
{
    return QString::fromLatin1(entry(app).rawValue);
}

// The index of the matching row is the enum value, so a hit at row 1 gives nimbVarro, while
// "nimbvarro" in lower case matches nothing.
std::optional<NimbSuiteApp> fromRawValue(const QString &text)
{
    for (int i = 0; i < count; ++i) {
        if (text == QLatin1String(kApps[i].rawValue))
            return NimbSuiteApp(i);
    }
    return std::nullopt;
}

const QList<NimbSuiteApp> &allCases()
{
    // Built once on first use; C++ makes this initialisation thread-safe, and later calls return a
    // reference to the same list.
    static const QList<NimbSuiteApp> apps = [] {
        QList<NimbSuiteApp> out;
        for (int i = 0; i < count; ++i)
            out.append(NimbSuiteApp(i));
        return out;
    }();
    return apps;
}

QString lowerName(NimbSuiteApp app)
{
    return rawValue(app).toLower();
}

QString bundleIdentifier(NimbSuiteApp app)
{
    return QStringLiteral("com.quenvaris.") + lowerName(app);
}

QString symbolName(NimbSuiteApp app)
{
    return QString::fromLatin1(entry(app).symbol);
}

QStringList cliBinaryNames(NimbSuiteApp app)
{
    const QString lower = lowerName(app);
    const QString cli = lower + QStringLiteral("-cli");
    // The order is the search priority: an ordinary application such as nimbVarro gives
    // nimbvarro-cli, then nimbvarro.
    switch (app) {
    case NimbSuiteApp::nimbRack:
        return {lower, cli};
    case NimbSuiteApp::nimbCrate:
        return {QStringLiteral("nimbcr"), cli, lower};
    default:
        return {cli, lower};
    }
}

} // namespace NimbSuiteApps
