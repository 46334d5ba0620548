#include "TVLibraryEncoder.h"

#include "NimbJson.h"
#include "TVJsonText.h"
#include "TVPinHash.h"

#include <QJsonArray>
#include <QThread>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// From this many channels on, channels are written on worker threads (one
// fewer than the cores; the caller writes too), in runs of this many: small
// enough to spread a big profile over every core and to keep the text held
// at once small, large enough that a run's overhead does not matter.
constexpr qsizetype kParallelThreshold = 256;
constexpr qsizetype kChannelsPerRun = 128;

// Depths of the file's levels (indentation is twice the depth).
constexpr int kTopMember = 1;
constexpr int kProfile = 2;
constexpr int kProfileMember = 3;
constexpr int kChannel = 4;

// Blocks of text handed back once written, so that encodings keep reusing
// memory touched already instead of faulting in new pages (which threads
// faulting at once do one at a time). One pool for the process; it keeps at
// most maxKeptBlocks between encodings.
class BlockPool
{
public:
    static constexpr qsizetype blockBytes = 256 * 1024;
    static constexpr qsizetype maxKeptBlocks = 64; // 16 MiB

    static BlockPool &shared()
    {
        static BlockPool pool;
        return pool;
    }

    QByteArray get(qsizetype atLeast)
    {
        if (atLeast <= blockBytes) {
            std::lock_guard lock(m_lock);
            if (!m_free.isEmpty()) {
                QByteArray block = m_free.takeLast();
                block.resize(blockBytes); // within its capacity: no new memory
                return block;
            }
        }
        return QByteArray(std::max(blockBytes, atLeast), Qt::Uninitialized);
    }
    void put(QList<QByteArray> blocks)
    {
        std::lock_guard lock(m_lock);
        for (QByteArray &block : blocks) {
            if (m_free.size() < maxKeptBlocks && block.capacity() >= blockBytes && block.capacity() < 2 * blockBytes)
                m_free.append(std::move(block));
        }
    }

private:
    std::mutex m_lock;
    QList<QByteArray> m_free;
};

// An append-only text written through a raw pointer into blocks (never moved
// once written): callers ask for room for the most they may write, then
// write without further checks.
class Writer
{
public:
    static constexpr int maxIndentDepth = 16;

    explicit Writer(BlockPool *pool = nullptr) : m_pool(pool) {}
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    Q_ALWAYS_INLINE char *room(qsizetype bytes)
    {
        if (Q_UNLIKELY(m_end - m_at < bytes))
            newBlock(bytes);
        return m_at;
    }
    void raw(const char *bytes, qsizetype size)
    {
        char *p = room(size);
        std::memcpy(p, bytes, size_t(size));
        m_at = p + size;
    }
    void raw(const QByteArray &bytes) { raw(bytes.constData(), bytes.size()); }
    template <size_t N>
    void literal(const char (&text)[N])
    {
        char *p = room(qsizetype(N));
        std::memcpy(p, text, N - 1); // a constant size: no call
        m_at = p + N - 1;
    }
    void indent(int depth)
    {
        static const char spaces[2 * maxIndentDepth] = {
            ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
            ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        if (depth > maxIndentDepth) {
            raw(QByteArray(2 * depth, ' '));
            return;
        }
        char *p = room(sizeof spaces);
        std::memcpy(p, spaces, sizeof spaces); // whole, then only 2 * depth count
        m_at = p + 2 * depth;
    }
    void boolean(bool value) { value ? literal("true") : literal("false"); }
    void integer(qint64 value)
    {
        char *p = room(24);
        m_at = std::to_chars(p, p + 24, value).ptr;
    }
    // As TVJsonText writes a number: integral values as integers, others in
    // their shortest round-trip form, "null" when not finite.
    void number(double value)
    {
        if (value >= -9223372036854775808.0 && value < 9223372036854775808.0 && double(qint64(value)) == value)
            integer(qint64(value));
        else
            raw(TVJsonText::numberText(value));
    }
    // Upper-case, without braces, as NimbJson::uuidText.
    void uuid(const QUuid &id)
    {
        static const char hex[] = "0123456789ABCDEF";
        const uchar bytes[16] = {uchar(id.data1 >> 24), uchar(id.data1 >> 16), uchar(id.data1 >> 8), uchar(id.data1),
                                 uchar(id.data2 >> 8),  uchar(id.data2),       uchar(id.data3 >> 8), uchar(id.data3),
                                 id.data4[0], id.data4[1], id.data4[2], id.data4[3],
                                 id.data4[4], id.data4[5], id.data4[6], id.data4[7]};
        char *p = room(38);
        *p++ = '"';
        for (int i = 0; i < 16; ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10)
                *p++ = '-';
            *p++ = hex[bytes[i] >> 4];
            *p++ = hex[bytes[i] & 15];
        }
        *p++ = '"';
        m_at = p;
    }
    // As NimbJson::dateText: "yyyy-MM-ddTHH:mm:ssZ" in UTC, for years 1-9999.
    void date(const QDateTime &date)
    {
        const QDateTime utc = date.toUTC();
        const QDate day = utc.date();
        const QTime time = utc.time();
        const int fields[] = {day.year(), day.month(), day.day(), time.hour(), time.minute(), time.second()};
        char *p = room(22);
        const auto digits = [&p](int value, int count) {
            for (int i = count - 1; i >= 0; --i, value /= 10)
                p[i] = char('0' + value % 10);
            p += count;
        };
        *p++ = '"';
        digits(fields[0], 4);
        const char separators[] = "--T::";
        for (int i = 1; i < 6; ++i) {
            *p++ = separators[i - 1];
            digits(fields[i], 2);
        }
        *p++ = 'Z';
        *p++ = '"';
        m_at = p;
    }
    // A JSON string literal, escaped as TVJsonText::appendString escapes.
    void string(QStringView text)
    {
        static const char hex[] = "0123456789abcdef";
        const qsizetype n = text.size();
        char *p = room(6 * n + 2);
        *p++ = '"';
        const char16_t *u = text.utf16();
        const char16_t *const end = u + n;
        while (u < end) {
            const char16_t c = *u++;
            if (c < 0x80) {
                if (c >= 0x20 && c != '"' && c != '\\') {
                    *p++ = char(c);
                    continue;
                }
                *p++ = '\\';
                switch (c) {
                case '"': *p++ = '"'; break;
                case '\\': *p++ = '\\'; break;
                case '\b': *p++ = 'b'; break;
                case '\f': *p++ = 'f'; break;
                case '\n': *p++ = 'n'; break;
                case '\r': *p++ = 'r'; break;
                case '\t': *p++ = 't'; break;
                default:
                    *p++ = 'u';
                    *p++ = '0';
                    *p++ = '0';
                    *p++ = hex[c >> 4];
                    *p++ = hex[c & 15];
                }
            } else if (c < 0x800) {
                *p++ = char(0xC0 | (c >> 6));
                *p++ = char(0x80 | (c & 0x3F));
            } else if (QChar::isHighSurrogate(c) && u < end && QChar::isLowSurrogate(*u)) {
                const char32_t code = QChar::surrogateToUcs4(c, *u++);
                *p++ = char(0xF0 | (code >> 18));
                *p++ = char(0x80 | ((code >> 12) & 0x3F));
                *p++ = char(0x80 | ((code >> 6) & 0x3F));
                *p++ = char(0x80 | (code & 0x3F));
            } else if (QChar::isSurrogate(c)) {
                // A lone surrogate has no UTF-8 form; kept as an escape.
                *p++ = '\\';
                *p++ = 'u';
                *p++ = hex[c >> 12];
                *p++ = hex[(c >> 8) & 15];
                *p++ = hex[(c >> 4) & 15];
                *p++ = hex[c & 15];
            } else {
                *p++ = char(0xE0 | (c >> 12));
                *p++ = char(0x80 | ((c >> 6) & 0x3F));
                *p++ = char(0x80 | (c & 0x3F));
            }
        }
        *p++ = '"';
        m_at = p;
    }
    // An enumeration's raw text as a string literal, rendered once per value
    // and thread.
    template <typename E>
    void enumeration(E value)
    {
        thread_local std::array<std::optional<QByteArray>, 32> cache;
        const auto index = size_t(value);
        if (index >= cache.size()) {
            string(rawValue(value));
            return;
        }
        if (!cache[index]) {
            Writer text;
            text.string(rawValue(value));
            cache[index] = text.take().join();
        }
        raw(*cache[index]);
    }

    // Everything written, as blocks in order; the writer is empty afterwards.
    QList<QByteArray> take()
    {
        closeBlock();
        return std::exchange(m_blocks, {});
    }

private:
    void closeBlock()
    {
        if (m_block.isEmpty())
            return;
        m_block.truncate(m_at - m_block.data());
        m_blocks.append(std::move(m_block));
        m_block = QByteArray();
        m_at = m_end = nullptr;
    }
    Q_NEVER_INLINE void newBlock(qsizetype atLeast)
    {
        closeBlock();
        m_block = m_pool ? m_pool->get(atLeast) : QByteArray(std::max(BlockPool::blockBytes, atLeast), Qt::Uninitialized);
        m_at = m_block.data();
        m_end = m_at + m_block.size();
    }

    BlockPool *m_pool = nullptr;
    QList<QByteArray> m_blocks;
    QByteArray m_block;
    char *m_at = nullptr;
    char *m_end = nullptr;
};

// The members of one object at `depth`, in the order the caller names them
// (sorted, as QJsonObject keeps them): the first opens the object, close()
// ends it ("{}" when it got none).
class Members
{
public:
    Members(Writer &w, int depth) : m_w(w), m_depth(depth) {}
    template <size_t N>
    Writer &key(const char (&name)[N])
    {
        next();
        m_w.literal("\"");
        m_w.literal(name);
        m_w.literal("\": ");
        return m_w;
    }
    Writer &key(const QString &name)
    {
        next();
        m_w.string(name);
        m_w.literal(": ");
        return m_w;
    }
    void close()
    {
        if (m_first) {
            m_w.literal("{}");
            return;
        }
        m_w.literal("\n");
        m_w.indent(m_depth);
        m_w.literal("}");
    }

private:
    void next()
    {
        m_first ? m_w.literal("{\n") : m_w.literal(",\n");
        m_first = false;
        m_w.indent(m_depth + 1);
    }

    Writer &m_w;
    int m_depth;
    bool m_first = true;
};

// An array at `depth` whose elements `element(i)` writes.
template <typename Element>
void array(Writer &w, qsizetype count, int depth, Element element)
{
    if (count == 0) {
        w.literal("[]");
        return;
    }
    w.literal("[\n");
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            w.literal(",\n");
        w.indent(depth + 1);
        element(i);
    }
    w.literal("\n");
    w.indent(depth);
    w.literal("]");
}

void strings(Writer &w, const QStringList &list, int depth)
{
    array(w, list.size(), depth, [&](qsizetype i) { w.string(list.at(i)); });
}

// A record of bounded count that has no writer of its own: through its tree.
template <typename T>
void records(Writer &w, const QList<T> &list, int depth)
{
    array(w, list.size(), depth, [&](qsizetype i) {
        QByteArray text;
        TVJsonText::appendValue(text, list.at(i).toJson(), depth + 1);
        w.raw(text);
    });
}

// QMap keeps its keys in the order QJsonObject does (UTF-16 code units).
void headers(Writer &w, const QMap<QString, QString> &map, int depth)
{
    Members m(w, depth);
    for (auto it = map.begin(); it != map.end(); ++it)
        m.key(it.key()).string(it.value());
    m.close();
}

void program(Writer &w, const TVProgram &p, int depth)
{
    Members m(w, depth);
    m.key("creator").string(p.creator);
    if (p.directStreamURLString)
        m.key("directStreamURLString").string(*p.directStreamURLString);
    m.key("durationSeconds").number(std::isfinite(p.durationSeconds) ? p.durationSeconds : 0.0);
    m.key("httpHeaders");
    headers(w, p.httpHeaders, depth + 1);
    m.key("id").string(p.id);
    m.key("isLive").boolean(p.isLive);
    m.key("sourceKind").enumeration(p.sourceKind);
    if (p.thumbnailURLString)
        m.key("thumbnailURLString").string(*p.thumbnailURLString);
    m.key("title").string(p.title);
    m.close();
}

void channel(Writer &w, const TVChannel &c, int depth)
{
    Members m(w, depth);
    m.key("accentHex").string(c.accentHex);
    m.key("backupStreamURLStrings");
    strings(w, c.backupStreamURLStrings, depth + 1);
    m.key("categoryGroup").string(c.categoryGroup);
    m.key("channelNumber").integer(c.channelNumber);
    if (c.countryCode)
        m.key("countryCode").string(*c.countryCode);
    m.key("currentProgramIndex").integer(c.currentProgramIndex);
    if (c.epgChannelID)
        m.key("epgChannelID").string(*c.epgChannelID);
    m.key("filter");
    {
        Members f(w, depth + 1);
        f.key("duration").enumeration(c.filter.duration);
        f.key("freshness").enumeration(c.filter.freshness);
        f.key("language").enumeration(c.filter.language);
        f.key("quality").enumeration(c.filter.quality);
        f.key("sponsorBlockEnabled").boolean(c.filter.sponsorBlockEnabled);
        f.close();
    }
    m.key("healthStatus").enumeration(c.healthStatus);
    m.key("httpHeaders");
    headers(w, c.httpHeaders, depth + 1);
    m.key("id").uuid(c.id);
    m.key("isFavorite").boolean(c.isFavorite);
    if (c.lastRefreshedAt && TVChannel::isStorableDate(*c.lastRefreshedAt))
        m.key("lastRefreshedAt").date(*c.lastRefreshedAt);
    if (c.logoURLString)
        m.key("logoURLString").string(*c.logoURLString);
    m.key("name").string(c.name);
    m.key("programs");
    array(w, c.programs.size(), depth + 1, [&](qsizetype i) { program(w, c.programs.at(i), depth + 2); });
    m.key("queryOrURL").string(c.queryOrURL);
    m.key("sourceKind").enumeration(c.sourceKind);
    m.key("symbolName").string(c.symbolName);
    m.close();
}

// A run of one profile's channels, as they stand inside its "channels" array:
// each indented, separated by ",\n" (the first of the profile without one).
struct Run
{
    const TVProfile *profile;
    qsizetype begin, end;
};

QList<QByteArray> renderRun(const Run &run, BlockPool *pool)
{
    Writer w(pool);
    for (qsizetype i = run.begin; i < run.end; ++i) {
        if (i > 0)
            w.literal(",\n");
        w.indent(kChannel);
        channel(w, run.profile->channels.at(i), kChannel);
    }
    return w.take();
}

// Renders the runs on worker threads a bounded window ahead of the one
// taking them in order, which renders a run itself when no worker has taken
// it yet (so it never waits for a thread that is not there).
class RunPipeline
{
public:
    RunPipeline(const QList<Run> &runs, int workers, BlockPool *pool)
        : m_runs(runs), m_pool(pool), m_window(2 * (qsizetype(workers) + 1)), m_slots(m_window)
    {
        for (int i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ~RunPipeline()
    {
        {
            std::lock_guard lock(m_lock);
            m_stopping = true;
        }
        m_changed.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    // The text of run `index`; runs are taken in order, each once.
    QList<QByteArray> take(qsizetype index)
    {
        std::unique_lock lock(m_lock);
        Slot &slot = m_slots[index % m_window];
        while (!(slot.ready && slot.run == index)) {
            if (m_nextClaim == index) {
                ++m_nextClaim;
                lock.unlock();
                QList<QByteArray> text = renderRun(m_runs.at(index), m_pool);
                lock.lock();
                ++m_taken;
                m_changed.notify_all();
                return text;
            }
            m_changed.wait(lock);
        }
        slot.ready = false;
        ++m_taken;
        m_changed.notify_all();
        return std::move(slot.text);
    }

private:
    struct Slot
    {
        qsizetype run = -1;
        bool ready = false;
        QList<QByteArray> text;
    };

    void work()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_changed.wait(lock, [this] {
                return m_stopping || m_nextClaim >= m_runs.size() || m_nextClaim < m_taken + m_window;
            });
            if (m_stopping || m_nextClaim >= m_runs.size())
                return;
            const qsizetype index = m_nextClaim++;
            lock.unlock();
            QList<QByteArray> text = renderRun(m_runs.at(index), m_pool);
            lock.lock();
            Slot &slot = m_slots[index % m_window];
            slot.text = std::move(text);
            slot.run = index;
            slot.ready = true;
            m_changed.notify_all();
        }
    }

    const QList<Run> &m_runs;
    BlockPool *m_pool;
    const qsizetype m_window;
    std::vector<Slot> m_slots;
    std::mutex m_lock;
    std::condition_variable m_changed;
    qsizetype m_nextClaim = 0; // the next run nobody has taken up
    qsizetype m_taken = 0;     // runs handed out in order
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace

namespace TVLibraryEncoder {

bool encodeTo(const TVLibrarySnapshot &s, const Sink &sink)
{
    QList<Run> runs;
    qsizetype channelCount = 0;
    for (const TVProfile &profile : s.profiles) {
        channelCount += profile.channels.size();
        for (qsizetype at = 0; at < profile.channels.size(); at += kChannelsPerRun)
            runs.append({&profile, at, std::min(at + kChannelsPerRun, profile.channels.size())});
    }
    BlockPool &pool = BlockPool::shared();
    const int workers = channelCount < kParallelThreshold
        ? 0
        : int(std::clamp<qsizetype>(QThread::idealThreadCount() - 1, 1, std::max<qsizetype>(runs.size() - 1, 1)));
    RunPipeline pipeline(runs, workers, &pool);
    bool sinking = true;
    const auto hand = [&](QList<QByteArray> blocks) {
        for (const QByteArray &block : std::as_const(blocks)) {
            if (sinking && !sink(block))
                sinking = false;
        }
        pool.put(std::move(blocks));
    };

    Writer w(&pool);
    Members top(w, 0);
    top.key("activeProfileID").uuid(s.activeProfileID);
    top.key("customCatalogSources");
    records(w, s.customCatalogSources, kTopMember);
    top.key("dislikedVideoIDs");
    strings(w, s.dislikedVideoIDs, kTopMember);
    top.key("favoritePrograms");
    array(w, s.favoritePrograms.size(), kTopMember,
          [&](qsizetype i) { program(w, s.favoritePrograms.at(i), kTopMember + 1); });
    top.key("mosaicPresets");
    records(w, s.mosaicPresets, kTopMember);
    top.key("profiles");
    qsizetype nextRun = 0;
    array(w, s.profiles.size(), kTopMember, [&](qsizetype p) {
        const TVProfile &profile = s.profiles.at(p);
        Members m(w, kProfile);
        m.key("accentHex").string(profile.accentHex);
        if (profile.activeChannelID)
            m.key("activeChannelID").uuid(*profile.activeChannelID);
        m.key("channels");
        if (profile.channels.isEmpty()) {
            w.literal("[]");
        } else {
            w.literal("[\n");
            hand(w.take());
            while (sinking && nextRun < runs.size() && runs.at(nextRun).profile == &profile)
                hand(pipeline.take(nextRun++));
            w.literal("\n");
            w.indent(kProfileMember);
            w.literal("]");
        }
        m.key("iconName").string(profile.iconName);
        m.key("id").uuid(profile.id);
        if (profile.lastChannelID)
            m.key("lastChannelID").uuid(*profile.lastChannelID);
        m.key("name").string(profile.name);
        if (profile.pinCode)
            m.key("pinCode").string(TVPinHash::protectedValue(*profile.pinCode));
        m.close();
    });
    if (s.quenvarisCatalogURL)
        top.key("quenvarisCatalogURL").string(*s.quenvarisCatalogURL);
    top.key("savedNotes");
    records(w, s.savedNotes, kTopMember);
    top.key("scheduleRules");
    records(w, s.scheduleRules, kTopMember);
    top.key("scheduledRecordings");
    records(w, s.scheduledRecordings, kTopMember);
    top.key("settings");
    {
        QByteArray text;
        TVJsonText::appendValue(text, s.settings.toJson(), kTopMember);
        w.raw(text);
    }
    if (s.syncFolderPath)
        top.key("syncFolderPath").string(*s.syncFolderPath);
    top.key("watchedVideoIDs");
    strings(w, s.watchedVideoIDs, kTopMember);
    top.key("worldFavoriteChannelIDs");
    strings(w, s.worldFavoriteChannelIDs, kTopMember);
    if (s.xmltvURLString)
        top.key("xmltvURLString").string(*s.xmltvURLString);
    top.close();
    w.literal("\n");
    hand(w.take());
    return sinking;
}

QByteArray encode(const TVLibrarySnapshot &snapshot)
{
    QByteArray out;
    encodeTo(snapshot, [&out](QByteArrayView piece) {
        out.append(piece);
        return true;
    });
    return out;
}

} // namespace TVLibraryEncoder
