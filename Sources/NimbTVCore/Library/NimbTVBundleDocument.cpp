/*
 * Turns library lists into a JSON pack and back, filters a pack that came from elsewhere, and
 * merges it into the local lists. Reading runs from readFile through decodeJSON, which checks
 * keys, decodes the records and then cleans and cuts their texts. withUnsafeEntriesDropped and
 * merge are separate steps that a caller applies to the decoded document; neither decodeJSON nor
 * merge drops addresses or headers for their content, so a caller that wants them filtered must do
 * it before merging. Each step works on values and returns a new one, and the first decoding
 * failure ends the read with one error.
 */
#include "NimbTVBundleDocument.h"

#include "NimbJson.h"
#include "NimbOutsideText.h"
#include "NimbText.h"
#include "TVGuideHelper.h"
#include "TVJsonText.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace {

// A remembered channel that was left out of a profile is forgotten.
void forgetChannelsLeftOut(TVProfile &profile)
{
    // Looks in the profile's current channel list, so callers must put the shortened list in place
    // first. An id that is not set counts as absent, and resetting it again changes nothing.
    const auto present = [&](const std::optional<QUuid> &id) {
        return id && std::any_of(profile.channels.cbegin(), profile.channels.cend(),
                                 [&](const TVChannel &c) { return c.id == *id; });
    };
    if (!present(profile.activeChannelID))
        profile.activeChannelID.reset();
    if (!present(profile.lastChannelID))
        profile.lastChannelID.reset();
}

// encodeJSON writes and decodeJSON requires these same constants, so a changed spelling makes
// packs written earlier fail with missingKey.
const QString kSchemaVersion = QStringLiteral("schemaVersion");
const QString kExportedAt = QStringLiteral("exportedAt");
const QString kAppName = QStringLiteral("appName");
const QString kProfiles = QStringLiteral("profiles");
const QString kMosaicPresets = QStringLiteral("mosaicPresets");
const QString kScheduleRules = QStringLiteral("scheduleRules");

bool sameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

template <typename T>
QJsonArray recordArray(const QList<T> &records)
{
    QJsonArray array;
    for (const T &record : records)
        array.append(record.toJson());
    return array;
}

// Accepts a null error, so the decoding code can report without testing the pointer. The whole
// struct is replaced, which leaves no key or cap behind from an earlier failure.
void fail(NimbTVBundleError *error, NimbTVBundleError::Kind kind, const QString &key, const QString &detail,
          qint64 maxBytes = 0)
{
    if (error)
        *error = NimbTVBundleError{kind, key, detail, maxBytes};
}

// Decodes the array under `key`; a failure is reported through `error`.
template <typename T>
std::optional<QList<T>> recordList(const QJsonObject &root, const QString &key, NimbTVBundleError *error)
{
    const QJsonValue value = root.value(key);
    if (value.isUndefined() || value.isNull()) {
        fail(error, NimbTVBundleError::Kind::missingKey, key, QStringLiteral("missing key '%1'").arg(key));
        return std::nullopt;
    }
    if (!value.isArray()) {
        fail(error, NimbTVBundleError::Kind::wrongType, key, QStringLiteral("key '%1': expected array").arg(key));
        return std::nullopt;
    }
    const QJsonArray array = value.toArray();
    QList<T> out;
    out.reserve(array.size());
    // One bad record rejects the whole list, so a pack is never taken in part. The detail names
    // the record by its zero-based position: the third profile is reported as profiles[2].
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject()) {
            fail(error, NimbTVBundleError::Kind::invalidRecord, key,
                 QStringLiteral("%1[%2]: expected object").arg(key).arg(i));
            return std::nullopt;
        }
        QString recordError;
        // The error kind below is chosen by looking for "ISO-8601" in the text fromJson gives.
        // Rewording that message in a record's decoder would turn invalidDate into invalidRecord
        // here.
        auto record = T::fromJson(array.at(i).toObject(), &recordError);
        if (!record) {
            // A channel date in another form is reported as such.
            const auto kind = recordError.contains(QStringLiteral("ISO-8601")) ? NimbTVBundleError::Kind::invalidDate
                                                                                : NimbTVBundleError::Kind::invalidRecord;
            // The record's own message is filled in last, so a percent sequence inside it is not
            // taken for a placeholder.
            fail(error, kind, key, QStringLiteral("%1[%2]: %3").arg(key).arg(i).arg(recordError));
            return std::nullopt;
        }
        out.append(std::move(*record));
    }
    return out;
}

// The channels of one profile as the merge sees them: present ids, and source
// kind plus address folded for a case-insensitive match (the simple case folding
// that QString::compare(..., Qt::CaseInsensitive) applies), each with the id of
// the local channel it belongs to.
class ChannelIndex
{
public:
    explicit ChannelIndex(const QList<TVChannel> &channels)
    {
        for (const TVChannel &c : channels)
            add(c);
    }
    // The local channel an incoming one duplicates: its id when present, else
    // the channel with the same kind and address.
    std::optional<QUuid> match(const TVChannel &c) const
    {
        // The id is tried before the address. A channel whose id is known locally matches itself
        // even when its address differs, and merge then leaves the local one as it is.
        if (m_ids.contains(c.id))
            return c.id;
        const auto found = m_addresses.constFind(addressKey(c));
        if (found != m_addresses.cend())
            return found.value();
        return std::nullopt;
    }
    // Inserting an address again replaces the stored id, so when two local channels share kind and
    // address, match returns the later one. In merge only unmatched channels are added, so an
    // incoming channel does not displace a local one.
    void add(const TVChannel &c)
    {
        m_ids.insert(c.id);
        m_addresses.insert(addressKey(c), c.id);
    }

private:
    static QString addressKey(const TVChannel &c)
    {
        // The kind is part of the key, so the same address under two kinds gives two channels.
        // Folding makes "Live/News" and "live/news" equal, while the stored address keeps its own
        // spelling.
        return rawValue(c.sourceKind) + QLatin1Char('\n') + c.queryOrURL.toCaseFolded();
    }
    QSet<QUuid> m_ids;
    QHash<QString, QUuid> m_addresses;
};

// Stream addresses a pack may bring: http and https only.
bool isWebAddress(const QString &text)
{
    // Trimming affects only this check; the caller's text stays as it was. The host test refuses
    // text that has the right scheme but names no server.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

// A header value must stay one header line.
bool isSafeHeaderValue(const QString &value)
{
    // Refuses codes 0x00 to 0x1f and 0x7f, which covers the tab as well as CR and LF. A space
    // (0x20) passes, and so does an empty text.
    return std::none_of(value.cbegin(), value.cend(),
                        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

qint64 dropUnsafeHeaders(QMap<QString, QString> &headers)
{
    qint64 dropped = 0;
    // erase already returns the following entry, so the iterator moves on only when a header is
    // kept; advancing in both branches would skip the header after a dropped one.
    for (auto it = headers.begin(); it != headers.end();) {
        if (isSafeHeaderValue(it.key()) && isSafeHeaderValue(it.value())) {
            ++it;
        } else {
            it = headers.erase(it);
            ++dropped;
        }
    }
    return dropped;
}

// Kinds whose queryOrURL is the address a player or a tool opens.
bool addressIsStream(TVChannelSourceKind kind)
{
    // Local folders are listed here, so a folder channel holding a plain disk path is dropped by
    // withUnsafeEntriesDropped. For kinds not listed, queryOrURL is not tested at all.
    return kind == TVChannelSourceKind::iptvStream || kind == TVChannelSourceKind::twitchOrExternalLive
        || kind == TVChannelSourceKind::localFolder;
}

} // namespace

QString NimbTVBundleError::description(NimbLanguage language) const
{
    // Each kind needs its own case; one without it falls through to the empty text at the end.
    switch (kind) {
    case Kind::notJSON:
        return nimbText(QStringLiteral("The channel pack is not a valid NimbTV file."),
                        QStringLiteral("Kanal paketi geçerli bir NimbTV dosyası değil."), language);
    case Kind::missingKey:
        return nimbText(QStringLiteral("The channel pack is incomplete: \"%1\" is missing."),
                        QStringLiteral("Kanal paketi eksik: \"%1\" bulunamadı."), language)
            .arg(key);
    case Kind::wrongType:
        return nimbText(QStringLiteral("The channel pack is damaged: \"%1\" has the wrong type."),
                        QStringLiteral("Kanal paketi bozuk: \"%1\" yanlış türde."), language)
            .arg(key);
    case Kind::invalidRecord:
        return nimbText(QStringLiteral("The channel pack is damaged: an entry in \"%1\" cannot be read."),
                        QStringLiteral("Kanal paketi bozuk: \"%1\" içindeki bir kayıt okunamıyor."), language)
            .arg(key);
    case Kind::invalidDate:
        return nimbText(QStringLiteral("The channel pack is damaged: a date in \"%1\" is not in ISO-8601 form."),
                        QStringLiteral("Kanal paketi bozuk: \"%1\" içindeki bir tarih ISO-8601 biçiminde değil."),
                        language)
            .arg(key);
    case Kind::fileMissing:
        return nimbText(QStringLiteral("The file does not exist or is not a regular file."),
                        QStringLiteral("Dosya yok ya da normal bir dosya değil."), language);
    case Kind::fileTooLarge:
        // Integer division rounds the cap down to whole megabytes: 5242880 bytes read as 5, and
        // 1572864 bytes read as 1.
        return nimbText(QStringLiteral("The file is larger than %1 MB."), QStringLiteral("Dosya %1 MB'tan büyük."),
                        language)
            .arg(maxBytes / (1024 * 1024));
    case Kind::fileUnreadable:
        return nimbText(QStringLiteral("The file could not be read."), QStringLiteral("Dosya okunamadı."), language);
    }
    return QString();
}

NimbTVBundleDocument NimbTVBundleDocument::forExport(const QList<TVProfile> &profiles,
                                                     const QList<MultiviewMosaicPreset> &presets,
                                                     const QList<TVScheduleRule> &rules, const QDateTime &now)
{
    NimbTVBundleDocument document;
    document.schemaVersion = currentSchemaVersion;
    QDateTime wholeSeconds = now.toUTC();
    // Milliseconds are dropped, not rounded, so 10:15:30.750 becomes 10:15:30. decodeJSON asks for
    // whole seconds in this field.
    wholeSeconds.setTime(QTime(wholeSeconds.time().hour(), wholeSeconds.time().minute(), wholeSeconds.time().second()));
    document.exportedAt = wholeSeconds;
    document.appName = defaultAppName();
    document.profiles = profiles;
    document.mosaicPresets = presets;
    document.scheduleRules = rules;
    return document;
}

QByteArray NimbTVBundleDocument::encodeJSON() const
{
    // decodeJSON requires all six keys, even for empty lists, so leaving one out here would make
    // every written pack unreadable.
    const QJsonObject root{
        {kSchemaVersion, schemaVersion},
        {kExportedAt, NimbJson::dateText(exportedAt)},
        {kAppName, appName},
        {kProfiles, recordArray(profiles)},
        {kMosaicPresets, recordArray(mosaicPresets)},
        {kScheduleRules, recordArray(scheduleRules)},
    };
    return TVJsonText::document(root);
}

std::optional<NimbTVBundleDocument> NimbTVBundleDocument::decodeJSON(
    const QByteArray &bytes, NimbTVBundleError *error, const QString &fileName, qint64 *textsCut)
{
    QString parseError;
    const auto root = NimbJson::parseObject(bytes, &parseError);
    if (!root) {
        fail(error, NimbTVBundleError::Kind::notJSON, QString(), parseError);
        return std::nullopt;
    }

    // Every key is checked for presence first, so the first missing key is named
    // even when another one is damaged.
    for (const QString &key : {kSchemaVersion, kExportedAt, kAppName, kProfiles, kMosaicPresets, kScheduleRules}) {
        // An absent key reads as undefined and is treated like null. A pack without scheduleRules
        // whose schemaVersion is a text is therefore reported as missing scheduleRules, not as
        // having a wrong type.
        const QJsonValue value = root->value(key);
        if (value.isUndefined() || value.isNull()) {
            fail(error, NimbTVBundleError::Kind::missingKey, key, QStringLiteral("missing key '%1'").arg(key));
            return std::nullopt;
        }
    }

    NimbJson::Reader reader(*root);
    NimbTVBundleDocument document;
    const auto schema = reader.required<qint64>(kSchemaVersion);
    if (!schema) {
        fail(error, NimbTVBundleError::Kind::wrongType, kSchemaVersion, reader.error());
        return std::nullopt;
    }
    const auto appName = reader.required<QString>(kAppName);
    if (!appName) {
        fail(error, NimbTVBundleError::Kind::wrongType, kAppName, reader.error());
        return std::nullopt;
    }
    const QJsonValue date = root->value(kExportedAt);
    // The type is tested before the form, so a number gives wrongType and a text in another form
    // gives invalidDate.
    if (!date.isString()) {
        fail(error, NimbTVBundleError::Kind::wrongType, kExportedAt,
             QStringLiteral("key '%1': expected string").arg(kExportedAt));
        return std::nullopt;
    }
    const auto exportedAt = reader.required<QDateTime>(kExportedAt);
    if (!TVLibraryDates::isInternetDateTime(date.toString()) || !exportedAt) {
        fail(error, NimbTVBundleError::Kind::invalidDate, kExportedAt,
             QStringLiteral("key '%1': not an ISO-8601 date with whole seconds").arg(kExportedAt));
        return std::nullopt;
    }
    // recordList has already filled the error when it returns nothing, so these three calls just
    // leave. Their order decides which damaged list is named when several are.
    auto profiles = recordList<TVProfile>(*root, kProfiles, error);
    if (!profiles)
        return std::nullopt;
    auto presets = recordList<MultiviewMosaicPreset>(*root, kMosaicPresets, error);
    if (!presets)
        return std::nullopt;
    auto rules = recordList<TVScheduleRule>(*root, kScheduleRules, error);
    if (!rules)
        return std::nullopt;

    // A pack comes from elsewhere: its names are cleaned as every name from
    // outside is (invisible bytes, or a name drawing over its neighbours, would
    // reach lists, logs and searches), and every text is cut to its limit. A
    // name that cleaning leaves empty falls back to the name of the channel's
    // address, or to the pack's file name.
    const QString packName = QFileInfo(fileName.isEmpty() ? exportFileName() : fileName).completeBaseName();
    qsizetype cuts = 0;
    for (TVProfile &profile : *profiles) {
        // The counter is passed only when the pack's own name is cleaned. The fallback names below
        // are cleaned too, since an address or file name is also outside text, but they are not
        // counted as cuts.
        profile.name = NimbOutsideText::cleanedName(profile.name, &cuts);
        // completeBaseName removes only the last suffix, so a pack called Living.Room.nimbtv
        // offers Living.Room as the name before cleaning.
        if (profile.name.isEmpty())
            profile.name = NimbOutsideText::cleanedName(packName);
        // A channel whose address is longer than any real one is left out: cut,
        // it would point elsewhere.
        const qsizetype channels = profile.channels.size();
        profile.channels.removeIf(
            [](const TVChannel &c) { return c.queryOrURL.size() > NimbOutsideText::maxAddressLength; });
        // Renumbering happens only when a channel was left out; otherwise the profile keeps the
        // numbers the pack gave it. With 10 channels of which 2 have overlong addresses, cuts
        // grows by 2 and the remaining 8 are renumbered. Forgetting comes last because it searches
        // the shortened list.
        if (profile.channels.size() != channels) {
            cuts += channels - profile.channels.size();
            profile.channels = TVGuideHelper::renumbered(std::move(profile.channels));
            forgetChannelsLeftOut(profile);
        }
        for (TVChannel &channel : profile.channels) {
            // A channel name is settled in three tries: its own text, then the name classifyInput
            // derives from the address, then the pack's name.
            channel.name = NimbOutsideText::cleanedName(channel.name, &cuts);
            if (channel.name.isEmpty())
                channel.name = NimbOutsideText::cleanedName(TVGuideHelper::classifyInput(channel.queryOrURL).name);
            if (channel.name.isEmpty())
                channel.name = NimbOutsideText::cleanedName(packName);
        }
        // Runs after the channel loop, so fallback names are derived from addresses as the pack
        // gave them.
        cuts += profile.cutToLimits();
    }
    for (MultiviewMosaicPreset &preset : *presets) {
        preset.name = NimbOutsideText::cleanedName(preset.name, &cuts);
        cuts += NimbOutsideText::cut(preset.accentHex, NimbOutsideText::maxNameLength);
    }
    document.appName = *appName;
    cuts += NimbOutsideText::cut(document.appName, NimbOutsideText::maxNameLength);
    // Written only once everything has decoded. On failure the caller's variable keeps its earlier
    // value, so it should be initialised before the call.
    if (textsCut)
        *textsCut = cuts;

    document.schemaVersion = *schema;
    document.exportedAt = *exportedAt;
    document.profiles = std::move(*profiles);
    document.mosaicPresets = std::move(*presets);
    document.scheduleRules = std::move(*rules);
    return document;
}

std::optional<NimbTVBundleDocument> NimbTVBundleDocument::readFile(const QString &path, qint64 maxBytes,
                                                                   NimbTVBundleError *error, qint64 *textsCut)
{
    using Kind = NimbTVBundleError::Kind;
    const QFileInfo info(path);
    // A directory is refused here, while a link that leads to a regular file is accepted.
    if (path.isEmpty() || !info.isFile()) {
        fail(error, Kind::fileMissing, QString(), QStringLiteral("no regular file at '%1'").arg(path));
        return std::nullopt;
    }
    // Shared by the check before opening and the check while reading, so both report the same kind
    // and cap. The size is the file's own in the first case and the bytes read so far in the
    // second.
    const auto tooLarge = [&](qint64 size) {
        fail(error, Kind::fileTooLarge, QString(),
             QStringLiteral("%1 bytes, more than the %2 allowed").arg(size).arg(maxBytes), maxBytes);
    };
    // A file of exactly maxBytes is allowed; a larger one is refused without being opened.
    if (info.size() > maxBytes) {
        tooLarge(info.size());
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, Kind::fileUnreadable, QString(), file.errorString());
        return std::nullopt;
    }
    // The file may grow between the look and the read.
    QByteArray bytes;
    bytes.reserve(qsizetype(info.size()));
    char buffer[1 << 16];
    qint64 got = 0;
    while ((got = file.read(buffer, sizeof buffer)) > 0) {
        // Tested before appending, so bytes never grows past the cap. With a cap of 100000, a
        // first block of 65536 is kept, and a second full block would make 131072, so the read
        // stops there.
        if (bytes.size() + got > maxBytes) {
            tooLarge(bytes.size() + got);
            return std::nullopt;
        }
        bytes.append(buffer, qsizetype(got));
    }
    // Zero means the end of the file and a negative count means a read error. Without this test a
    // partly read file would go to the decoder and be reported as bad JSON.
    if (got < 0) {
        fail(error, Kind::fileUnreadable, QString(), file.errorString());
        return std::nullopt;
    }
    return decodeJSON(bytes, error, QFileInfo(path).fileName(), textsCut);
}

NimbTVBundleDocument NimbTVBundleDocument::withUnsafeEntriesDropped(qint64 *droppedCount) const
{
    qint64 dropped = 0;
    // All edits go to this copy; the document the method is called on does not change.
    NimbTVBundleDocument safe = *this;
    for (TVProfile &profile : safe.profiles) {
        QList<TVChannel> kept;
        kept.reserve(profile.channels.size());
        // Each channel is taken by value so it can be edited and then moved into the kept list,
        // and as_const keeps the loop from detaching the list it walks.
        for (TVChannel channel : std::as_const(profile.channels)) {
            // A bad main address costs the whole channel and counts as one, whatever backups or
            // programmes it held. A bad backup address, below, costs only itself.
            if (addressIsStream(channel.sourceKind) && !isWebAddress(channel.queryOrURL)) {
                ++dropped;
                continue;
            }
            const qsizetype backups = channel.backupStreamURLStrings.size();
            channel.backupStreamURLStrings.removeIf([](const QString &address) { return !isWebAddress(address); });
            dropped += backups - channel.backupStreamURLStrings.size();
            dropped += dropUnsafeHeaders(channel.httpHeaders);
            const qsizetype programs = channel.programs.size();
            // A programme with no address of its own, or an empty one, is kept. Only one that
            // names a direct stream outside http and https is removed.
            channel.programs.removeIf([](const TVProgram &program) {
                return program.directStreamURLString && !program.directStreamURLString->isEmpty()
                    && !isWebAddress(*program.directStreamURLString);
            });
            dropped += programs - channel.programs.size();
            // Runs after the removal, so headers of programmes already left out are not counted a
            // second time.
            for (TVProgram &program : channel.programs)
                dropped += dropUnsafeHeaders(program.httpHeaders);
            // With no programmes left, size minus one is -1, and raising it to 0 keeps the bounds
            // of clamp in order, which it requires. If 5 programmes shrink to 3, an index of 4
            // becomes 2.
            const qint64 last = std::max<qint64>(channel.programs.size() - 1, 0);
            channel.currentProgramIndex = std::clamp<qint64>(channel.currentProgramIndex, 0, last);
            kept.append(std::move(channel));
        }
        // The profile takes the kept list before remembered ids are checked against it.
        // Renumbering is done here even when nothing was dropped.
        profile.channels = TVGuideHelper::renumbered(std::move(kept));
        forgetChannelsLeftOut(profile);
    }
    if (droppedCount)
        *droppedCount = dropped;
    return safe;
}

NimbTVBundleMergeResult NimbTVBundleDocument::merge(const NimbTVBundleDocument &bundle, const QList<TVProfile> &profiles,
                                                    const QList<MultiviewMosaicPreset> &existingMosaics,
                                                    const QList<TVScheduleRule> &existingRules)
{
    // The braces fill the struct in the order of its fields: the three local lists, then the four
    // counters. Reordering the fields would break this line.
    NimbTVBundleMergeResult result{profiles, existingMosaics, existingRules, 0, 0, 0, 0};
    // Incoming ids that stand for a local profile or channel of another id.
    QHash<QUuid, QUuid> profileIDs;
    // Filled while profiles are merged and read only afterwards, so the preset and rule loops must
    // stay below the profile loop. Only ids that differ are stored; a lookup falls back to the id
    // itself.
    QHash<QUuid, QUuid> channelIDs;

    for (const TVProfile &incoming : bundle.profiles) {
        // The search covers profiles appended earlier in this loop, so two profiles in the pack
        // with the same name end up as one. The first entry matching by id or by name is taken.
        const auto found = std::find_if(result.profiles.begin(), result.profiles.end(), [&](const TVProfile &p) {
            return p.id == incoming.id || sameText(p.name, incoming.name);
        });
        if (found == result.profiles.end()) {
            result.profiles.append(incoming);
            result.addedProfiles += 1;
            // A new profile keeps its channels as they come, without comparing them to channels in
            // other local profiles.
            result.addedChannels += incoming.channels.size();
            continue;
        }
        if (found->id != incoming.id)
            profileIDs.insert(incoming.id, found->id);
        QList<TVChannel> channels = found->channels;
        // The index and the channel list grow together below. If the pack holds X and then Y with
        // the same kind and address, and neither is local, X is appended and Y is mapped to X.
        ChannelIndex present(channels);
        for (const TVChannel &channel : incoming.channels) {
            if (const auto local = present.match(channel)) {
                if (*local != channel.id)
                    channelIDs.insert(channel.id, *local);
                continue;
            }
            channels.append(channel);
            present.add(channel);
            result.addedChannels += 1;
        }
        found->channels = TVGuideHelper::renumbered(std::move(channels));
    }

    // Taken by value, because the channel ids are rewritten before appending and the incoming pack
    // must stay unchanged.
    for (MultiviewMosaicPreset preset : bundle.mosaicPresets) {
        const bool present = std::any_of(result.mosaics.cbegin(), result.mosaics.cend(), [&](const MultiviewMosaicPreset &m) {
            return m.id == preset.id || sameText(m.name, preset.name);
        });
        if (present)
            continue;
        // If incoming channel A matched local channel B, a preset showing A now shows B; an id
        // without a mapping stays as it is.
        for (QUuid &id : preset.channelIDs)
            id = channelIDs.value(id, id);
        result.mosaics.append(preset);
        result.addedMosaics += 1;
    }

    for (TVScheduleRule rule : bundle.scheduleRules) {
        // Rules are compared by id alone, so two rules with equal targets but different ids are
        // both kept.
        const bool present = std::any_of(result.rules.cbegin(), result.rules.cend(),
                                         [&](const TVScheduleRule &r) { return r.id == rule.id; });
        if (present)
            continue;
        // Points the rule at the local profile when its own was matched by name under another id;
        // otherwise the schedule would refer to a profile id that was not taken over.
        rule.targetProfileID = profileIDs.value(rule.targetProfileID, rule.targetProfileID);
        // A rule without a target channel stays without one.
        if (rule.targetChannelID)
            rule.targetChannelID = channelIDs.value(*rule.targetChannelID, *rule.targetChannelID);
        result.rules.append(rule);
        result.addedRules += 1;
    }
    return result;
}
