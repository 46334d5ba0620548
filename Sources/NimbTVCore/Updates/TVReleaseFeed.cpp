#include "TVReleaseFeed.h"

#include <QSysInfo>
#include <QXmlStreamReader>

namespace {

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
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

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
    QString title, shortVersion, buildVersion;
    std::optional<QString> minimumSystemVersion, operatingSystem, pubDate, summary;
    std::optional<QUrl> enclosureURL, releaseNotesURL;
};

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
    if (mine && theirs) {
        if (*mine != *theirs)
            return *mine > *theirs;
        return buildsDecide(*this, version);
    }
    if (shortVersion == version.shortVersion)
        return buildsDecide(*this, version);
    return NimbTVAppcastParser::numericGreater(shortVersion, version.shortVersion);
}

namespace NimbTVAppcastParser {

bool numericGreater(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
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
            while (ra.size() > 1 && ra.front() == u'0')
                ra = ra.sliced(1);
            while (rb.size() > 1 && rb.front() == u'0')
                rb = rb.sliced(1);
            if (ra.size() != rb.size())
                return ra.size() > rb.size();
            const int c = ra.compare(rb);
            if (c != 0)
                return c > 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) > b.at(j);
        ++i;
        ++j;
    }
    return i < a.size() && j >= b.size();
}

bool isCompatibleOperatingSystem(const QString &os)
{
    const QString name = os.trimmed().toLower();
    return name.isEmpty() || name == QLatin1String("linux");
}

QString currentSystemVersionString()
{
    // The kernel release ("6.1.0-18-amd64") is the closest thing Linux has to a
    // single system version; keep its leading numeric components.
    const QStringList parts = QSysInfo::kernelVersion().split(u'.');
    QStringList numbers;
    for (const QString &part : parts) {
        QString digits;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                break;
            digits.append(c);
        }
        if (digits.isEmpty())
            break;
        numbers.append(QString::number(digits.toLongLong()));
        if (numbers.size() == 3 || digits.size() != part.size())
            break;
    }
    while (numbers.size() < 3)
        numbers.append(QStringLiteral("0"));
    return numbers.join(u'.');
}

QList<NimbTVAppReleaseInfo> parseItems(const QByteArray &feed)
{
    QList<NimbTVAppReleaseInfo> items;
    if (feed.isEmpty() || feed.size() > maxFeedBytes)
        return items;

    QXmlStreamReader xml(feed);
    xml.setNamespaceProcessing(false);
    bool insideItem = false;
    QString textBuffer;
    OpenItem open;

    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        switch (token) {
        case QXmlStreamReader::StartElement: {
            textBuffer.clear();
            const QString name = xml.qualifiedName().toString().toLower();
            if (name == QLatin1String("item")) {
                insideItem = true;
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

std::optional<NimbTVAppReleaseInfo> latestCompatibleRelease(const QByteArray &feed,
                                                            const QString &currentSystemVersion)
{
    std::optional<NimbTVAppReleaseInfo> best;
    for (const NimbTVAppReleaseInfo &item : parseItems(feed)) {
        if (item.shortVersion.trimmed().isEmpty())
            continue;
        if (item.operatingSystem && !isCompatibleOperatingSystem(*item.operatingSystem))
            continue;
        if (item.minimumSystemVersion) {
            const QString minimum = item.minimumSystemVersion->trimmed();
            if (!minimum.isEmpty() && numericGreater(minimum, currentSystemVersion))
                continue;
        }
        if (!best) {
            best = item;
            continue;
        }
        const NimbAppVersion bestVersion{best->shortVersion,
                                         best->buildVersion.isEmpty() ? QStringLiteral("0") : best->buildVersion};
        if (item.isNewer(bestVersion))
            best = item;
    }
    return best;
}

} // namespace NimbTVAppcastParser
