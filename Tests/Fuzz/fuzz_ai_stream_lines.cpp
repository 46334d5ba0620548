// A streamed chat body cut at arbitrary points, read by each back end's reader:
// the lines do not depend on where the reads were cut, a piece is never empty,
// nothing is read after the end marker, a balance is a finite number, and the
// fast reading of the events agrees with the full JSON parse.
#include "NimbAIStreamReader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

struct Read
{
    QList<QByteArray> lines;
    QStringList pieces;
    bool finished = false;
    NimbBillingBalance balance;
};

Read readAll(const QByteArray &body, NimbAIProvider provider, qsizetype step,
             NimbAIStreamReader::Parsing parsing = NimbAIStreamReader::Parsing::fast)
{
    Read out;
    NimbAIStreamLineSplitter splitter;
    NimbAIStreamReader reader(provider, {}, parsing);
    const auto take = [&](const QByteArray &line) {
        out.lines << line;
        if (line.contains('\n') || line.contains('\r'))
            std::abort();
        const bool wasFinished = reader.isFinished();
        const std::optional<QString> piece = reader.readLine(line);
        if (piece && (piece->isEmpty() || wasFinished))
            std::abort();
        if (piece)
            out.pieces << *piece;
    };
    for (qsizetype at = 0; at < body.size(); at += step) {
        for (const QByteArray &line : splitter.push(QByteArrayView(body).sliced(at, std::min(step, body.size() - at))))
            take(line);
    }
    if (const auto last = splitter.finish())
        take(*last);
    out.finished = reader.isFinished();
    out.balance = reader.balance();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const qsizetype step = 1 + data[0] % 7;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    for (const NimbAIProvider provider : NimbAIProvider::allCases()) {
        const Read whole = readAll(body, provider, std::max<qsizetype>(1, body.size()));
        const Read cut = readAll(body, provider, step);
        const Read full = readAll(body, provider, step, NimbAIStreamReader::Parsing::fullParseOnly);
        if (whole.pieces != full.pieces || whole.finished != full.finished || !(whole.balance == full.balance))
            std::abort();
        if (whole.lines != cut.lines || whole.pieces != cut.pieces || whole.finished != cut.finished
            || !(whole.balance == cut.balance))
            std::abort();
        if (provider != NimbAIProvider::quenvarisCredits && !whole.balance.isEmpty())
            std::abort();
        for (const auto &value : {whole.balance.availableUSD, whole.balance.creditsAvailable}) {
            if (value && !std::isfinite(*value))
                std::abort();
        }
    }
    return 0;
}
