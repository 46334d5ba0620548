/*
 * Filters a guide's bytes on their way to an XML reader, replacing what would make that reader
 * stop. readData() gathers source bytes in m_in until isUTF8Document() can settle the mode from
 * how they start; the mode then stays as it is. In repair mode repair() moves them into m_out,
 * from which readData() serves the caller; in pass-through mode they go on as they came.
 * repairBytes() does the scanning and keeps its state in Repairs, so input cut at arbitrary points
 * gives the same output and counts as input in one piece.
 */
#include "TVUtf8RepairDevice.h"

#include "TVUtf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The least asked of the source in one buffered read; a larger request by the caller raises it.
constexpr qint64 kReadBytes = 64 * 1024;
// More than any XML declaration a guide writes.
constexpr qsizetype kDeclarationBytes = 1024;
constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The value of the encoding pseudo-attribute of an XML declaration (the text
// between "<?xml" and "?>"), empty when it has none.
QByteArray declaredEncoding(QByteArrayView declaration)
{
    static constexpr QByteArrayView name("encoding");
    // A match needs a byte before it for the white space test. The caller passes the text from
    // "<?xml" on, so no match sits at 0 and the loop ends at -1.
    for (qsizetype at = declaration.indexOf(name); at > 0; at = declaration.indexOf(name, at + 1)) {
        // Without this, the tail of a longer name such as "xencoding" would count as a match.
        if (!isSpace(declaration[at - 1]))
            continue;
        qsizetype i = at + name.size();
        while (i < declaration.size() && isSpace(declaration[i]))
            ++i;
        if (i == declaration.size() || declaration[i] != '=')
            continue;
        ++i;
        while (i < declaration.size() && isSpace(declaration[i]))
            ++i;
        if (i == declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
            continue;
        // The value ends at the same kind of quote that opened it. An unclosed value gives an
        // empty name, which the caller treats as UTF-8.
        const qsizetype close = declaration.indexOf(declaration[i], i + 1);
        if (close < 0)
            return {};
        return declaration.sliced(i + 1, close - i - 1).toByteArray();
    }
    return {};
}

} // namespace

TVUtf8RepairDevice::TVUtf8RepairDevice(QIODevice *source)
    : m_source(source)
{
    // The device is readable from construction, with no call to open(). Unbuffered keeps QIODevice
    // from buffering the bytes a second time: m_out already holds what a read leaves over.
    setOpenMode(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

std::optional<bool> TVUtf8RepairDevice::isUTF8Document(QByteArrayView start, bool complete)
{
    if (start.size() < 4 && !complete)
        return std::nullopt;
    // Four bytes are enough: "<" is 3C 00 or 00 3C in UTF-16 and has three zero bytes in UTF-32,
    // so a zero shows up among them.
    const QByteArrayView head = start.first(std::min<qsizetype>(4, start.size()));
    // UTF-16 and UTF-32, with a byte-order mark or without (zero bytes around "<").
    if (head.startsWith("\xFE\xFF") || head.startsWith("\xFF\xFE") || head.contains('\0'))
        return false;
    QByteArrayView text = start;
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    static constexpr QByteArrayView opening("<?xml");
    if (!text.startsWith(opening)) {
        // Reached when a byte-order mark takes up most of the start: EF BB BF 3C leaves just "<",
        // which may still grow into "<?xml".
        if (!complete && text.size() < opening.size() && opening.startsWith(text))
            return std::nullopt;
        return true;
    }
    const qsizetype close = text.indexOf("?>");
    // The size limit keeps a declaration that does not close from holding back the whole document;
    // past it the bytes are read as UTF-8.
    if (close < 0)
        return complete || start.size() >= kDeclarationBytes ? std::optional<bool>(true) : std::nullopt;
    // Names as the XML reader matches them: any letter case, '-' and '_' ignored.
    QByteArray encoding;
    // "UTF-8", "utf_8" and "Utf8" all become "utf8"; adding 32 turns an ASCII capital into its
    // small letter.
    for (const char c : declaredEncoding(text.first(close))) {
        if (c != '-' && c != '_')
            encoding.append(c >= 'A' && c <= 'Z' ? char(c + 32) : c);
    }
    return encoding.isEmpty() || encoding == "utf8";
}

qint64 TVUtf8RepairDevice::readData(char *data, qint64 maxSize)
{
    qint64 written = 0;
    while (written < maxSize) {
        if (m_outOffset < m_out.size()) {
            const qint64 n = std::min(maxSize - written, qint64(m_out.size() - m_outOffset));
            std::memcpy(data + written, m_out.constData() + m_outOffset, size_t(n));
            written += n;
            m_outOffset += n;
            continue;
        }
        // Everything in m_out has been handed out, so both it and its offset start again;
        // truncate(0) keeps the memory for the next fill.
        m_out.truncate(0);
        m_outOffset = 0;
        if (m_mode == Mode::passThrough && m_in.isEmpty()) {
            // Straight from the source: nothing to look at.
            if (m_sourceEnded)
                break;
            const qint64 got = m_source->read(data + written, maxSize - written);
            // Zero bytes count as the end just as an error does, and the source is not asked
            // again.
            if (got <= 0) {
                m_sourceEnded = true;
                m_sourceFailed = got < 0;
                break;
            }
            written += got;
            continue;
        }
        // With the source ended but bytes left in m_in, the loop goes on: a sequence kept back as
        // cut must still be repaired, now as complete.
        if (m_sourceEnded && m_in.isEmpty())
            break;
        if (!m_sourceEnded)
            readSource(std::max(kReadBytes, maxSize - written));
        if (m_mode == Mode::undecided) {
            // Undecided bytes stay in m_in and the next turn appends more. Once the source has
            // ended there is always an answer, so this cannot loop forever.
            const std::optional<bool> utf8 = isUTF8Document(m_in, m_sourceEnded);
            if (!utf8)
                continue;
            m_mode = *utf8 ? Mode::repair : Mode::passThrough;
        }
        if (m_mode == Mode::passThrough) {
            // m_out is empty here, so the swap hands on the bytes already looked at without
            // copying them.
            std::swap(m_out, m_in);
            m_in.truncate(0);
            continue;
        }
        repair();
    }
    if (written == 0 && m_sourceFailed)
        return -1;
    return written;
}

qint64 TVUtf8RepairDevice::writeData(const char *, qint64)
{
    return -1;
}

void TVUtf8RepairDevice::readSource(qint64 size)
{
    const qsizetype kept = m_in.size();
    // The buffer grows by the full request, is read into directly, then is cut back to what
    // arrived. Counting -1 as 0 keeps the bytes held from before.
    m_in.resize(kept + qsizetype(size));
    const qint64 got = m_source->read(m_in.data() + kept, size);
    m_in.truncate(kept + qsizetype(std::max<qint64>(got, 0)));
    if (got <= 0) {
        m_sourceEnded = true;
        m_sourceFailed = got < 0;
    }
}

qsizetype TVUtf8RepairDevice::repairBytes(QByteArrayView bytes, bool complete, QByteArray &out, Repairs &repairs)
{
    const auto *const begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const end = begin + bytes.size();
    const unsigned char *p = begin;
    const unsigned char *copied = begin; // bytes before this are in `out`
    // Good bytes are not copied as they are met: the run from `copied` to `at` goes out here in
    // one append, followed by U+FFFD, and the replaced bytes are stepped over.
    const auto replace = [&](const unsigned char *at, qsizetype length) {
        out.append(reinterpret_cast<const char *>(copied), at - copied);
        out.append(kReplacement, 3);
        copied = at + length;
    };
#if defined(__SSE2__)
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
#endif
    while (p < end) {
        // Bytes that need no look (ASCII other than the controls XML does not
        // allow), sixteen at a time where they can (on SSE2).
#if defined(__SSE2__)
        if (end - p >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // SSE2 has no unsigned "less than" for bytes; min(byte, 0x1F) equals the byte exactly
            // when it is 0x1F or less.
            const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(block, lastControl), block);
            const __m128i allowed = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(block, tab), _mm_cmpeq_epi8(block, lineFeed)),
                _mm_cmpeq_epi8(block, carriageReturn));
            // The sign bit marks every byte past ASCII.
            const unsigned marked
                = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(allowed, controls), block)));
            if (marked == 0) {
                p += 16;
                repairs.inDamagedRun = false;
                continue;
            }
            // The lowest set bit is the offset of the first marked byte: with bit 5 set, p moves
            // on by 5 and the next turn looks at that byte. The good bytes between end a damaged
            // run.
            if (const int plain = std::countr_zero(marked); plain > 0) {
                p += plain;
                repairs.inDamagedRun = false;
                continue;
            }
            // The byte at p needs a look: below.
        }
#endif
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                replace(p, 1);
                ++repairs.controlCharacters;
            }
            ++p;
            repairs.inDamagedRun = false;
            continue;
        }
        // A sequence may go on in the next bytes.
        if (end - p < 4 && !complete)
            break;
        // Either four bytes are at hand, as many as the longest UTF-8 sequence has, or no more
        // will come, so a failure here means damage and not a cut.
        char32_t codePoint = 0;
        const int length = TVUtf8::sequenceAt(p, end, codePoint);
        if (length > 0) {
            // These two are well-formed UTF-8, so they do not count as damage and end a damaged
            // run.
            if (codePoint == 0xFFFE || codePoint == 0xFFFF) {
                replace(p, length);
                ++repairs.controlCharacters;
            }
            p += length;
            repairs.inDamagedRun = false;
            continue;
        }
        // One byte is replaced and the scan resumes at the next, so good text after a false lead
        // byte survives. Latin-1 bytes E9 E8 before a space give two U+FFFD but one damaged place.
        replace(p, 1);
        if (!repairs.inDamagedRun)
            ++repairs.damagedPlaces;
        repairs.inDamagedRun = true;
        ++p;
    }
    out.append(reinterpret_cast<const char *>(copied), p - copied);
    return p - begin;
}

void TVUtf8RepairDevice::repair()
{
    m_out.reserve(m_out.size() + m_in.size());
    const qsizetype taken = repairBytes(m_in, m_sourceEnded, m_out, m_repairs);
    // At most three bytes stay behind, the start of a possible sequence; readSource() appends the
    // rest after them.
    m_in.remove(0, taken);
}
