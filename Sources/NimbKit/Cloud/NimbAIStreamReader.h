#pragma once
// The two halves of reading a streamed chat reply, free of any network: the
// byte splitter that cuts the body into lines as it arrives, and the reader that
// turns each line into a text piece for the back end's format (server-sent
// events for OpenAI-compatible endpoints and the credits gateway, one JSON
// object per line for Ollama). Plain values; any thread, one at a time.

#include "NimbAIClient.h"
#include "NimbAIConfig.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <optional>

// Lines end at "\n", "\r" or "\r\n", also when the pair is split between two
// reads. A line longer than the cap is refused (overflowed()) rather than held.
class NimbAIStreamLineSplitter
{
public:
    explicit NimbAIStreamLineSplitter(qsizetype maxLineBytes = 32 * 1024 * 1024) : m_maxLineBytes(maxLineBytes) {}

    // The lines these bytes complete, without their endings. Empty once overflowed.
    QList<QByteArray> push(QByteArrayView bytes);
    // The same lines handed to `sink` one by one as views, valid only during the
    // call; a line that lies whole inside `bytes` is not copied. The lines of
    // this read before an overflowing one have been handed on by then.
    template <typename Sink>
    void forEachLine(QByteArrayView bytes, Sink &&sink);
    // At the end of the body: the last line when it had no ending.
    std::optional<QByteArray> finish();
    bool overflowed() const { return m_overflowed; }

private:
    // The first "\n" or "\r" at or after `from`; `size` when none. Sixteen
    // bytes at a time where the processor allows: lines are short, and a
    // library search pays its set-up once per line.
    static qsizetype nextLineEnd(const char *data, qsizetype from, qsizetype size)
    {
#if defined(__SSE2__)
        const __m128i lineFeed = _mm_set1_epi8('\n');
        const __m128i carriageReturn = _mm_set1_epi8('\r');
        for (; size - from >= 16; from += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + from));
            if (const unsigned ends = unsigned(_mm_movemask_epi8(
                    _mm_or_si128(_mm_cmpeq_epi8(block, lineFeed), _mm_cmpeq_epi8(block, carriageReturn)))))
                return from + __builtin_ctz(ends);
        }
#endif
        while (from < size && data[from] != '\n' && data[from] != '\r')
            ++from;
        return from;
    }

    qsizetype m_maxLineBytes;
    QByteArray m_pending;
    bool m_skipLineFeed = false; // the last read ended in "\r"
    bool m_overflowed = false;
};

template <typename Sink>
void NimbAIStreamLineSplitter::forEachLine(QByteArrayView bytes, Sink &&sink)
{
    if (m_overflowed)
        return;
    qsizetype start = 0;
    if (m_skipLineFeed && !bytes.isEmpty()) {
        m_skipLineFeed = false;
        if (bytes.front() == '\n')
            start = 1;
    }
    const char *const data = bytes.data();
    const qsizetype size = bytes.size();
    for (qsizetype i = start; i < size; ++i) {
        i = nextLineEnd(data, i, size);
        if (i == size)
            break;
        const char c = data[i];
        const QByteArrayView segment(data + start, i - start);
        if (m_pending.size() + segment.size() > m_maxLineBytes) {
            m_overflowed = true;
            m_pending.clear();
            return;
        }
        if (m_pending.isEmpty()) {
            sink(segment);
        } else {
            m_pending.append(segment);
            sink(QByteArrayView(m_pending));
            m_pending.truncate(0);
        }
        if (c == '\r') {
            if (i + 1 == size)
                m_skipLineFeed = true;
            else if (data[i + 1] == '\n')
                ++i;
        }
        start = i + 1;
    }
    if (start < size) {
        if (m_pending.size() + (size - start) > m_maxLineBytes) {
            m_overflowed = true;
            m_pending.clear();
            return;
        }
        m_pending.append(data + start, size - start);
    }
}

class NimbAIStreamReader
{
public:
    // fast: the common event shapes are read straight from the bytes, anything
    // unusual by a full JSON parse; fullParseOnly: always the full parse (the
    // reference the fast reading must agree with).
    enum class Parsing { fast, fullParseOnly };

    // headerBalance: the credits gateway's balance headers of the response; the
    // events' own billing objects replace its parts as they come.
    NimbAIStreamReader(NimbAIProvider provider, NimbBillingBalance headerBalance = {}, Parsing parsing = Parsing::fast);

    // One line of the body: the piece it carries (never empty), else nothing.
    // After the end marker ("data: [DONE]", Ollama's "done": true) isFinished()
    // holds and further lines are ignored.
    std::optional<QString> readLine(QByteArrayView line);
    bool isFinished() const { return m_finished; }
    // Only the credits gateway reports one; empty otherwise.
    const NimbBillingBalance &balance() const { return m_balance; }

    static std::optional<QString> extractOpenAIStreamDelta(const QJsonObject &object);
    static std::optional<QString> extractOllamaStreamDelta(const QJsonObject &object);

    struct FastParser;

private:
    std::optional<QString> readOllama(const QString &line);
    std::optional<QString> readEvent(const QString &line);
    // The fast reading's answer, or nothing when the line needs the full parse.
    std::optional<std::optional<QString>> readFast(QByteArrayView line);

    NimbAIProvider m_provider;
    NimbBillingBalance m_balance;
    bool m_finished = false;
    std::shared_ptr<FastParser> m_fast; // null: full parse only
};
