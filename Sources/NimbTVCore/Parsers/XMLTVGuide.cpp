#include "XMLTVGuide.h"

#include "NimbOutsideText.h"
#include "NimbText.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QXmlStreamReader>

#include "TVByteSource.h"
#include "TVParseWorkers.h"
#include "TVUtf8RepairDevice.h"
#include "XMLTVFastReader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcGuide, "nimbtv.guide", QtWarningMsg)

namespace {

// "channel_1767225600": a programme id, made at its exact size.
QString programmeID(const QString &channelID, qint64 startSeconds)
{
    char16_t digits[24];
    int count = 0;
    const bool negative = startSeconds < 0;
    quint64 value = negative ? quint64(-(startSeconds + 1)) + 1 : quint64(startSeconds);
    do {
        digits[count++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    QString id;
    id.reserve(channelID.size() + 2 + count);
    id.append(channelID);
    id.append(u'_');
    if (negative)
        id.append(u'-');
    while (count > 0)
        id.append(QChar(digits[--count]));
    return id;
}

} // namespace

// ---------------------------------------------------------------------------
XMLTVProgramEntry::XMLTVProgramEntry(
    QString channelID, QString title, QString summary, QDateTime startDate, QDateTime endDate)
    : channelID(std::move(channelID))
    , title(std::move(title))
    , summary(std::move(summary))
    , startDate(std::move(startDate))
    , endDate(std::move(endDate))
{
    if (this->endDate < this->startDate)
        this->endDate = this->startDate;
}

QString XMLTVProgramEntry::id() const
{
    // Whole seconds, cut toward zero (C++ integer division), so 1969 gives "-…".
    return programmeID(channelID, startDate.toMSecsSinceEpoch() / 1000);
}

double XMLTVProgramEntry::progress(const QDateTime &instant) const
{
    const qint64 start = startDate.toMSecsSinceEpoch();
    const qint64 duration = endDate.toMSecsSinceEpoch() - start;
    if (duration <= 0)
        return 0;
    const double value = double(instant.toMSecsSinceEpoch() - start) / double(duration);
    return std::clamp(value, 0.0, 1.0);
}

QString XMLTVProgramEntry::formattedTimeRange() const
{
    const QString format = QStringLiteral("HH:mm");
    return startDate.toLocalTime().toString(format) + QChar(0x2013) + endDate.toLocalTime().toString(format);
}

// ---------------------------------------------------------------------------
QString XMLTVGuideError::description(NimbLanguage language) const
{
    switch (kind) {
    case Kind::tooLarge:
        return nimbText(QStringLiteral("The guide is too large to load (more than %1 MB of XML)."),
            QStringLiteral("Yayın rehberi yüklenemeyecek kadar büyük (%1 MB'tan fazla XML)."), language)
            .arg(limit / (1024 * 1024));
    case Kind::compressionRatio:
        return nimbText(QStringLiteral("The compressed guide expands to an implausible size and was not loaded."),
            QStringLiteral("Sıkıştırılmış yayın rehberi olağan dışı bir boyuta açılıyor; yüklenmedi."), language);
    case Kind::tooManyProgrammes:
        return nimbText(QStringLiteral("The guide lists too many programmes; only the first %1 were loaded."),
            QStringLiteral("Yayın rehberinde çok fazla program var; yalnızca ilk %1 program yüklendi."), language)
            .arg(limit);
    case Kind::incomplete:
        return nimbText(QStringLiteral("The guide was incomplete (it ends early or is damaged); only the %1 "
                                       "programmes before that point were loaded."),
            QStringLiteral("Yayın rehberi eksikti (erken bitiyor ya da bozuk); yalnızca o noktaya kadarki %1 "
                           "program yüklendi."),
            language)
            .arg(limit);
    case Kind::entitiesRefused:
        return nimbText(QStringLiteral("The guide was not loaded: its entities expand further than allowed."),
            QStringLiteral("Yayın rehberi yüklenmedi: içindeki varlıklar izin verilenden fazla genişliyor."), language);
    case Kind::unreadable:
        return nimbText(QStringLiteral("The guide was not loaded: it is damaged or ends early, before its first "
                                       "programme."),
            QStringLiteral("Yayın rehberi yüklenmedi: ilk programından önce bozuk ya da erken bitiyor."), language);
    case Kind::noProgrammes:
        return nimbText(QStringLiteral("The guide was not loaded: it lists no programmes."),
            QStringLiteral("Yayın rehberi yüklenmedi: hiç program listelemiyor."), language);
    }
    return {};
}

// ---------------------------------------------------------------------------
namespace XMLTVParser {

namespace {

// Days from 1970-01-01 to the given proleptic Gregorian date (H. Hinnant's
// days_from_civil).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int digitsValue(QStringView text)
{
    int value = 0;
    for (const QChar c : text)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

// Seconds since 1970 of 14 digits "yyyyMMddHHmmss" read as UTC; absent when a
// character is not a digit or a field is out of range. 12 digits are the same
// time with no seconds.
std::optional<qint64> readCompactUTC(QStringView text)
{
    if ((text.size() != 14 && text.size() != 12) || !std::all_of(text.begin(), text.end(), isDigit))
        return std::nullopt;
    const int year = digitsValue(text.sliced(0, 4));
    const int month = digitsValue(text.sliced(4, 2));
    const int day = digitsValue(text.sliced(6, 2));
    const int hour = digitsValue(text.sliced(8, 2));
    const int minute = digitsValue(text.sliced(10, 2));
    const int second = text.size() == 14 ? digitsValue(text.sliced(12, 2)) : 0;
    static constexpr int kDaysInMonth[12] = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDaysInMonth[month - 1])
        return std::nullopt;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap)
        return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second;
}

// A numeric zone offset in seconds east of UTC: "+HHMM", "+HH:MM" or "+HH", with
// "-" for west.
std::optional<int> readZoneOffset(QStringView text)
{
    if (text.size() < 3 || (text[0] != u'+' && text[0] != u'-'))
        return std::nullopt;
    const int sign = text[0] == u'-' ? -1 : 1;
    const QStringView rest = text.sliced(1);
    QStringView hours;
    QStringView minutes;
    if (rest.size() == 2) {
        hours = rest;
    } else if (rest.size() == 4) {
        hours = rest.first(2);
        minutes = rest.sliced(2);
    } else if (rest.size() == 5 && rest[2] == u':') {
        hours = rest.first(2);
        minutes = rest.sliced(3);
    } else {
        return std::nullopt;
    }
    if (!std::all_of(hours.begin(), hours.end(), isDigit) || !std::all_of(minutes.begin(), minutes.end(), isDigit))
        return std::nullopt;
    const int h = digitsValue(hours);
    const int m = digitsValue(minutes);
    if (h > 23 || m > 59)
        return std::nullopt;
    return sign * (h * 3600 + m * 60);
}

QDateTime utcFromSeconds(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// Zones written by name, with their fixed offsets in minutes east of UTC: the
// universal ones, and the common European and North American abbreviations.
// Names that mean different zones in different places (IST, for one) are left out.
std::optional<int> namedZoneMinutes(QStringView name)
{
    struct NamedZone
    {
        const char *name;
        int minutes;
    };
    static constexpr NamedZone kZones[] = {
        { "UTC", 0 },
        { "GMT", 0 },
        { "Z", 0 },
        { "UT", 0 },
        { "WET", 0 },
        { "WEST", 60 },
        { "BST", 60 },
        { "CET", 60 },
        { "CEST", 120 },
        { "MET", 60 },
        { "MEST", 120 },
        { "EET", 120 },
        { "EEST", 180 },
        { "MSK", 180 },
        { "TRT", 180 },
        { "AST", -240 },
        { "ADT", -180 },
        { "NST", -210 },
        { "NDT", -150 },
        { "EST", -300 },
        { "EDT", -240 },
        { "CST", -360 },
        { "CDT", -300 },
        { "MST", -420 },
        { "MDT", -360 },
        { "PST", -480 },
        { "PDT", -420 },
        { "AKST", -540 },
        { "AKDT", -480 },
        { "HST", -600 },
    };
    for (const NamedZone &zone : kZones) {
        if (name.compare(QLatin1StringView(zone.name), Qt::CaseInsensitive) == 0)
            return zone.minutes;
    }
    return std::nullopt;
}

// Says once per zone text (for the first few dozen) that guide times in it are
// read as UTC: a guide repeats its zone on every programme.
void logUnreadableZone(QStringView zone)
{
    static QMutex mutex;
    static QSet<QString> logged;
    const QMutexLocker locker(&mutex);
    if (logged.size() >= 64 || logged.contains(zone.toString()))
        return;
    logged.insert(zone.toString());
    qCWarning(lcGuide) << "guide times in the unknown zone" << zone << "are read as UTC";
}

bool isElement(QStringView name, QLatin1StringView lower)
{
    // Element names count in any letter case. Only ASCII letters fold here: no
    // other character lower-cases into the ASCII letters of these names.
    if (name.size() != lower.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char16_t c = name[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        if (c != lower[i].unicode())
            return false;
    }
    return true;
}

void appendBounded(QString &target, QStringView text)
{
    const qsizetype room = kMaxTextLength - target.size();
    if (room > 0)
        target.append(text.first(std::min(room, text.size())));
}

// A channel id no longer than any real one (ids are keys, never shown whole).
QStringView cappedID(QStringView id)
{
    if (id.size() <= NimbOutsideText::maxNameLength)
        return id;
    qsizetype length = NimbOutsideText::maxNameLength;
    if (id[length - 1].isHighSurrogate())
        --length;
    return id.first(length);
}

using XMLTVFastReader::Element;

bool isBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// A programme text that may come in several elements, one per language (title,
// desc): the element in the interface language wins, else the first with text.
struct LanguageText
{
    QString kept; // the chosen element's text
    bool keptPreferred = false;
    QString reading; // the element being read
    bool readingPreferred = false;

    // Buffers are emptied, not freed: they serve programme after programme.
    void clear()
    {
        kept.truncate(0);
        keptPreferred = false;
        reading.truncate(0);
    }
    void start(bool preferred)
    {
        reading.truncate(0);
        readingPreferred = preferred;
    }
    void finish()
    {
        if (keptPreferred || isBlank(reading))
            return;
        if (kept.isEmpty() || readingPreferred) {
            std::swap(kept, reading);
            keptPreferred = readingPreferred;
        }
        reading.truncate(0);
    }
};

// Whether an element's lang attribute names the interface language, remembered
// per attribute value (a guide uses a handful).
class LanguageMatcher
{
public:
    explicit LanguageMatcher(NimbLanguage language)
        : m_language(language)
    { }

    bool matches(QStringView lang)
    {
        if (lang.isEmpty())
            return false;
        for (const auto &[text, match] : m_known) {
            if (text == lang)
                return match;
        }
        const std::optional<NimbLanguage> named = NimbLanguage::match(lang.toString());
        const bool match = named && *named == m_language;
        if (m_known.size() < 64)
            m_known.emplace_back(lang.toString(), match);
        return match;
    }

private:
    NimbLanguage m_language;
    std::vector<std::pair<QString, bool>> m_known;
};

// Programme titles repeat ("News", a series' name): the recent ones are kept,
// one per slot of their hash, and shared by the entries.
class RecentTexts
{
public:
    QString get(QStringView text)
    {
        QString &slot = m_slots[qHash(text) & (kSlots - 1)];
        if (slot != text)
            slot = text.toString();
        return slot;
    }

private:
    static constexpr size_t kSlots = 512;
    std::vector<QString> m_slots = std::vector<QString>(kSlots);
};

Element classify(QStringView name)
{
    if (isElement(name, QLatin1StringView("programme")))
        return Element::programme;
    if (isElement(name, QLatin1StringView("title")))
        return Element::title;
    if (isElement(name, QLatin1StringView("desc")))
        return Element::desc;
    if (isElement(name, QLatin1StringView("channel")))
        return Element::channel;
    if (isElement(name, QLatin1StringView("display-name")))
        return Element::displayName;
    return Element::other;
}

// The event handler of one document read, fed by QXmlStreamReader (through
// startElement(reader) and the like) or by the fast reader (as its sink).
// Programmes go straight into their channel key's list (document order within
// each list).
struct GuideReader : XMLTVFastReader::Sink
{
    explicit GuideReader(NimbLanguage language)
        : languages(language)
    { }

    qsizetype maxProgrammes = kMaxProgrammes;
    LanguageMatcher languages;
    RecentTexts titles;

    XMLTVGuideIndex lists;
    QStringList keyOrder; // channel keys in order of first programme
    QHash<QString, QStringList> channelDisplayNames;
    qsizetype programmeCount = 0;
    qsizetype undefinedEntities = 0;
    // Repairs of bytes this reader was given, for readers of bytes in memory
    // (readers of a device leave them to the device).
    qsizetype damagedPlaces = 0;
    qsizetype controlCharacters = 0;

    std::optional<QString> currentChannelMetaID;
    QString currentDisplayName;
    std::optional<QString> currentChannelID;
    std::optional<QDateTime> currentStart;
    std::optional<QDateTime> currentEnd;
    bool currentStopMissing = false; // no stop attribute, or an empty one
    Element currentElement = Element::other;
    LanguageText currentTitle;
    LanguageText currentDesc;

    // Guides list a channel's programmes together: the last channel attribute and
    // its key are kept, so runs of one channel share one string, and a run is
    // gathered before it joins its channel's list (which is then made at its
    // size instead of growing programme by programme).
    QString lastChannelID;
    QString lastKeySource; // the channel string lastKey was made from (shared data)
    QString lastKey;
    bool hasRun = false;
    QList<XMLTVProgramEntry> run; // programmes of lastKey not yet in its list
    // A channel's programmes came in more than one run: the guide does not list
    // each channel's programmes together.
    bool regrouped = false;

    void startElement(QXmlStreamReader &reader)
    {
        const Element element = classify(reader.qualifiedName());
        XMLTVFastReader::Attributes attributes;
        if (element != Element::other && element != Element::displayName) {
            const QXmlStreamAttributes all = reader.attributes();
            const auto take = [&all](QLatin1StringView name) -> std::optional<QStringView> {
                if (!all.hasAttribute(name))
                    return std::nullopt;
                return all.value(name);
            };
            attributes.id = take(QLatin1StringView("id"));
            attributes.channel = take(QLatin1StringView("channel"));
            attributes.start = take(QLatin1StringView("start"));
            attributes.stop = take(QLatin1StringView("stop"));
            attributes.lang = all.value(QLatin1StringView("lang"));
            startElement(element, attributes);
            return;
        }
        startElement(element, attributes);
    }

    void startElement(Element element, const XMLTVFastReader::Attributes &attributes) override
    {
        currentElement = element;
        switch (element) {
        case Element::channel:
            if (attributes.id)
                currentChannelMetaID = normalizeKey(cappedID(*attributes.id));
            else
                currentChannelMetaID.reset();
            currentDisplayName.truncate(0);
            break;
        case Element::displayName:
            currentDisplayName.truncate(0);
            break;
        case Element::programme:
            if (attributes.channel) {
                const QStringView channel = cappedID(*attributes.channel);
                if (channel != lastChannelID)
                    lastChannelID = channel.toString();
                currentChannelID = lastChannelID;
            } else {
                currentChannelID.reset();
            }
            currentStart = attributes.start ? parseXMLTVDate(*attributes.start) : std::nullopt;
            currentStopMissing = !attributes.stop || isBlank(*attributes.stop);
            currentEnd = currentStopMissing ? std::nullopt : parseXMLTVDate(*attributes.stop);
            currentTitle.clear();
            currentDesc.clear();
            break;
        case Element::title:
            currentTitle.start(languages.matches(attributes.lang));
            break;
        case Element::desc:
            currentDesc.start(languages.matches(attributes.lang));
            break;
        case Element::other:
            break;
        }
    }

    bool wantsText() const override
    {
        return currentElement == Element::title || currentElement == Element::desc
            || (currentElement == Element::displayName && currentChannelMetaID);
    }

    void text(QStringView text) override
    {
        switch (currentElement) {
        case Element::displayName:
            if (currentChannelMetaID)
                appendBounded(currentDisplayName, text);
            break;
        case Element::title:
            appendBounded(currentTitle.reading, text);
            break;
        case Element::desc:
            appendBounded(currentDesc.reading, text);
            break;
        default:
            break;
        }
    }

    bool endElement(QStringView name) { return endElement(classify(name)); }

    void undefinedEntity() override { ++undefinedEntities; }

    // False when reading should stop (the programme limit was reached).
    bool endElement(Element element) override
    {
        bool goOn = true;
        switch (element) {
        case Element::displayName:
            if (currentChannelMetaID) {
                const QStringView trimmed = QStringView(currentDisplayName).trimmed();
                if (!trimmed.isEmpty())
                    channelDisplayNames[*currentChannelMetaID].append(trimmed.toString());
                currentDisplayName.truncate(0);
            }
            break;
        case Element::channel:
            currentChannelMetaID.reset();
            break;
        case Element::title:
            currentTitle.finish();
            break;
        case Element::desc:
            currentDesc.finish();
            break;
        case Element::programme:
            if (currentChannelID && !currentChannelID->isEmpty() && currentStart
                && (currentEnd || currentStopMissing)) {
                const QStringView title = QStringView(currentTitle.kept).trimmed();
                if (!title.isEmpty()) {
                    if (programmeCount >= maxProgrammes)
                        goOn = false;
                    else
                        addProgramme(title, QStringView(currentDesc.kept).trimmed());
                }
                currentChannelID.reset();
                currentStart.reset();
                currentEnd.reset();
            }
            break;
        case Element::other:
            break;
        }
        currentElement = Element::other;
        return goOn;
    }

    void addProgramme(QStringView title, QStringView summary)
    {
        XMLTVProgramEntry entry;
        entry.channelID = *currentChannelID;
        entry.title = titles.get(title);
        entry.summary = summary.toString();
        entry.startDate = *currentStart;
        // Without a stop the end is found once the channel's list is in order.
        entry.endDate = currentEnd ? std::max(*currentEnd, *currentStart) : QDateTime();
        if (!hasRun || entry.channelID.constData() != lastKeySource.constData()) {
            lastKeySource = entry.channelID;
            QString key = normalizeKey(entry.channelID);
            if (!hasRun || key != lastKey) {
                flushRun();
                lastKey = std::move(key);
                hasRun = true;
            }
        }
        run.append(std::move(entry));
        ++programmeCount;
    }

    // The gathered run into its channel's list (document order kept).
    void flushRun()
    {
        if (run.isEmpty())
            return;
        auto it = lists.find(lastKey);
        if (it == lists.end()) {
            it = lists.insert(lastKey, {});
            keyOrder.append(lastKey);
        } else {
            regrouped = true;
        }
        it->reserve(it->size() + run.size());
        for (XMLTVProgramEntry &entry : run)
            it->append(std::move(entry));
        run.clear();
    }
};

} // namespace

QString normalizeKey(QStringView text)
{
    return text.trimmed().toString().toLower();
}

QString canonicalFuzzyKey(QStringView text)
{
    // Case and accent folding: decompose, drop the combining marks, lower-case.
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    }
    folded = folded.toLower();
    folded.replace(QChar(0x0131), u'i');

    // A trailing two-letter country or domain suffix goes: "news24.uk" -> "news24".
    const qsizetype dot = folded.lastIndexOf(u'.');
    if (dot >= 0 && folded.size() - dot - 1 == 2 && folded[dot + 1].isLetter() && folded[dot + 2].isLetter())
        folded.truncate(dot);

    static const QSet<QString> dropped { QStringLiteral("hd"), QStringLiteral("fhd"), QStringLiteral("uhd"),
        QStringLiteral("sd"), QStringLiteral("4k"), QStringLiteral("hevc") };
    QString key;
    key.reserve(folded.size());
    qsizetype pieceStart = 0;
    const auto flush = [&](qsizetype end) {
        const QStringView piece = QStringView(folded).sliced(pieceStart, end - pieceStart);
        if (!piece.isEmpty() && !dropped.contains(piece.toString()))
            key.append(piece);
    };
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const QChar c = folded[i];
        if (!(c.isLetter() || c.isMark() || c.isNumber())) {
            flush(i);
            pieceStart = i + 1;
        }
    }
    flush(folded.size());
    return key;
}

std::optional<QDateTime> parseXMLTVDate(QStringView input)
{
    const QStringView text = input.trimmed();
    qsizetype digits = 0;
    while (digits < text.size() && digits < 14 && isDigit(text[digits]))
        ++digits;
    if (digits != 14 && digits != 12)
        return std::nullopt;
    const std::optional<qint64> local = readCompactUTC(text.first(digits));
    if (!local)
        return std::nullopt;
    QStringView zone = text.sliced(digits);
    if (zone.startsWith(u' '))
        zone = zone.sliced(1);
    if (zone.isEmpty())
        return utcFromSeconds(*local);
    if (const std::optional<int> offset = readZoneOffset(zone))
        return utcFromSeconds(*local - *offset);
    if (const std::optional<int> minutes = namedZoneMinutes(zone))
        return utcFromSeconds(*local - qint64(*minutes) * 60);
    logUnreadableZone(zone);
    return utcFromSeconds(*local);
}

namespace {

// A read-only device that serves three byte arrays one after the other: a
// fragment of a guide inside a made-up root element.
class ConcatDevice : public QIODevice
{
public:
    ConcatDevice(QByteArray head, QByteArray body, QByteArray tail)
        : m_parts { std::move(head), std::move(body), std::move(tail) }
    {
        setOpenMode(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 written = 0;
        while (written < maxSize && m_part < 3) {
            const QByteArray &part = m_parts[m_part];
            const qint64 n = std::min(maxSize - written, qint64(part.size()) - m_offset);
            std::memcpy(data + written, part.constData() + m_offset, size_t(n));
            written += n;
            m_offset += n;
            if (m_offset == part.size()) {
                ++m_part;
                m_offset = 0;
            }
        }
        return written;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_parts[3];
    int m_part = 0;
    qint64 m_offset = 0;
};

enum class ReadOutcome {
    clean, // the document (or fragment) ended well-formed
    prematureEnd, // the data stopped inside the document
    failed, // malformed (or refused) from some spot on
    capped, // stopped at the programme limit
};

// Leaves out each reference to an entity the document does not declare, and
// counts it. Without it QXmlStreamReader stops at such a reference in a document
// without a document type declaration, yet passes it on as a reference (dropped
// from the text) in one that names an external DTD: one rule for both.
class UndeclaredEntities : public QXmlStreamEntityResolver
{
public:
    explicit UndeclaredEntities(GuideReader &guide)
        : m_guide(guide)
    { }

    QString resolveUndeclaredEntity(const QString &) override
    {
        m_guide.undefinedEntity();
        // Empty but not null: a null text would leave the reference unresolved.
        static const QString nothing = QStringLiteral("");
        return nothing;
    }

private:
    GuideReader &m_guide;
};

// `declaresEntities` (when given) is set when the document's DTD declares any.
// With `untilRootEnd`, reading ends where the root element does (anything after
// it is ignored, as a guide's junk after "</tv>" must be); without, the rest must
// be well-formed too (a fragment whose root closes before its made-up end tag is
// not a fragment of the document).
ReadOutcome readDocument(
    QIODevice *device, GuideReader &guide, bool untilRootEnd, bool *declaresEntities = nullptr)
{
    QXmlStreamReader reader(device);
    reader.setNamespaceProcessing(false);
    UndeclaredEntities undeclared(guide);
    reader.setEntityResolver(&undeclared);
    qsizetype depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            if (declaresEntities)
                *declaresEntities = !reader.entityDeclarations().isEmpty();
            break;
        case QXmlStreamReader::StartElement:
            ++depth;
            guide.startElement(reader);
            break;
        case QXmlStreamReader::Characters:
            guide.text(reader.text());
            break;
        case QXmlStreamReader::EndElement:
            if (!guide.endElement(reader.qualifiedName()))
                return ReadOutcome::capped;
            if (--depth == 0 && untilRootEnd)
                return ReadOutcome::clean;
            break;
        default:
            break;
        }
    }
    if (reader.error() == QXmlStreamReader::NoError)
        return ReadOutcome::clean;
    return reader.error() == QXmlStreamReader::PrematureEndOfDocumentError ? ReadOutcome::prematureEnd
                                                                           : ReadOutcome::failed;
}

// A programme without a stop ends when the next one of its channel starts, the
// last of a channel an hour after its start.
void fillMissingStops(QList<XMLTVProgramEntry> &list)
{
    constexpr qint64 kLastProgrammeSeconds = 3600;
    qsizetype later = 0; // the first programme starting after the one at hand
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).endDate.isValid())
            continue; // read without writing: the list may be shared with a guide shown so far
        const QDateTime start = list[i].startDate;
        later = std::max(later, i + 1);
        while (later < list.size() && list[later].startDate <= start)
            ++later;
        list[i].endDate = later < list.size() ? list[later].startDate : start.addSecs(kLastProgrammeSeconds);
    }
}

// Sorts every list by start and adds the alias keys. With `soFar` (a guide
// not read to its end), a key that names a channel the guide declares is not
// given to another as an alias: that channel's programmes may come later.
XMLTVGuideIndex finishIndex(GuideReader &guide, bool soFar = false)
{
    guide.flushRun();
    // Start order within each list; equal starts stay in document order.
    const auto byStart = [](const XMLTVProgramEntry &a, const XMLTVProgramEntry &b) {
        return a.startDate.toMSecsSinceEpoch() < b.startDate.toMSecsSinceEpoch();
    };
    for (QList<XMLTVProgramEntry> &list : guide.lists) {
        if (!std::is_sorted(list.cbegin(), list.cend(), byStart))
            std::stable_sort(list.begin(), list.end(), byStart);
        fillMissingStops(list);
    }

    // Aliases: the first channel (in document order) to claim a key holds it.
    QHash<QString, QString> aliases; // alias key -> channel key
    const auto offer = [&](const QString &candidate, const QString &channelKey) {
        if (!candidate.isEmpty() && !guide.lists.contains(candidate) && !aliases.contains(candidate)
            && !(soFar && guide.channelDisplayNames.contains(candidate)))
            aliases.insert(candidate, channelKey);
    };
    for (const QString &key : std::as_const(guide.keyOrder)) {
        offer(canonicalFuzzyKey(key), key);
        const auto names = guide.channelDisplayNames.constFind(key);
        if (names == guide.channelDisplayNames.cend())
            continue;
        for (const QString &name : *names) {
            offer(normalizeKey(name), key);
            offer(canonicalFuzzyKey(name), key);
        }
    }
    for (auto it = aliases.cbegin(); it != aliases.cend(); ++it)
        guide.lists.insert(it.key(), guide.lists.value(it.value())); // shares the list's storage
    return std::move(guide.lists);
}

// The guide so far as an index: every channel read, but the one whose run may
// go on in the next fragment. The lists are shared with the guide, not copied.
XMLTVGuideIndex indexSoFar(const GuideReader &guide, NimbLanguage language)
{
    GuideReader part(language);
    part.lists = guide.lists;
    part.keyOrder = guide.keyOrder;
    part.channelDisplayNames = guide.channelDisplayNames;
    if (guide.hasRun) {
        part.lists.remove(guide.lastKey);
        part.keyOrder.removeOne(guide.lastKey);
    }
    if (part.lists.isEmpty())
        return {};
    return finishIndex(part, true);
}

// Appends a later fragment's programmes and display names to the guide so far.
void mergeInto(GuideReader &guide, GuideReader &&fragment)
{
    fragment.flushRun();
    for (const QString &key : std::as_const(fragment.keyOrder)) {
        QList<XMLTVProgramEntry> &source = fragment.lists[key];
        auto target = guide.lists.find(key);
        if (target == guide.lists.end()) {
            guide.lists.insert(key, std::move(source));
            guide.keyOrder.append(key);
            continue;
        }
        target->reserve(target->size() + source.size());
        for (XMLTVProgramEntry &entry : source)
            target->append(std::move(entry));
        // The run the guide so far ended with may go on at the fragment's start
        // (a cut falls between any two programmes); any other channel seen
        // before is listed in more than one place.
        if (!(guide.hasRun && key == guide.lastKey && key == fragment.keyOrder.first()))
            guide.regrouped = true;
    }
    guide.regrouped = guide.regrouped || fragment.regrouped;
    if (fragment.hasRun) {
        guide.lastKey = fragment.lastKey;
        guide.hasRun = true;
    }
    for (auto it = fragment.channelDisplayNames.begin(); it != fragment.channelDisplayNames.end(); ++it)
        guide.channelDisplayNames[it.key()].append(std::move(it.value()));
    guide.programmeCount += fragment.programmeCount;
    guide.undefinedEntities += fragment.undefinedEntities;
    guide.damagedPlaces += fragment.damagedPlaces;
    guide.controlCharacters += fragment.controlCharacters;
}

using DeviceFactory = std::function<std::unique_ptr<QIODevice>()>;

// A guide opened afresh for one read: the source, a gzip inflater in front of it
// when it starts with the gzip magic, and in front of both the device that reads
// bytes that are not UTF-8 as U+FFFD, which is what the readers read.
struct OpenedGuide
{
    std::unique_ptr<QIODevice> source;
    std::unique_ptr<TVGzip::Device> inflater; // null when the guide is not compressed
    std::unique_ptr<TVUtf8RepairDevice> text; // null when the source cannot be opened
};

OpenedGuide openGuide(const DeviceFactory &open, const Limits &limits)
{
    OpenedGuide guide;
    guide.source = open();
    if (!guide.source)
        return guide;
    QIODevice *bytes = guide.source.get();
    if (TVGzip::hasGzipMagic(guide.source->peek(2))) {
        TVGzip::Limits gzipLimits;
        gzipLimits.maxOutputBytes = limits.maxGuideBytes;
        gzipLimits.ratioFreeBytes = limits.gzipRatioFreeBytes;
        gzipLimits.maxRatio = limits.gzipMaxRatio;
        guide.inflater = std::make_unique<TVGzip::Device>(guide.source.get(), gzipLimits);
        bytes = guide.inflater.get();
    }
    guide.text = std::make_unique<TVUtf8RepairDevice>(bytes);
    return guide;
}

// Appends up to `size` bytes to `block` (fewer only at the end of the source),
// reading straight into its storage.
void appendBlock(QByteArray &block, QIODevice *device, qint64 size, bool &ended)
{
    const qsizetype start = block.size();
    block.resize(start + size);
    qint64 filled = 0;
    while (filled < size) {
        const qint64 got = device->read(block.data() + start + filled, size - filled);
        if (got <= 0) {
            ended = true;
            break;
        }
        filled += got;
    }
    block.truncate(start + filled);
}

// Reads up to `size` bytes (fewer only at the end of the source).
QByteArray readBlock(QIODevice *device, qint64 size, bool &ended)
{
    QByteArray block;
    appendBlock(block, device, size, ended);
    return block;
}

// What a guide's prologue says about reading it in fragments.
struct Prologue
{
    bool splittable = false; // root "tv", no declared entities, UTF-8
    bool hasDTD = false;
    QByteArray rootName;
};

Prologue readPrologue(const QByteArray &block)
{
    Prologue prologue;
    QXmlStreamReader reader(block);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartDocument) {
            // Fragments are read as UTF-8: any other declared encoding reads whole.
            const QStringView encoding = reader.documentEncoding();
            if (!encoding.isEmpty() && encoding.compare(QLatin1StringView("utf-8"), Qt::CaseInsensitive) != 0)
                return prologue;
        } else if (token == QXmlStreamReader::DTD) {
            prologue.hasDTD = true;
            if (!reader.entityDeclarations().isEmpty() || !reader.notationDeclarations().isEmpty())
                return prologue;
        } else if (token == QXmlStreamReader::StartElement) {
            if (!isElement(reader.qualifiedName(), QLatin1StringView("tv")))
                return prologue;
            prologue.rootName = reader.qualifiedName().toUtf8();
            prologue.splittable = true;
            return prologue;
        }
    }
    return prologue;
}

// The last spot in `data` past `from` where a programme start tag begins.
qsizetype lastProgrammeStart(const QByteArray &data, qsizetype from)
{
    static constexpr QByteArrayView tag("<programme");
    for (qsizetype at = data.lastIndexOf(tag); at > from; at = data.lastIndexOf(tag, at - 1)) {
        const qsizetype after = at + tag.size();
        if (after >= data.size())
            continue;
        const char c = data[after];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '>' || c == '/')
            return at;
    }
    return -1;
}

XMLTVGuideParseResult refused(XMLTVGuideError::Kind kind, qint64 limit)
{
    XMLTVGuideParseResult result;
    result.error = XMLTVGuideError { kind, limit };
    return result;
}

// Why an inflated guide was refused, if it was.
std::optional<XMLTVGuideParseResult> refusal(const TVGzip::Device *inflater, const Limits &limits)
{
    if (!inflater)
        return std::nullopt;
    if (inflater->status() == TVGzip::Status::tooLarge)
        return refused(XMLTVGuideError::Kind::tooLarge, limits.maxGuideBytes);
    if (inflater->status() == TVGzip::Status::ratioExceeded)
        return refused(XMLTVGuideError::Kind::compressionRatio, limits.gzipMaxRatio);
    return std::nullopt;
}

// True when a compressed guide's stream was cut off or corrupt.
bool isDamaged(const TVGzip::Device *inflater)
{
    return inflater && inflater->status() == TVGzip::Status::damaged;
}

// The result of a read. `stoppedEarly`: the document ended inside its root, was
// malformed from some spot on, or came from a damaged compressed stream, so the
// guide is incomplete when anything was kept and unreadable when nothing was.
// `repairs`: what the device the guide was read through repaired (the readers'
// own repairs are in the guide).
XMLTVGuideParseResult finishResult(
    GuideReader &guide, bool capped, bool stoppedEarly, const TVUtf8RepairDevice::Repairs &repairs)
{
    XMLTVGuideParseResult result;
    result.programmeCount = guide.programmeCount;
    result.placesWithInvalidUTF8 = repairs.damagedPlaces + guide.damagedPlaces;
    result.controlCharacters = repairs.controlCharacters + guide.controlCharacters;
    result.undefinedEntities = guide.undefinedEntities;
    if (capped) {
        result.error = XMLTVGuideError { XMLTVGuideError::Kind::tooManyProgrammes, qint64(guide.maxProgrammes) };
    } else if (stoppedEarly && guide.programmeCount > 0) {
        result.error = XMLTVGuideError { XMLTVGuideError::Kind::incomplete, qint64(guide.programmeCount) };
        qCWarning(lcGuide) << "guide incomplete: it ends early or is damaged; kept the" << guide.programmeCount
                           << "programmes before that point";
    } else if (stoppedEarly) {
        result.error = XMLTVGuideError { XMLTVGuideError::Kind::unreadable, 0 };
        qCWarning(lcGuide) << "guide not loaded: it ends early or is damaged before its first programme";
    } else if (guide.programmeCount == 0) {
        result.error = XMLTVGuideError { XMLTVGuideError::Kind::noProgrammes, 0 };
        qCWarning(lcGuide) << "guide not loaded: it lists no programmes";
    }
    result.index = finishIndex(guide);
    return result;
}

// What the device of an opened guide repaired.
TVUtf8RepairDevice::Repairs repairsOf(const TVUtf8RepairDevice &device)
{
    TVUtf8RepairDevice::Repairs repairs;
    repairs.damagedPlaces = device.damagedPlaces();
    repairs.controlCharacters = device.controlCharacters();
    return repairs;
}

NimbLanguage guideLanguage(const Limits &limits)
{
    return limits.language.value_or(NimbLanguage::current());
}

// One reader over the whole document.
XMLTVGuideParseResult parseSequential(const DeviceFactory &open, const Limits &limits)
{
    const OpenedGuide opened = openGuide(open, limits);
    if (!opened.text)
        return {};
    const TVGzip::Device *const inflater = opened.inflater.get();
    GuideReader guide(guideLanguage(limits));
    guide.maxProgrammes = std::max<qsizetype>(0, limits.maxProgrammes);
    bool declaresEntities = false;
    const ReadOutcome outcome = readDocument(opened.text.get(), guide, true, &declaresEntities);
    // The rest is read too, as the fragment readers do: damaged places are counted
    // over the whole guide, and a compressed stream's end (and its checksum) may
    // follow the document.
    char rest[4096];
    while (opened.text->read(rest, sizeof rest) > 0) { }
    if (std::optional<XMLTVGuideParseResult> refusedGuide = refusal(inflater, limits))
        return *refusedGuide;
    // The reader stops at entities that expand past its limit; with nothing read
    // before that, the guide would otherwise come back empty without a word.
    if (outcome == ReadOutcome::failed && declaresEntities && guide.programmeCount == 0) {
        qCWarning(lcGuide) << "guide refused: its declared entities expand past the reader's limit";
        return refused(XMLTVGuideError::Kind::entitiesRefused, 0);
    }
    return finishResult(guide, outcome == ReadOutcome::capped,
        outcome == ReadOutcome::prematureEnd || outcome == ReadOutcome::failed || isDamaged(inflater),
        repairsOf(*opened.text));
}

struct Fragment
{
    explicit Fragment(NimbLanguage language)
        : guide(language)
    { }

    QByteArray bytes;
    bool first = false;
    bool last = false;
    GuideReader guide;
    ReadOutcome outcome = ReadOutcome::failed;
};

// The document cut just before programme start tags into fragments that several
// readers take at once (or the calling thread one after the other).
//
// With `fast`, the fast reader reads the fragments (or the whole document, when
// it comes in one block); it gives up on anything it cannot read exactly as
// QXmlStreamReader does, and then so does this function. Otherwise each fragment
// goes to QXmlStreamReader wrapped in a root element of the same name; a fragment
// boundary is only right if it falls between two children of the root, and one
// anywhere else (inside a comment, a CDATA section, a deeper element) makes the
// fragment before it malformed, so that the whole document is read again by one
// reader. So is a guide that declares entities or another encoding, or whose
// programmes pass the limit. The result is always the one a single
// QXmlStreamReader gives; nullopt means "read it with one".
std::optional<XMLTVGuideParseResult> parseInFragments(
    const DeviceFactory &open, const Limits &limits, int workers, bool fast)
{
    const OpenedGuide opened = openGuide(open, limits);
    if (!opened.text)
        return XMLTVGuideParseResult {};
    const TVGzip::Device *const inflater = opened.inflater.get();
    TVUtf8RepairDevice *const source = opened.text.get();
    const NimbLanguage language = guideLanguage(limits);
    const qsizetype maxProgrammes = std::max<qsizetype>(0, limits.maxProgrammes);

    const qint64 blockBytes = std::max<qint64>(64, limits.blockBytes);
    bool ended = false;
    QByteArray pending = readBlock(source, blockBytes, ended);
    if (fast && ended) {
        // One block holds the whole document.
        if (std::optional<XMLTVGuideParseResult> refusedGuide = refusal(inflater, limits))
            return refusedGuide;
        GuideReader guide(language);
        guide.maxProgrammes = maxProgrammes;
        const XMLTVFastReader::Outcome outcome = XMLTVFastReader::read(
            std::string_view(pending.constData(), size_t(pending.size())), XMLTVFastReader::Piece::whole, {}, guide);
        if (outcome != XMLTVFastReader::Outcome::clean)
            return std::nullopt;
        return finishResult(guide, false, isDamaged(inflater), repairsOf(*source));
    }
    const Prologue prologue = readPrologue(pending);
    if (ended || !prologue.splittable)
        return std::nullopt;

    QByteArray head;
    if (prologue.hasDTD)
        head = "<!DOCTYPE " + prologue.rootName + " SYSTEM \"about:blank\">"; // unknown entities stay references
    head += "<" + prologue.rootName + ">";
    const QByteArray tail = "</" + prologue.rootName + ">";

    std::mutex mutex;
    std::function<void(QByteArray &)> giveBack = [](QByteArray &buffer) { buffer = QByteArray(); };
    const auto readFragment = [&](Fragment &fragment) {
        fragment.guide.maxProgrammes = maxProgrammes;
        if (fast) {
            using XMLTVFastReader::Piece;
            const Piece piece = fragment.first ? Piece::first : fragment.last ? Piece::last : Piece::middle;
            const XMLTVFastReader::Outcome outcome = XMLTVFastReader::read(
                std::string_view(fragment.bytes.constData(), size_t(fragment.bytes.size())), piece,
                std::string_view(prologue.rootName.constData(), size_t(prologue.rootName.size())), fragment.guide);
            giveBack(fragment.bytes);
            fragment.outcome = outcome == XMLTVFastReader::Outcome::clean ? ReadOutcome::clean
                : outcome == XMLTVFastReader::Outcome::stopped            ? ReadOutcome::capped
                                                                          : ReadOutcome::failed;
            return fragment.outcome == ReadOutcome::clean;
        }
        ConcatDevice device(
            fragment.first ? QByteArray() : head, std::move(fragment.bytes), fragment.last ? QByteArray() : tail);
        fragment.outcome = readDocument(&device, fragment.guide, fragment.last);
        return fragment.outcome == ReadOutcome::clean
            || (fragment.last && fragment.outcome == ReadOutcome::prematureEnd);
    };

    std::condition_variable changed;
    std::deque<Fragment *> queue;
    std::vector<std::unique_ptr<Fragment>> fragments;
    bool producing = true;
    std::atomic<bool> stop = false; // a fragment failed: the rest need not be read

    const auto work = [&](int) {
        for (;;) {
            Fragment *fragment = nullptr;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !queue.empty() || !producing; });
                if (queue.empty())
                    return;
                fragment = queue.front();
                queue.pop_front();
                changed.notify_all();
            }
            if (!stop && !readFragment(*fragment)) {
                std::unique_lock lock(mutex);
                stop = true;
                changed.notify_all();
            }
        }
    };

    // One reader: the calling thread reads each fragment as it is cut.
    const bool inline_ = workers <= 1;
    std::vector<std::thread> threads;
    const auto stopWorkers = [&] {
        {
            std::unique_lock lock(mutex);
            producing = false;
            changed.notify_all();
        }
        for (std::thread &thread : threads)
            thread.join();
    };
    try {
        for (int i = 0; i < workers && !inline_; ++i)
            threads.emplace_back(work, i);
    } catch (const std::system_error &) {
        stopWorkers(); // no threads to be had: one reader will do
        return std::nullopt;
    }

    const auto submit = [&](QByteArray bytes, bool last) {
        auto fragment = std::make_unique<Fragment>(language);
        fragment->bytes = std::move(bytes);
        fragment->first = fragments.empty();
        fragment->last = last;
        if (inline_) {
            if (!readFragment(*fragment))
                stop = true;
            fragments.push_back(std::move(fragment));
            return;
        }
        std::unique_lock lock(mutex);
        // Bounded: a few fragments per reader in flight, so memory stays small.
        changed.wait(lock, [&] { return queue.size() < size_t(workers) || stop; });
        queue.push_back(fragment.get());
        fragments.push_back(std::move(fragment));
        changed.notify_all();
    };

    // Each fragment gets a buffer of its own, read into directly; the bytes after
    // the cut (part of one programme) start the next. Buffers come back from the
    // fast readers to be filled again: touching fresh memory costs more than
    // reading into it.
    std::vector<QByteArray> spare;
    const auto freshBuffer = [&](QByteArrayView start) {
        QByteArray buffer;
        {
            std::unique_lock lock(mutex);
            if (!spare.empty()) {
                buffer = std::move(spare.back());
                spare.pop_back();
            }
        }
        buffer.reserve(start.size() + blockBytes);
        buffer.resize(0);
        buffer.append(start);
        return buffer;
    };
    giveBack = [&](QByteArray &buffer) {
        buffer.resize(0);
        std::unique_lock lock(mutex);
        if (spare.size() < size_t(workers) + 2)
            spare.push_back(std::move(buffer));
        buffer = QByteArray();
    };
    while (!ended && !stop) {
        appendBlock(pending, source, blockBytes, ended);
        if (ended)
            break;
        const qsizetype cut = lastProgrammeStart(pending, 0);
        if (cut <= 0 || pending.size() < blockBytes)
            continue;
        QByteArray next = freshBuffer(QByteArrayView(pending).sliced(cut));
        pending.truncate(cut);
        submit(std::move(pending), false);
        pending = std::move(next);
    }
    if (!stop)
        submit(std::move(pending), true);
    pending = QByteArray();
    stopWorkers();

    if (std::optional<XMLTVGuideParseResult> refusedGuide = refusal(inflater, limits))
        return refusedGuide;
    if (stop)
        return std::nullopt;
    GuideReader merged(language);
    merged.maxProgrammes = maxProgrammes;
    bool stoppedEarly = false;
    for (std::unique_ptr<Fragment> &fragment : fragments) {
        if (fragment->outcome == ReadOutcome::capped
            || merged.programmeCount + fragment->guide.programmeCount > merged.maxProgrammes)
            return std::nullopt; // where exactly one reader stops is its business
        stoppedEarly = stoppedEarly || fragment->outcome == ReadOutcome::prematureEnd;
        mergeInto(merged, std::move(fragment->guide));
        fragment.reset();
    }
    return finishResult(merged, false, stoppedEarly || isDamaged(inflater), repairsOf(*source));
}

bool isProgrammeTagEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '>' || c == '/';
}

// The first programme start tag at or after `offset`, or the end of the source.
qint64 programmeStartFrom(const TVByteSource &source, qint64 offset)
{
    static constexpr std::string_view tag("<programme");
    constexpr qint64 window = 64 * 1024;
    const qint64 size = source.size();
    QByteArray buffer;
    for (; offset < size; offset += window) {
        buffer.resize(0);
        // One byte past the tag beyond the window, to see what follows a tag at its end.
        const std::string_view bytes
            = source.read(offset, std::min<qint64>(window + qint64(tag.size()), size - offset), buffer);
        for (size_t at = bytes.find(tag); at != std::string_view::npos && qint64(at) < window;
             at = bytes.find(tag, at + 1)) {
            if (at + tag.size() < bytes.size() && isProgrammeTagEnd(bytes[at + tag.size()]))
                return offset + qint64(at);
        }
    }
    return size;
}

// The fast reader over one piece of a plain guide, as its bytes came. A byte that
// is not UTF-8 or a character XML does not allow stops it: the piece is then
// repaired as the device repairs a guide read through it, and read again, so one
// damaged title costs a second read of its piece, not the slower reader for the
// whole guide. Damage after the root element (which is not read) is counted as
// the device counts it. `utf8`: the guide is a UTF-8 document, the only kind
// that is repaired. A second read starts the fragment's guide afresh.
XMLTVFastReader::Outcome readPlainPiece(std::string_view bytes, XMLTVFastReader::Piece piece,
    std::string_view rootName, bool utf8, NimbLanguage language, Fragment &fragment)
{
    size_t unread = bytes.size();
    XMLTVFastReader::Outcome outcome = XMLTVFastReader::read(bytes, piece, rootName, fragment.guide, &unread);
    if (!utf8)
        return outcome;
    TVUtf8RepairDevice::Repairs repairs;
    QByteArray repaired;
    if (outcome == XMLTVFastReader::Outcome::unsupported) {
        TVUtf8RepairDevice::repairBytes(QByteArrayView(bytes.data(), qsizetype(bytes.size())), true, repaired, repairs);
        if (!repairs.any())
            return outcome; // nothing to repair: not for the fast reader
        const qsizetype maxProgrammes = fragment.guide.maxProgrammes;
        fragment.guide = GuideReader(language);
        fragment.guide.maxProgrammes = maxProgrammes;
        outcome = XMLTVFastReader::read(
            std::string_view(repaired.constData(), size_t(repaired.size())), piece, rootName, fragment.guide);
    } else if (unread < bytes.size()) {
        const std::string_view rest = bytes.substr(unread);
        TVUtf8RepairDevice::repairBytes(QByteArrayView(rest.data(), qsizetype(rest.size())), true, repaired, repairs);
    }
    fragment.guide.damagedPlaces = repairs.damagedPlaces;
    fragment.guide.controlCharacters = repairs.controlCharacters;
    return outcome;
}

// The fast reader over a plain guide read at any offset: the guide cut just
// before programme start tags into pieces of about `blockBytes`, which the
// threads take one after the other, each reading its own bytes. Nothing reads
// in a line. Nullopt when the fast reader gives up anywhere.
std::optional<XMLTVGuideParseResult> parsePlainFast(
    const TVByteSource &source, const Limits &limits, int workers, const GuideSoFar &soFar)
{
    const qint64 size = source.size();
    const qint64 blockBytes = std::max<qint64>(64, limits.blockBytes);
    const NimbLanguage language = guideLanguage(limits);
    const qsizetype maxProgrammes = std::max<qsizetype>(0, limits.maxProgrammes);

    // The prologue decides whether the guide may be cut at all; one that does
    // not end within its first 64 KiB is left to the general reader.
    QByteArray head;
    const std::string_view start = source.read(0, std::min({ size, blockBytes, qint64(64 * 1024) }), head);
    QByteArray rootName;
    std::vector<qint64> cuts { 0 };
    if (size > blockBytes) {
        const Prologue prologue = readPrologue(QByteArray::fromRawData(start.data(), qsizetype(start.size())));
        if (!prologue.splittable)
            return std::nullopt;
        rootName = prologue.rootName;
        for (qint64 at = blockBytes; at < size; at = std::max(at + blockBytes, cuts.back() + 1)) {
            const qint64 cut = programmeStartFrom(source, std::max(at, cuts.back() + 1));
            if (cut >= size)
                break;
            cuts.push_back(cut);
        }
    }
    cuts.push_back(size);
    const bool utf8 = TVUtf8RepairDevice::isUTF8Document(
        QByteArrayView(start.data(), qsizetype(start.size())), qint64(start.size()) == size)
                          .value_or(true);
    head = QByteArray();

    using XMLTVFastReader::Piece;
    const size_t count = cuts.size() - 1;
    std::vector<std::unique_ptr<Fragment>> fragments(count);
    std::atomic<size_t> next = 0;
    std::atomic<bool> stop = false;

    // Fragments join the guide in document order as soon as all before them
    // have (on the thread that read the one completing the run), so the merge
    // runs beside the reading and the guide so far can be told.
    GuideReader merged(language);
    merged.maxProgrammes = maxProgrammes;
    std::mutex mergeMutex;
    size_t mergedCount = 0;
    bool overLimit = false;
    std::optional<std::chrono::steady_clock::time_point> lastTold;
    const auto mergeReady = [&] { // with mergeMutex held
        bool grew = false;
        while (mergedCount < count && fragments[mergedCount]) {
            Fragment &fragment = *fragments[mergedCount];
            if (merged.programmeCount + fragment.guide.programmeCount > merged.maxProgrammes) {
                overLimit = true; // where exactly one reader stops is its business
                stop = true;
                return;
            }
            mergeInto(merged, std::move(fragment.guide));
            fragments[mergedCount].reset();
            ++mergedCount;
            grew = true;
        }
        // A guide that lists a channel in several places could still add to a
        // channel told: only guides that list each channel together are told.
        if (!grew || !soFar || mergedCount == count || merged.regrouped)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (lastTold && now - *lastTold < std::chrono::milliseconds(limits.soFarIntervalMs))
            return;
        const XMLTVGuideIndex index = indexSoFar(merged, language);
        if (index.isEmpty())
            return;
        lastTold = now;
        soFar(index);
    };
    TVParseWorkers::run(int(std::min<size_t>(size_t(workers), count)), [&](int) {
        QByteArray buffer;
        for (size_t k = next++; k < count && !stop; k = next++) {
            auto fragment = std::make_unique<Fragment>(language);
            fragment->guide.maxProgrammes = maxProgrammes;
            buffer.resize(0);
            const std::string_view bytes = source.read(cuts[k], cuts[k + 1] - cuts[k], buffer);
            const Piece piece = count == 1 ? Piece::whole
                : k == 0                   ? Piece::first
                : k + 1 == count           ? Piece::last
                                           : Piece::middle;
            const XMLTVFastReader::Outcome outcome = readPlainPiece(bytes, piece,
                std::string_view(rootName.constData(), size_t(rootName.size())), utf8, language, *fragment);
            if (outcome != XMLTVFastReader::Outcome::clean || qint64(bytes.size()) != cuts[k + 1] - cuts[k])
                stop = true;
            std::lock_guard lock(mergeMutex);
            fragments[k] = std::move(fragment);
            if (!stop)
                mergeReady();
        }
    });
    if (stop || overLimit || mergedCount != count)
        return std::nullopt;
    return finishResult(merged, false, false, {}); // the pieces' own repairs are in the guide
}

// `plain`: the same guide read at any offset, when it is not compressed.
XMLTVGuideParseResult parseFrom(const DeviceFactory &open, qint64 plainSize, const Limits &limits,
    const TVByteSource *plain, const GuideSoFar &soFar = {})
{
    if (plainSize > limits.maxGuideBytes)
        return refused(XMLTVGuideError::Kind::tooLarge, limits.maxGuideBytes);
    const int workers = TVParseWorkers::threadCount(limits.threads);
    if (!limits.generalReaderOnly) {
        std::optional<XMLTVGuideParseResult> result
            = plain ? parsePlainFast(*plain, limits, workers, soFar) : parseInFragments(open, limits, workers, true);
        if (result)
            return std::move(*result);
    }
    if (workers > 1 && plainSize > limits.blockBytes) {
        if (std::optional<XMLTVGuideParseResult> result = parseInFragments(open, limits, workers, false))
            return std::move(*result);
    }
    return parseSequential(open, limits);
}

} // namespace

XMLTVGuideIndex parse(const QByteArray &data)
{
    return parseGuide(data).index;
}

XMLTVGuideParseResult parseGuide(const QByteArray &data, const Limits &limits)
{
    const qint64 plainSize = TVGzip::hasGzipMagic(data) ? 0 : data.size();
    // A compressed guide's size is known only once inflated: let the fragments try.
    const qint64 sizeHint = TVGzip::hasGzipMagic(data) ? std::numeric_limits<qint64>::max() : plainSize;
    const DeviceFactory open = [&data]() -> std::unique_ptr<QIODevice> {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(data);
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    };
    if (plainSize > limits.maxGuideBytes)
        return refused(XMLTVGuideError::Kind::tooLarge, limits.maxGuideBytes);
    const TVMemoryBytes plain(std::string_view(data.constData(), size_t(data.size())));
    return parseFrom(
        open, std::min(sizeHint, limits.maxGuideBytes), limits, TVGzip::hasGzipMagic(data) ? nullptr : &plain);
}

XMLTVGuideParseResult parseGuideFile(const QString &path, const Limits &limits, const GuideSoFar &soFar)
{
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        return {};
    const QByteArray magic = probe.peek(2);
    const qint64 size = probe.size();
    probe.close();
    if (!TVGzip::hasGzipMagic(magic) && size > limits.maxGuideBytes)
        return refused(XMLTVGuideError::Kind::tooLarge, limits.maxGuideBytes);
    const DeviceFactory open = [path]() -> std::unique_ptr<QIODevice> {
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::ReadOnly))
            return nullptr;
        return file;
    };
    const bool compressed = TVGzip::hasGzipMagic(magic);
    const TVFileBytes plain(path);
    return parseFrom(open, compressed ? limits.maxGuideBytes : size, limits,
        compressed || !plain.isOpen() ? nullptr : &plain, soFar);
}

std::optional<XMLTVChannelSchedule> schedule(const std::optional<QString> &epgChannelID, const QString &channelName,
    const XMLTVGuideIndex &index, const QDateTime &instant)
{
    const auto listFor = [&index](const QString &key) -> const QList<XMLTVProgramEntry> * {
        if (key.isEmpty())
            return nullptr;
        const auto it = index.constFind(key);
        return it == index.cend() || it->isEmpty() ? nullptr : &*it;
    };
    // Candidates in order; a later one is only made when the earlier ones fail.
    const QList<XMLTVProgramEntry> *list = nullptr;
    if (epgChannelID && !epgChannelID->isEmpty()) {
        list = listFor(normalizeKey(*epgChannelID));
        if (!list)
            list = listFor(canonicalFuzzyKey(*epgChannelID));
    }
    if (!list)
        list = listFor(normalizeKey(channelName));
    if (!list)
        list = listFor(canonicalFuzzyKey(channelName));
    if (!list)
        return std::nullopt;

    const qint64 at = instant.toMSecsSinceEpoch();
    XMLTVChannelSchedule result;
    // Programmes starting after the instant cannot be on now.
    const auto startedEnd = std::upper_bound(list->cbegin(), list->cend(), at,
        [](qint64 t, const XMLTVProgramEntry &e) { return t < e.startDate.toMSecsSinceEpoch(); });
    for (auto it = list->cbegin(); it != startedEnd; ++it) {
        if (it->endDate.toMSecsSinceEpoch() > at) {
            result.now = *it;
            break;
        }
    }
    const qint64 pivot = result.now ? result.now->endDate.toMSecsSinceEpoch() : at;
    auto upcoming = std::lower_bound(list->cbegin(), list->cend(), pivot,
        [](const XMLTVProgramEntry &e, qint64 t) { return e.startDate.toMSecsSinceEpoch() < t; });
    if (upcoming != list->cend())
        result.next = *upcoming++;
    if (upcoming != list->cend())
        result.later = *upcoming;
    return result;
}

std::optional<XMLTVChannelSchedule> schedule(
    const TVChannel &channel, const XMLTVGuideIndex &index, const QDateTime &instant)
{
    return schedule(channel.epgChannelID, channel.name, index, instant);
}

} // namespace XMLTVParser
