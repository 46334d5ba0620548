// Feeds arbitrary bytes (plain or gzip) to the XMLTV guide reader and checks the
// index: only a cut guide keeps programmes beside an error, a guide that yields
// nothing says why, no programme ends
// before it starts, titles are trimmed and non-empty, ids follow the channel and
// start second, every list is in start order, progress
// is a finite number in [0, 1], schedule lookups answer consistently, and reading
// the guide in fragments by several readers, or with QXmlStreamReader alone
// instead of the fast byte reader, gives the same index and the same counts of
// places that were not UTF-8, characters XML does not allow and undefined
// entities.

#include "XMLTVGuide.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    XMLTVParser::Limits limits;
    limits.maxGuideBytes = 4 * 1024 * 1024;
    limits.maxProgrammes = 5000;
    limits.threads = 1;
    const XMLTVGuideParseResult result = XMLTVParser::parseGuide(bytes, limits);

    // Read in small fragments by several readers, the guide must come out the same.
    XMLTVParser::Limits fragments = limits;
    fragments.threads = 3;
    fragments.blockBytes = 64 + qint64(size % 512);
    const XMLTVGuideParseResult split = XMLTVParser::parseGuide(bytes, fragments);
    const auto sameCounts = [&result](const XMLTVGuideParseResult &other) {
        return other.programmeCount == result.programmeCount && other.error == result.error
            && other.placesWithInvalidUTF8 == result.placesWithInvalidUTF8
            && other.controlCharacters == result.controlCharacters
            && other.undefinedEntities == result.undefinedEntities;
    };
    if (split.index != result.index || !sameCounts(split))
        std::abort();
    // The fast byte reader, where it reads at all, reads exactly as QXmlStreamReader.
    XMLTVParser::Limits general = limits;
    general.generalReaderOnly = true;
    const XMLTVGuideParseResult reference = XMLTVParser::parseGuide(bytes, general);
    if (reference.index != result.index || !sameCounts(reference))
        std::abort();
    if (result.programmeCount > limits.maxProgrammes)
        std::abort();
    // Only a cut guide (too many programmes, or incomplete) keeps programmes with an error.
    if (result.error && result.error->kind != XMLTVGuideError::Kind::tooManyProgrammes
        && result.error->kind != XMLTVGuideError::Kind::incomplete && !result.index.isEmpty())
        std::abort();
    if (result.error && result.error->kind == XMLTVGuideError::Kind::incomplete
        && (result.programmeCount == 0 || result.error->limit != result.programmeCount))
        std::abort();
    // A guide that yields nothing says why.
    if (result.index.isEmpty() && !result.error)
        std::abort();

    for (auto it = result.index.cbegin(); it != result.index.cend(); ++it) {
        const QList<XMLTVProgramEntry> &list = it.value();
        if (list.isEmpty())
            std::abort();
        for (qsizetype i = 0; i < list.size(); ++i) {
            const XMLTVProgramEntry &entry = list[i];
            if (!entry.startDate.isValid() || !entry.endDate.isValid() || entry.endDate < entry.startDate)
                std::abort();
            if (i > 0 && list[i - 1].startDate > entry.startDate)
                std::abort();
            if (entry.title.isEmpty() || entry.title != entry.title.trimmed()
                || entry.title.size() > XMLTVParser::kMaxTextLength)
                std::abort();
            if (entry.id() != entry.channelID + u'_' + QString::number(entry.startDate.toMSecsSinceEpoch() / 1000))
                std::abort();
            for (const QDateTime &at : { entry.startDate.addSecs(-1), entry.startDate, entry.endDate }) {
                const double progress = entry.progress(at);
                if (!std::isfinite(progress) || progress < 0 || progress > 1)
                    std::abort();
            }
        }

        if (it.key().isEmpty())
            continue; // a channel attribute of only spaces: kept, but no lookup reaches it
        const QDateTime at = list.first().startDate;
        const std::optional<XMLTVChannelSchedule> found = XMLTVParser::schedule(it.key(), QString(), result.index, at);
        if (!found)
            std::abort();
        if (found->now && !(found->now->startDate <= at && found->now->endDate > at))
            std::abort();
        const QDateTime pivot = found->now ? found->now->endDate : at;
        if (found->next && found->next->startDate < pivot)
            std::abort();
        if (found->later && (!found->next || found->later->startDate < found->next->startDate))
            std::abort();
    }

    // The date and key readers take any text.
    const QString text = QString::fromUtf8(bytes.left(64));
    const std::optional<QDateTime> date = XMLTVParser::parseXMLTVDate(text);
    if (date && !date->isValid())
        std::abort();
    (void)XMLTVParser::canonicalFuzzyKey(text);
    return 0;
}
