/*
 * Turns the bytes of an RSS release feed into records and picks the newest one this system can
 * run. latestCompatibleRelease drives it: parseItems builds the records, isCompatibleSystem
 * filters them against the distribution read from os-release, and isNewer decides between the two
 * that remain in hand. isNewer compares semantic versions first, then builds, and falls back on
 * numericGreater for versions that do not parse. parseItems reports no errors, so an empty list
 * may mean a broken feed or one without items; isReleaseFeed tells the two apart. Apart from one
 * constant pattern, nothing is kept between calls.
 */
#include "TVReleaseFeed.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// Accepts an optional sign followed by ASCII digits, with blanks around it ignored: " +42 " gives
// 42 and "-7" gives -7, while "1.2", "+" and an empty text give nothing. A number too large for 64
// bits also gives nothing, through the ok flag, instead of a wrapped value.
std::optional<qint64> parseBuild(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    int start = 0;
    if (trimmed.at(0) == u'+' || trimmed.at(0) == u'-')
        start = 1;
    if (start == trimmed.size())
        return std::nullopt;
    for (int i = start; i < trimmed.size(); ++i) {
        if (trimmed.at(i) < u'0' || trimmed.at(i) > u'9')
            return std::nullopt;
    }
    bool ok = false;
    // A plus sign is removed, but a minus stays with the digits so that the conversion itself
    // yields the negative value.
    const QString digits = trimmed.at(0) == u'+' ? trimmed.mid(1) : trimmed;
    const qint64 value = digits.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QUrl> parseAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Strict mode makes a malformed address invalid instead of letting QUrl repair it. The scheme
    // is not examined here.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Tie-breaker for equal versions: true when both builds are numbers and the release's is larger,
// so 42 beats 41. If either build is missing or not numeric the answer is false, and the release
// does not count as newer.
bool buildsDecide(const NimbTVAppReleaseInfo &release, const NimbAppVersion &version)
{
    const auto mine = release.numericBuild();
    if (!mine)
        return false;
    const auto theirs = parseBuild(version.buildNumber);
    if (!theirs)
        return false;
    return *theirs < *mine;
}

// One open item while reading the feed.
struct OpenItem
{
    // For these three an empty text stands for "not seen yet", because the finished record holds
    // them as plain strings; the fields below use an absent optional for that.
    QString title, shortVersion, buildVersion;
    std::optional<QString> minimumSystemVersion, operatingSystem, pubDate, summary;
    std::optional<QUrl> enclosureURL, releaseNotesURL;
};

// An empty element must not wipe out a value found earlier in the same item, for example a system
// named by the enclosure's attribute.
void setIfNotEmpty(std::optional<QString> &field, const QString &text)
{
    if (!text.isEmpty())
        field = text;
}

} // namespace

std::optional<NimbSemVer> NimbTVAppReleaseInfo::semVer() const
{
    return NimbSemVer::parsing(shortVersion);
}

std::optional<qint64> NimbTVAppReleaseInfo::numericBuild() const
{
    return parseBuild(buildVersion);
}

bool NimbTVAppReleaseInfo::isNewer(const NimbAppVersion &version) const
{
    const auto mine = semVer();
    const auto theirs = NimbSemVer::parsing(version.shortVersion);
    // Both sides have to parse; if just one does, the comparison falls through to the text rules
    // below.
    if (mine && theirs) {
        if (*mine != *theirs)
            return *mine > *theirs;
        return buildsDecide(*this, version);
    }
    // Identical texts that are not semantic versions still get the build comparison. Texts that
    // differ are settled by numericGreater alone, without looking at builds.
    if (shortVersion == version.shortVersion)
        return buildsDecide(*this, version);
    return NimbTVAppcastParser::numericGreater(shortVersion, version.shortVersion);
}

namespace NimbTVAppcastParser {

bool numericGreater(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // The limit to ASCII matches the run loops below, so a run holds at least one digit and
        // both indices move forward. Other Unicode digits are compared as ordinary characters.
        const bool da = a.at(i).isDigit() && a.at(i).unicode() < 128;
        const bool db = b.at(j).isDigit() && b.at(j).unicode() < 128;
        if (da && db) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei).unicode() >= '0' && a.at(ei).unicode() <= '9')
                ++ei;
            while (ej < b.size() && b.at(ej).unicode() >= '0' && b.at(ej).unicode() <= '9')
                ++ej;
            // Compare digit runs by value without overflow: strip leading zeros,
            // then the longer run is larger, else compare lexically.
            QStringView ra = QStringView(a).sliced(i, ei - i);
            QStringView rb = QStringView(b).sliced(j, ej - j);
            // One digit is kept so that "000" becomes "0" and not an empty run; "007" becomes "7".
            while (ra.size() > 1 && ra.front() == u'0')
                ra = ra.sliced(1);
            while (rb.size() > 1 && rb.front() == u'0')
                rb = rb.sliced(1);
            // With "1.10" and "1.9" the leading 1 and the dot match, then the run "10" is longer
            // than "9", so the first text is greater, although plain text order would say the
            // opposite.
            if (ra.size() != rb.size())
                return ra.size() > rb.size();
            const int c = ra.compare(rb);
            if (c != 0)
                return c > 0;
            i = ei;
            j = ej;
            continue;
        }
        // Reached when at least one side is not a digit; the two characters are then ordered by
        // their code unit.
        if (a.at(i) != b.at(j))
            return a.at(i) > b.at(j);
        ++i;
        ++j;
    }
    // All compared parts were equal, so a text with something left over is the greater: "1.2.1"
    // beats "1.2", and so does "1.2.0". Equal texts give false, which keeps the comparison strict.
    return i < a.size() && j >= b.size();
}

NimbTVDistribution parseOSRelease(const QByteArray &text)
{
    NimbTVDistribution distribution;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        const qsizetype equals = line.indexOf('=');
        // An index of -1 means there is no equals sign and 0 means the key is empty; both kinds of
        // line are skipped along with comments.
        if (line.startsWith('#') || equals <= 0)
            continue;
        const QByteArray key = line.left(equals);
        // The key must match exactly, so VERSION or ID_LIKE is not mistaken for one of these. If a
        // key is repeated, the last line wins.
        if (key != "ID" && key != "VERSION_ID")
            continue;
        // A value is shell-like: quoted in ' or ", or bare up to a space or #;
        // inside double quotes a backslash escapes the next character.
        const QByteArray rest = line.mid(equals + 1);
        QByteArray value;
        if (rest.startsWith('"') || rest.startsWith('\'')) {
            const char quote = rest.at(0);
            // Stops at the matching quote and ignores what follows it. Without a closing quote the
            // value runs to the end of the line.
            for (qsizetype i = 1; i < rest.size() && rest.at(i) != quote; ++i) {
                // The bounds check keeps a backslash that is the last character as itself instead
                // of reading past the end. Inside single quotes a backslash is an ordinary
                // character.
                if (quote == '"' && rest.at(i) == '\\' && i + 1 < rest.size())
                    ++i;
                value.append(rest.at(i));
            }
        } else {
            qsizetype stop = 0;
            while (stop < rest.size() && rest.at(stop) != ' ' && rest.at(stop) != '\t' && rest.at(stop) != '#')
                ++stop;
            value = rest.left(stop);
        }
        // The ID is lower-cased because isCompatibleSystem lower-cases the feed's name before
        // comparing the two; VERSION_ID keeps its case.
        const QString decoded = QString::fromUtf8(value).trimmed();
        if (key == "ID")
            distribution.id = decoded.toLower();
        else
            distribution.versionID = decoded;
    }
    return distribution;
}

NimbTVDistribution readDistribution(const QStringList &osReleasePaths)
{
    for (const QString &path : osReleasePaths) {
        QFile file(path);
        // A real os-release is a few hundred bytes.
        if (file.open(QIODevice::ReadOnly))
            return parseOSRelease(file.read(64 * 1024));
    }
    return {};
}

NimbTVDistribution currentDistribution()
{
    return readDistribution({QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")});
}

bool isCompatibleSystem(const std::optional<QString> &os, const std::optional<QString> &minimumSystemVersion,
                        const NimbTVDistribution &system)
{
    const QString name = os ? os->trimmed().toLower() : QString();
    if (name.isEmpty() || name == QLatin1String("linux"))
        return true; // an AppImage for any distribution; no system version applies
    // The name is not empty at this point, so an unknown distribution, whose id is empty, never
    // matches an item that names one.
    if (name != system.id)
        return false;
    const QString minimum = minimumSystemVersion ? minimumSystemVersion->trimmed() : QString();
    if (minimum.isEmpty() || system.versionID.isEmpty())
        return true;
    // "12" and "22.04" read as 12.0.0 and 22.04.0, so that a minimum of 12.0 is met by 12.
    QString version = system.versionID;
    // Matches one or two numeric parts; a version with three parts, or with letters, is compared
    // as it stands. The pattern is built on the first call and then shared.
    static const QRegularExpression shortNumeric(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    if (shortNumeric.match(version).hasMatch())
        version += version.contains(u'.') ? QStringLiteral(".0") : QStringLiteral(".0.0");
    // Testing for "not greater" lets an equal version pass. A minimum of "12.0" against "12.0.0"
    // is used up first and gives false, so the item runs; against the unpadded "12" it would be
    // the longer text and the item would be refused.
    return !numericGreater(minimum, version);
}

QList<NimbTVAppReleaseInfo> parseItems(const QByteArray &feed)
{
    QList<NimbTVAppReleaseInfo> items;
    if (feed.isEmpty() || feed.size() > maxFeedBytes)
        return items;

    QXmlStreamReader xml(feed);
    // With namespace processing off, names keep their prefix as written and can be matched as
    // "sparkle:version". An undeclared prefix is then no error either.
    xml.setNamespaceProcessing(false);
    bool insideItem = false;
    QString textBuffer;
    OpenItem open;

    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        switch (token) {
        case QXmlStreamReader::StartElement: {
            // Text is collected afresh from each start tag, so the line breaks and indentation
            // between elements do not leak into the next value.
            textBuffer.clear();
            // Element names are lower-cased, which is why the literals in the end-tag branch are
            // all lower case. The attribute names of an enclosure are compared as written.
            const QString name = xml.qualifiedName().toString().toLower();
            if (name == QLatin1String("item")) {
                insideItem = true;
                // Starting from an empty record keeps values of the previous item from carrying
                // over. Elements outside an item, such as the channel's own title, are ignored
                // through insideItem.
                open = OpenItem{};
            } else if (insideItem && name == QLatin1String("enclosure")) {
                const auto attrs = xml.attributes();
                for (const auto &attr : attrs) {
                    const QString attrName = attr.qualifiedName().toString();
                    const QString value = attr.value().toString();
                    if (attrName == QLatin1String("url")) {
                        if (auto url = parseAddress(value))
                            open.enclosureURL = url;
                    }
                }
                // Applied in a fixed order so the outcome does not depend on
                // attribute order in the document.
                const QString sv = attrs.value(QLatin1String("sparkle:shortVersionString")).toString().trimmed();
                // A missing attribute reads as empty, so missing and blank both leave the current
                // value alone. The same fields can be set by child elements; whichever non-empty
                // value comes later in the document wins.
                if (!sv.isEmpty())
                    open.shortVersion = sv;
                const QString bv = attrs.value(QLatin1String("sparkle:version")).toString().trimmed();
                if (!bv.isEmpty())
                    open.buildVersion = bv;
                const QString os = attrs.value(QLatin1String("sparkle:os")).toString().trimmed();
                if (!os.isEmpty())
                    open.operatingSystem = os;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            // QXmlStreamReader has already decoded CDATA with the document's encoding.
            if (insideItem)
                textBuffer += xml.text();
            break;
        case QXmlStreamReader::EndElement: {
            if (!insideItem)
                break;
            const QString name = xml.qualifiedName().toString().toLower();
            const QString text = textBuffer.trimmed();
            if (name == QLatin1String("title")) {
                // The first non-empty title is kept, whereas for the other elements a later usable
                // value replaces an earlier one.
                if (open.title.isEmpty())
                    open.title = text;
            } else if (name == QLatin1String("sparkle:shortversionstring")) {
                if (!text.isEmpty())
                    open.shortVersion = text;
            } else if (name == QLatin1String("sparkle:version")) {
                if (!text.isEmpty())
                    open.buildVersion = text;
            } else if (name == QLatin1String("sparkle:minimumsystemversion")) {
                setIfNotEmpty(open.minimumSystemVersion, text);
            } else if (name == QLatin1String("sparkle:os")) {
                setIfNotEmpty(open.operatingSystem, text);
            } else if (name == QLatin1String("sparkle:releasenoteslink")) {
                if (auto url = parseAddress(text))
                    open.releaseNotesURL = url;
            } else if (name == QLatin1String("pubdate")) {
                setIfNotEmpty(open.pubDate, text);
            } else if (name == QLatin1String("description")) {
                setIfNotEmpty(open.summary, text);
            } else if (name == QLatin1String("item")) {
                // Values are matched to the record's fields by position, and several neighbours
                // share a type, so a swapped pair would still compile. Appending at the closing
                // tag leaves out an item that the document breaks off in.
                items.append(NimbTVAppReleaseInfo{open.title, open.shortVersion, open.buildVersion,
                                                  open.enclosureURL, open.releaseNotesURL,
                                                  open.minimumSystemVersion, open.operatingSystem,
                                                  open.pubDate, open.summary});
                insideItem = false;
            }
            textBuffer.clear();
            break;
        }
        default:
            break;
        }
    }
    return items;
}

bool isReleaseFeed(const QByteArray &feed)
{
    if (feed.isEmpty() || feed.size() > maxFeedBytes)
        return false;
    QXmlStreamReader xml(feed);
    xml.setNamespaceProcessing(false);
    bool rootSeen = false;
    // Reads on to the end although the root is known early, because a truncated or malformed
    // document shows its error just when the reader gets there. A different root, such as "html",
    // ends the check at once.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && !rootSeen) {
            if (xml.qualifiedName().toString().toLower() != QLatin1String("rss"))
                return false;
            rootSeen = true;
        }
    }
    return rootSeen && !xml.hasError();
}

std::optional<NimbTVAppReleaseInfo> latestCompatibleRelease(const QByteArray &feed,
                                                            const NimbTVDistribution &system)
{
    std::optional<NimbTVAppReleaseInfo> best;
    for (const NimbTVAppReleaseInfo &item : parseItems(feed)) {
        // Without a short version there is nothing to rank by, so the item is dropped before it
        // can become the first best.
        if (item.shortVersion.trimmed().isEmpty())
            continue;
        if (!isCompatibleSystem(item.operatingSystem, item.minimumSystemVersion, system))
            continue;
        if (!best) {
            best = item;
            continue;
        }
        // isNewer takes an application version, so the current best is recast as one. An empty
        // build becomes "0", since buildsDecide says no when a build is not a number: with equal
        // versions, build 5 can then replace an item that gave none.
        const NimbAppVersion bestVersion{best->shortVersion,
                                         best->buildVersion.isEmpty() ? QStringLiteral("0") : best->buildVersion};
        if (item.isNewer(bestVersion))
            best = item;
    }
    return best;
}

} // namespace NimbTVAppcastParser
