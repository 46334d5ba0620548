/*
 * Turns the kernel's text files on memory, swap and pressure into one set of figures in bytes plus
 * a pressure word. read() drives it: it parses meminfo into a table, adds the zram use, then asks
 * about swap encryption and pressure. The helpers take text or a root path and keep no state, so
 * other directories can stand in for /proc and /sys. A file that cannot be opened becomes empty
 * text, which each parser turns into zero, false or "normal".
 */
#include "NimbHostMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>

namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 65536 bytes; anything beyond that is cut off without notice.
    return file.read(1 << 16);
}

// "Key:   123 kB" lines, in bytes.
QHash<QByteArray, qint64> meminfo(const QByteArray &text)
{
    QHash<QByteArray, qint64> out;
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // Skips lines without a colon, such as the empty one after the last newline, and lines
        // with nothing before it.
        if (colon <= 0)
            continue;
        const QList<QByteArray> words = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const qint64 value = words.value(0).toLongLong(&ok);
        if (!ok)
            continue;
        // "MemTotal: 2048 kB" is stored as 2097152, while a line without the unit keeps its plain
        // number.
        const bool kilobytes = words.size() > 1 && words.at(1) == "kB";
        out.insert(line.left(colon), kilobytes ? value * 1024 : value);
    }
    return out;
}

// The "avg10" figure of the line starting with `kind` ("some", "full").
double average10(const QByteArray &text, const QByteArray &kind)
{
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.value(0) != kind)
            continue;
        for (const QByteArray &word : words) {
            // The prefix is six characters long, so "avg10=1.25" leaves "1.25". Text that is not a
            // number gives 0.
            if (word.startsWith("avg10="))
                return word.mid(6).toDouble();
        }
    }
    return 0;
}

qint64 zramMemoryUsed(const QString &sysRoot)
{
    qint64 total = 0;
    const QDir block(sysRoot + QStringLiteral("/block"));
    for (const QString &device : block.entryList({QStringLiteral("zram*")}, QDir::Dirs | QDir::System)) {
        const QList<QByteArray> figures = readSmallFile(block.filePath(device) + QStringLiteral("/mm_stat"))
                                              .simplified()
                                              .split(' ');
        // value(2) yields an empty array when the file is missing or short, which converts to 0,
        // so such a device adds nothing.
        total += figures.value(2).toLongLong();
    }
    return total;
}

bool isDmCrypt(const QString &device, const QString &sysRoot)
{
    // /dev/mapper/<name> is a link to ../dm-N.
    const QString resolved = QFileInfo(device).canonicalFilePath();
    // The canonical path is empty when the device does not exist; the name is then taken from the
    // path as given, so "/dev/dm-0" still yields "dm-0".
    const QString name = QFileInfo(resolved.isEmpty() ? device : resolved).fileName();
    if (!name.startsWith(QLatin1String("dm-")))
        return false;
    return readSmallFile(sysRoot + QStringLiteral("/block/") + name + QStringLiteral("/dm/uuid")).startsWith("CRYPT-");
}

bool allSwapEncrypted(const QByteArray &swaps, const QString &sysRoot)
{
    bool any = false;
    const QList<QByteArray> lines = swaps.split('\n');
    // Starts at 1 because the first line of the swaps file is the column header.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.value(0).isEmpty())
            continue;
        any = true;
        // One area that fails is enough for a false result. A swap file is of another type than
        // "partition" and so counts as not encrypted, whatever disk it lies on.
        if (fields.value(1) != "partition" || !isDmCrypt(QString::fromLocal8Bit(fields.value(0)), sysRoot))
            return false;
    }
    // Without a single area the answer is false, not true by default.
    return any;
}

} // namespace

namespace NimbHostMemory {

QString pressureLevel(const QByteArray &pressureText)
{
    const double some = average10(pressureText, "some");
    const double full = average10(pressureText, "full");
    // The critical test must come first, since a "some" figure of 45 would also pass the warning
    // test. With some 12 and full 3 the result is "warning".
    if (full >= 10 || some >= 40)
        return QStringLiteral("critical");
    if (some >= 10)
        return QStringLiteral("warning");
    return QStringLiteral("normal");
}

NimbHostMemoryFigures read(const QString &procRoot, const QString &sysRoot)
{
    NimbHostMemoryFigures figures;
    const QHash<QByteArray, qint64> info = meminfo(readSmallFile(procRoot + QStringLiteral("/meminfo")));
    figures.physicalTotal = info.value("MemTotal");
    // Tests for the key and not for a zero value, so a reported MemAvailable of 0 is respected and
    // does not fall back to MemFree.
    const qint64 available = info.contains("MemAvailable") ? info.value("MemAvailable") : info.value("MemFree");
    // Keeps the result within 0 and the total even if available exceeds the total; with no meminfo
    // both are 0 and so is the result.
    figures.physicalUsed = std::clamp<qint64>(figures.physicalTotal - available, 0, figures.physicalTotal);
    figures.compressed = info.value("Zswap") + zramMemoryUsed(sysRoot);
    figures.swapTotal = info.value("SwapTotal");
    figures.swapUsed = std::max<qint64>(0, figures.swapTotal - info.value("SwapFree"));
    // The swap total is checked first, so the swaps file is not read on a machine without swap.
    figures.swapEncrypted
        = figures.swapTotal > 0 && allSwapEncrypted(readSmallFile(procRoot + QStringLiteral("/swaps")), sysRoot);
    figures.pressureLevel = pressureLevel(readSmallFile(procRoot + QStringLiteral("/pressure/memory")));
    return figures;
}

} // namespace NimbHostMemory
