// Language pack bytes through the whole lookup path: file decoding (pack and
// flat forms), the override file decoding, catalog building with its template
// buckets, and lookups of texts made from the pack's own patterns. The input is
// also read as three lines (English pattern, target pattern, text) to drive the
// template matcher with arbitrary text.

#include "NimbLocalizationStore.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace {

using Store = NimbLocalizationStore;

// An English text that a pattern fits: its placeholders filled with values.
QString filled(QString pattern)
{
    static const char *values[] = {"12", "TRT 1", "{1}", "ä", "🇹🇷"};
    for (int i = 0; i < 10; ++i)
        pattern.replace(QLatin1Char('{') + QString::number(i) + QLatin1Char('}'), QString::fromUtf8(values[i % 5]));
    return pattern;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const auto contents = Store::decodePackFile(bytes)) {
        QHash<QString, QString> strings;
        for (auto it = contents->strings.begin(); it != contents->strings.end(); ++it)
            if (!it.value().isEmpty())
                strings.insert(it.key(), it.value());
        const auto catalog = Store::LoadedLanguageCatalog::build(strings, contents->templates);
        int budget = 64;
        for (auto it = contents->templates.begin(); it != contents->templates.end() && budget-- > 0; ++it) {
            const QString text = filled(it.key());
            (void)catalog.lookup(QString(), text);
            if (const auto compiled = Store::CompiledTemplate::compile(it.key(), it.value()))
                (void)compiled->apply(text);
        }
        for (auto it = strings.begin(); it != strings.end() && budget-- > 0; ++it)
            (void)catalog.lookup(it.key(), it.key());
        (void)catalog.lookup(QString(), QStringLiteral("12 channels"));
    }

    try {
        (void)Store::decodeOverrideFile(bytes);
    } catch (const NimbLocalizationPackError &) {
    }

    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (lines.size() >= 3) {
        if (const auto compiled = Store::CompiledTemplate::compile(lines.at(0), lines.at(1)))
            (void)compiled->apply(lines.at(2));
    }
    return 0;
}
