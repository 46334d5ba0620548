// Request heads in any chunking: feeding the bytes at once, a byte at a time
// and in chunks drawn from the input must reach the same state, status and
// request; a finished head must satisfy the parser's own guarantees.
#include "TVLoopbackHttpListener.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

struct Result
{
    TVHttpRequestParser::State state;
    int status;
    TVLoopbackHttpRequest request;
    qsizetype headLength;
    bool operator==(const Result &) const = default;
};

Result finish(const TVHttpRequestParser &parser)
{
    const bool complete = parser.state() == TVHttpRequestParser::State::Complete;
    return {parser.state(), parser.errorStatus(), complete ? parser.request() : TVLoopbackHttpRequest{},
            complete ? parser.headLength() : 0};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the chunk sizes; the rest is the request.
    const unsigned seed = data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    TVHttpRequestParser whole;
    whole.feed(bytes);
    const Result expected = finish(whole);

    TVHttpRequestParser single;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        single.feed(QByteArrayView(bytes).sliced(i, 1));
    if (!(finish(single) == expected))
        std::abort();

    TVHttpRequestParser chunked;
    unsigned state = seed * 2654435761u + 1;
    for (qsizetype at = 0; at < bytes.size();) {
        state = state * 1103515245u + 12345u;
        const qsizetype take = std::min<qsizetype>(bytes.size() - at, 1 + (state >> 16) % 64);
        chunked.feed(QByteArrayView(bytes).sliced(at, take));
        at += take;
    }
    if (!(finish(chunked) == expected))
        std::abort();

    switch (expected.state) {
    case TVHttpRequestParser::State::Failed:
        if (expected.status != 400 && expected.status != 414 && expected.status != 431)
            std::abort();
        break;
    case TVHttpRequestParser::State::Complete:
        if (expected.headLength > bytes.size() || !expected.request.target.startsWith('/')
            || expected.request.headers.size() > 100 || expected.request.method.isEmpty())
            std::abort();
        break;
    case TVHttpRequestParser::State::NeedMore:
        break;
    }
    return 0;
}
