/*
 * Converts profiles and the library snapshot to and from JSON, and applies the numbering, PIN and
 * size rules. Each decoder wraps its object in one NimbJson::Reader; the list and date helpers
 * record failures in it, and the decoder checks it once before using the required values. Date
 * texts are checked on the raw JSON before the nested records decode. A decoded profile leaves
 * through make(), so it gets the same numbering and PIN treatment as one built in memory. Limiting
 * for a save works on a copy, while cutting to text limits changes the records in place and counts
 * the changes.
 */
#include "TVProfile.h"

#include "NimbOutsideText.h"

#include "NimbJson.h"
#include "NimbText.h"
#include "TVGuideHelper.h"
#include "TVPinHash.h"

#include <QJsonArray>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <numeric>

namespace {

const QString kChannels = QStringLiteral("channels");
const QString kLastRefreshedAt = QStringLiteral("lastRefreshedAt");
const QString kCreatedAt = QStringLiteral("createdAt");
// From this many channels on, a profile's channels are decoded in parallel.
constexpr qsizetype kParallelDecodeThreshold = 256;

// The decoders default their error pointer to null, so a caller that wants no message can leave it
// out.
void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

// An array of records under `key`: missing or null gives an empty list; anything
// but an array of objects that each decode fails the reader.
template <typename T>
QList<T> recordList(NimbJson::Reader &r, const QString &key)
{
    QList<T> out;
    const auto array = r.optional<QJsonArray>(key);
    if (!array)
        return out;
    out.reserve(array->size());
    // Testing the reader in the loop condition stops at the first bad element, and decodes nothing
    // if an earlier key has already failed.
    for (qsizetype i = 0; i < array->size() && r.ok(); ++i) {
        const QJsonValue element = array->at(i);
        if (!element.isObject()) {
            r.fail(QStringLiteral("%1[%2]: expected object").arg(key).arg(i));
            break;
        }
        // Each nesting level puts its key and index in front of the message from below, so a bad
        // channel 3 in profile 0 is reported with both positions.
        QString error;
        if (auto record = T::fromJson(element.toObject(), &error))
            out.append(std::move(*record));
        else
            r.fail(QStringLiteral("%1[%2]: %3").arg(key).arg(i).arg(error));
    }
    return out;
}

// The profile's channels; a long list is decoded on the thread pool (the
// library file of a big line-up is mostly channels). The first failing channel,
// by position, is the one reported.
QList<TVChannel> channelList(NimbJson::Reader &r)
{
    const auto array = r.optional<QJsonArray>(kChannels);
    // 255 channels still go through the sequential path and 256 take the parallel one. A missing
    // array also goes to recordList(), which returns an empty list for it.
    if (!array || array->size() < kParallelDecodeThreshold)
        return recordList<TVChannel>(r, kChannels);

    // One result per channel, holding either the record or its error. Workers write only to their
    // own result and leave the reader to the calling thread.
    struct Decoded
    {
        std::optional<TVChannel> channel;
        QString error;
    };
    // The map runs over positions 0 to n-1 rather than elements, so each worker can fetch its own
    // element from the shared array.
    QList<qsizetype> indices(array->size());
    std::iota(indices.begin(), indices.end(), 0);
    const QJsonArray &elements = *array;
    // Capturing by reference is sound because blockingMapped() returns only after all workers
    // finish, while the array still exists. Its results keep the order of the indices, which
    // preserves the dial order.
    const QList<Decoded> decoded = QtConcurrent::blockingMapped<QList<Decoded>>(indices, [&elements](qsizetype i) {
        Decoded d;
        const QJsonValue element = elements.at(i);
        if (!element.isObject())
            d.error = QStringLiteral("expected object");
        else
            d.channel = TVChannel::fromJson(element.toObject(), &d.error);
        return d;
    });
    QList<TVChannel> out;
    out.reserve(decoded.size());
    // Walking the results in order makes the reported failure independent of which worker finished
    // first. Unlike the sequential path, all channels have been decoded by then, even when the
    // first one is bad.
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        if (!decoded[i].channel) {
            r.fail(QStringLiteral("%1[%2]: %3").arg(kChannels).arg(i).arg(decoded[i].error));
            return {};
        }
        out.append(std::move(*decoded[i].channel));
    }
    return out;
}

// Keeps the list order; an empty list gives an empty array, so its key is still written.
template <typename T>
QJsonArray recordArray(const QList<T> &records)
{
    QJsonArray array;
    for (const T &record : records)
        array.append(record.toJson());
    return array;
}

// The nested records read dates leniently (fractional seconds, bare dates); the
// library file and packs accept only whole-second internet date-times, so the
// date keys of every element are checked here before the records decode.
void checkDateKeys(NimbJson::Reader &r, const QString &listKey, const QString &dateKey)
{
    const QJsonValue list = r.object().value(listKey);
    // A value that is missing or not an array is left to the list decoder, which runs next on the
    // same key.
    if (!list.isArray() || !r.ok())
        return;
    const QJsonArray array = list.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // An element that is not an object converts to an empty one and yields no date, so it
        // passes here and is rejected when the list is decoded. A date that is not a string is
        // likewise left to the record's own decoder.
        const QJsonValue date = array.at(i).toObject().value(dateKey);
        if (date.isString() && !TVLibraryDates::isInternetDateTime(date.toString())) {
            r.fail(QStringLiteral("%1[%2]: key '%3': not an ISO-8601 date with whole seconds")
                       .arg(listKey).arg(i).arg(dateKey));
            return;
        }
    }
}

// An unset value leaves the key out altogether instead of writing null.
void insertOptional(QJsonObject &o, const QString &key, const std::optional<QString> &value)
{
    if (value)
        o.insert(key, *value);
}

void insertOptional(QJsonObject &o, const QString &key, const std::optional<QUuid> &value)
{
    if (value)
        o.insert(key, NimbJson::uuidText(*value));
}

// Accepts ASCII digits only; QChar::isDigit() would also take decimal digits of other scripts.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

// ---------------------------------------------------------------------------

namespace TVLibraryDates {

bool isInternetDateTime(const QString &text)
{
    // yyyy-MM-ddTHH:mm:ss followed by "Z" or "+HH:MM" / "-HH:MM".
    static constexpr char pattern[] = "dddd-dd-ddTdd:dd:dd";
    // sizeof counts the terminating null, so the stem is 19 characters. With "Z" the whole text
    // has 20, and with an offset such as "+03:00" it has 25; other lengths fail at once.
    constexpr qsizetype stem = sizeof(pattern) - 1;
    if (text.size() != stem + 1 && text.size() != stem + 6)
        return false;
    for (qsizetype i = 0; i < stem; ++i) {
        const char p = pattern[i];
        // A 'd' in the pattern stands for any digit; '-', 'T' and ':' must match exactly, so a
        // blank in place of the 'T' is refused.
        if (p == 'd' ? !isDigit(text.at(i)) : text.at(i) != QLatin1Char(p))
            return false;
    }
    if (text.size() == stem + 1) {
        if (text.at(stem) != QLatin1Char('Z'))
            return false;
    } else {
        const QChar sign = text.at(stem);
        if ((sign != QLatin1Char('+') && sign != QLatin1Char('-')) || !isDigit(text.at(stem + 1))
            || !isDigit(text.at(stem + 2)) || text.at(stem + 3) != QLatin1Char(':') || !isDigit(text.at(stem + 4))
            || !isDigit(text.at(stem + 5)))
            return false;
    }
    // The pattern checks only the shape: "2026-13-01T00:00:00Z" gets this far, and parsing rejects
    // it because there is no month 13.
    return QDateTime::fromString(text, Qt::ISODate).isValid();
}

} // namespace TVLibraryDates

// ---------------------------------------------------------------------------

TVProfile TVProfile::make(TVProfile fields)
{
    // Numbers follow from list position alone, so any numbers the channels carried in are
    // replaced.
    fields.channels = TVGuideHelper::renumbered(std::move(fields.channels));
    if (fields.pinCode) {
        if (fields.pinCode->isEmpty())
            fields.pinCode.reset();
        else
            fields.pinCode = TVPinHash::protectedValue(*fields.pinCode);
    }
    return fields;
}

bool TVProfile::isPINProtected() const
{
    // The field is public and may be assigned an empty text without passing through make(), so
    // being set is not enough to count as a lock.
    return pinCode && !pinCode->isEmpty();
}

bool TVProfile::verifyPIN(const QString &candidate) const
{
    // The first test has to come first: it guards the dereference, and without it an empty stored
    // text would match an empty candidate, since verify() compares text that is not a hash
    // directly.
    return isPINProtected() && TVPinHash::verify(*pinCode, candidate);
}

void TVProfile::setPIN(const QString &clearPIN)
{
    // Uses hash() rather than protectedValue(), because typed text is always a clear PIN, even if
    // it happens to look like a hash text.
    if (clearPIN.isEmpty())
        pinCode.reset();
    else
        pinCode = TVPinHash::hash(clearPIN);
}

std::optional<TVProfile> TVProfile::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    TVProfile p;
    // Required values arrive as optionals and are dereferenced only after the r.ok() test below,
    // which a missing id or name does not pass.
    const auto id = r.required<QUuid>(QStringLiteral("id"));
    const auto name = r.required<QString>(QStringLiteral("name"));
    // The member initialisers in the header serve as the defaults, so a profile without these keys
    // gets the standard icon and accent.
    p.iconName = r.value<QString>(QStringLiteral("iconName"), p.iconName);
    p.accentHex = r.value<QString>(QStringLiteral("accentHex"), p.accentHex);
    // Has to run before channelList(), whose records accept looser date forms and would let them
    // through.
    checkDateKeys(r, kChannels, kLastRefreshedAt);
    p.channels = channelList(r);
    TVChannel::shareRepeatedTexts(p.channels);
    p.activeChannelID = r.optional<QUuid>(QStringLiteral("activeChannelID"));
    p.lastChannelID = r.optional<QUuid>(QStringLiteral("lastChannelID"));
    p.pinCode = r.optional<QString>(QStringLiteral("pinCode"));
    // The single exit for all failures above; nothing of a partly decoded profile reaches the
    // caller.
    if (!r.ok()) {
        setError(error, r.error());
        return std::nullopt;
    }
    p.id = *id;
    p.name = *name;
    return make(std::move(p));
}

QJsonObject TVProfile::toJson() const
{
    QJsonObject o{
        {QStringLiteral("id"), NimbJson::uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("iconName"), iconName},
        {QStringLiteral("accentHex"), accentHex},
        {kChannels, recordArray(channels)},
    };
    insertOptional(o, QStringLiteral("activeChannelID"), activeChannelID);
    insertOptional(o, QStringLiteral("lastChannelID"), lastChannelID);
    // A hash text is written unchanged, so repeated saves give the same bytes. A clear value
    // assigned directly gets a new salt on each call, and the record itself is not updated. An
    // empty text is written as it is and becomes no PIN when read back.
    if (pinCode)
        o.insert(QStringLiteral("pinCode"), TVPinHash::protectedValue(*pinCode));
    return o;
}

// ---------------------------------------------------------------------------

TVLibrarySnapshot TVLibrarySnapshot::cleanDefault()
{
    TVProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = nimbText(QStringLiteral("Main TV"), QStringLiteral("Ana TV"));
    profile.iconName = QStringLiteral("sparkles.tv.fill");
    profile.accentHex = QStringLiteral("#7CA4FF");

    TVLibrarySnapshot snapshot;
    // Copies the id before the profile is moved from on the next line.
    snapshot.activeProfileID = profile.id;
    snapshot.profiles = {TVProfile::make(std::move(profile))};
    return snapshot;
}

void TVLibrarySnapshot::recordHistoryID(QStringList &history, const QString &id, qsizetype cap)
{
    // With a cap of 3, adding "a" to [a, b, c] gives [b, c, a]; adding "d" then makes four
    // entries, and dropping one from the front leaves [c, a, d].
    history.removeAll(id);
    history.append(id);
    // With a limit of 0 even the id just added is dropped, and the history ends up empty.
    const qsizetype limit = std::max<qsizetype>(cap, 0);
    if (history.size() > limit)
        history.remove(0, history.size() - limit);
}

TVLibrarySnapshot TVLibrarySnapshot::limitedForSaving() const
{
    TVLibrarySnapshot out = *this;
    // The newest ids are at the end, so the tail is kept: with 450 watched ids, mid(50) leaves the
    // last 400.
    if (out.watchedVideoIDs.size() > maxWatchedVideoIDs)
        out.watchedVideoIDs = out.watchedVideoIDs.mid(out.watchedVideoIDs.size() - maxWatchedVideoIDs);
    if (out.dislikedVideoIDs.size() > maxDislikedVideoIDs)
        out.dislikedVideoIDs = out.dislikedVideoIDs.mid(out.dislikedVideoIDs.size() - maxDislikedVideoIDs);
    // Favourites and notes keep their front instead; resize() drops entries from the end.
    if (out.favoritePrograms.size() > maxFavoritePrograms)
        out.favoritePrograms.resize(maxFavoritePrograms);
    if (out.savedNotes.size() > maxSavedNotes)
        out.savedNotes.resize(maxSavedNotes);
    // Sorting makes the saved text depend on which ids are present, not on the order in which they
    // were added.
    out.worldFavoriteChannelIDs.sort();
    return out;
}

// The PIN text is deliberately not among the texts cut: a shortened hash would no longer parse and
// would be taken for a clear value.
qsizetype TVProfile::cutToLimits()
{
    qsizetype cuts = 0;
    for (QString *text : { &name, &iconName, &accentHex })
        cuts += NimbOutsideText::cut(*text, NimbOutsideText::maxNameLength);
    for (TVChannel &channel : channels)
        cuts += channel.cutToLimits();
    return cuts;
}

qsizetype TVLibrarySnapshot::cutToLimits()
{
    qsizetype cuts = 0;
    for (TVProfile &profile : profiles)
        cuts += profile.cutToLimits();
    for (TVProgram &program : favoritePrograms)
        cuts += program.cutToLimits();
    for (MultiviewMosaicPreset &preset : mosaicPresets) {
        cuts += NimbOutsideText::cut(preset.name, NimbOutsideText::maxNameLength);
        cuts += NimbOutsideText::cut(preset.accentHex, NimbOutsideText::maxNameLength);
    }
    // Copies of names and titles, and the ids and addresses the library
    // remembers: a cut id or address would name something else, so one longer
    // than any real one is left out.
    using NimbOutsideText::maxAddressLength;
    using NimbOutsideText::maxNameLength;
    for (ScheduledDVRRule &rule : scheduledRecordings)
        cuts += NimbOutsideText::cut(rule.channelName, maxNameLength);
    for (TVSavedPhraseNote &note : savedNotes) {
        cuts += NimbOutsideText::cut(note.channelName, maxNameLength);
        cuts += NimbOutsideText::cut(note.programTitle, maxNameLength);
        cuts += NimbOutsideText::cut(note.primaryText, maxAddressLength);
        cuts += NimbOutsideText::cut(note.secondaryText, maxAddressLength);
        // Only the address is emptied; the note stays in the list with its texts.
        if (note.programWatchURL.size() > maxAddressLength) {
            note.programWatchURL.clear();
            ++cuts;
        }
    }
    // Builds a predicate for a given limit. removeIf() returns how many entries it removed, so
    // each dropped id adds one to the count.
    const auto longerThan = [](qsizetype limit) { return [limit](const QString &id) { return id.size() > limit; }; };
    cuts += watchedVideoIDs.removeIf(longerThan(maxNameLength));
    cuts += dislikedVideoIDs.removeIf(longerThan(maxNameLength));
    cuts += worldFavoriteChannelIDs.removeIf(longerThan(maxNameLength));
    // Pointers to the members let the loop reset the optionals themselves; an unset address is
    // skipped.
    for (std::optional<QString> *address : { &xmltvURLString, &quenvarisCatalogURL, &syncFolderPath }) {
        if (*address && (*address)->size() > maxAddressLength) {
            address->reset();
            ++cuts;
        }
    }
    // Sources with an overlong address go first, so the loop below neither cuts nor counts texts
    // of entries that are dropped.
    cuts += customCatalogSources.removeIf(
        [](const DynamicTVSourceEntry &source) { return source.urlString.size() > maxAddressLength; });
    for (DynamicTVSourceEntry &source : customCatalogSources) {
        cuts += NimbOutsideText::cut(source.name, maxNameLength);
        if (source.defaultCountryCode)
            cuts += NimbOutsideText::cut(*source.defaultCountryCode, maxNameLength);
        if (source.lastError)
            cuts += NimbOutsideText::cut(*source.lastError, maxAddressLength);
    }
    return cuts;
}

std::optional<TVLibrarySnapshot> TVLibrarySnapshot::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    TVLibrarySnapshot s;
    // Read here only to insist that the key is present, because recordList() takes a missing list
    // for an empty one. The array itself is fetched again by key when the profiles are decoded.
    const auto profiles = r.required<QJsonArray>(QStringLiteral("profiles"));
    const auto active = r.required<QUuid>(QStringLiteral("activeProfileID"));
    if (profiles) {
        s.profiles = recordList<TVProfile>(r, QStringLiteral("profiles"));
    }
    // Without this key the snapshot keeps TVComfortSettings::defaults(); a settings object that
    // fails to decode fails the whole library.
    if (const auto settings = r.optional<QJsonObject>(QStringLiteral("settings"))) {
        QString settingsError;
        if (auto decoded = TVComfortSettings::fromJson(*settings, &settingsError))
            s.settings = std::move(*decoded);
        else
            r.fail(QStringLiteral("settings: %1").arg(settingsError));
    }
    s.watchedVideoIDs = r.value<QStringList>(QStringLiteral("watchedVideoIDs"), {});
    s.dislikedVideoIDs = r.value<QStringList>(QStringLiteral("dislikedVideoIDs"), {});
    s.favoritePrograms = recordList<TVProgram>(r, QStringLiteral("favoritePrograms"));
    s.mosaicPresets = recordList<MultiviewMosaicPreset>(r, QStringLiteral("mosaicPresets"));
    s.scheduleRules = recordList<TVScheduleRule>(r, QStringLiteral("scheduleRules"));
    s.scheduledRecordings = recordList<ScheduledDVRRule>(r, QStringLiteral("scheduledRecordings"));
    // Same order as for channels: the raw creation dates are checked before the notes are decoded.
    checkDateKeys(r, QStringLiteral("savedNotes"), kCreatedAt);
    s.savedNotes = recordList<TVSavedPhraseNote>(r, QStringLiteral("savedNotes"));
    s.xmltvURLString = r.optional<QString>(QStringLiteral("xmltvURLString"));
    s.syncFolderPath = r.optional<QString>(QStringLiteral("syncFolderPath"));
    s.worldFavoriteChannelIDs = r.value<QStringList>(QStringLiteral("worldFavoriteChannelIDs"), {});
    s.quenvarisCatalogURL = r.optional<QString>(QStringLiteral("quenvarisCatalogURL"));
    s.customCatalogSources = recordList<DynamicTVSourceEntry>(r, QStringLiteral("customCatalogSources"));
    if (!r.ok()) {
        setError(error, r.error());
        return std::nullopt;
    }
    // Reached only when the reader holds no failure, so the required id is present.
    s.activeProfileID = *active;
    return s;
}

// The order of the entries here does not matter, because QJsonObject keeps its keys sorted.
QJsonObject TVLibrarySnapshot::toJson() const
{
    QJsonObject o{
        {QStringLiteral("profiles"), recordArray(profiles)},
        {QStringLiteral("activeProfileID"), NimbJson::uuidText(activeProfileID)},
        {QStringLiteral("settings"), settings.toJson()},
        {QStringLiteral("watchedVideoIDs"), QJsonArray::fromStringList(watchedVideoIDs)},
        {QStringLiteral("dislikedVideoIDs"), QJsonArray::fromStringList(dislikedVideoIDs)},
        {QStringLiteral("favoritePrograms"), recordArray(favoritePrograms)},
        {QStringLiteral("mosaicPresets"), recordArray(mosaicPresets)},
        {QStringLiteral("scheduleRules"), recordArray(scheduleRules)},
        {QStringLiteral("scheduledRecordings"), recordArray(scheduledRecordings)},
        {QStringLiteral("savedNotes"), recordArray(savedNotes)},
        {QStringLiteral("worldFavoriteChannelIDs"), QJsonArray::fromStringList(worldFavoriteChannelIDs)},
        {QStringLiteral("customCatalogSources"), recordArray(customCatalogSources)},
    };
    insertOptional(o, QStringLiteral("xmltvURLString"), xmltvURLString);
    insertOptional(o, QStringLiteral("syncFolderPath"), syncFolderPath);
    insertOptional(o, QStringLiteral("quenvarisCatalogURL"), quenvarisCatalogURL);
    return o;
}
