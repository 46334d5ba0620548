#pragma once
// The process-wide store behind nimbText: cached language catalogs built from
// language packs, the custom override texts and the folders registered by the
// application.
//
// Language packs are JSON files named "<code>.json" (for example "pt-BR.json") in
// these folders, the earlier one winning for a text that several translate:
//   1. folders registered with registerSearchDirectory, most recent first;
//   2. customLanguagePacksDirectory() ($XDG_DATA_HOME/Quenvaris/Localizations/Custom);
//   3. "Localizations" in the application's resource folder (NimbBundle);
//   4. sharedSuiteLocalizationsDirectory() ($XDG_DATA_HOME/Quenvaris/Localizations);
//   5. Resources/Localizations of the kit's source tree (development builds).
// "<code>.json.lzfse", the same JSON compressed as one LZFSE stream, is tried first
// in each folder; when it is missing, unreadable, does not decompress (which is
// logged under "nimbkit.localization") or holds no pack, "<code>.json" is read.
//
// A pack maps English texts to translations ("strings") and English patterns with
// numbered placeholders to translated patterns ("templates"): with the template
// "{0} channels" -> "{0} Kanäle" the English text "12 channels" reads "12 Kanäle".
// Lengths and the prefix/suffix buckets count user-perceived characters.
//
// Threading: every member function may be called from any thread. One mutex guards
// the overrides, the catalog cache and the registered folders; it is held only for
// map and list access, never while reading files, building catalogs or applying
// templates. Catalogs are immutable once built and shared by pointer.
//
// Errors: lookups never fail (a bad pack file is skipped; the worst result is the
// English text). loadJSONPack throws NimbLocalizationPackError.

#include "NimbLanguage.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

// The language pack file. Every key is optional on reading (null counts as
// missing); a key of the wrong type fails the whole record. Writing emits all six.
struct NimbLocalizationPack
{
    QString code;
    QString nativeName;
    QString englishName;
    bool isRTL = false;
    QMap<QString, QString> strings;   // English text (or key) -> translation
    QMap<QString, QString> templates; // English pattern -> translated pattern

    static std::optional<NimbLocalizationPack> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const NimbLocalizationPack &, const NimbLocalizationPack &) = default;
};

// Why the custom override file could not be loaded.
struct NimbLocalizationPackError : std::exception
{
    enum class Kind {
        unreadable,          // the file could not be read
        decompressionFailed, // a compressed (.lzfse) file that does not decompress
        invalidPack,         // neither a flat object of strings nor a pack
    };
    Kind kind = Kind::unreadable;
    QString path;
    QString detail; // the system's or the JSON decoder's message

    NimbLocalizationPackError(Kind kind, QString path, QString detail);
    QString description(NimbLanguage language) const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

class NimbLocalizationStore
{
public:
    // An English pattern with placeholders {0}, {1}, ... compiled for matching.
    struct CompiledTemplate
    {
        QStringList sourceLiterals; // placeholderCount + 1 pieces, any may be empty
        int placeholderCount = 0;
        QString targetTemplate;
        int literalWeight = 0; // characters of all literals together

        // Nothing when the source has no {0}, or its literals hold fewer than 2
        // characters. Placeholders count only in increasing order from {0}.
        static std::optional<CompiledTemplate> compile(const QString &source, const QString &target);
        // The translation of an English text this template fits, else nothing.
        // Captured values are put in one pass: a value holding "{1}" stays as it is.
        std::optional<QString> apply(const QString &text) const;
        friend bool operator==(const CompiledTemplate &, const CompiledTemplate &) = default;
    };

    // The merged translations of one language.
    struct LoadedLanguageCatalog
    {
        QHash<QString, QString> strings;
        QHash<QString, QList<CompiledTemplate>> byPrefix; // first 3 (or 2) characters of the first literal
        QHash<QString, QList<CompiledTemplate>> bySuffix; // last 3 (or 2) characters of the last literal

        // Templates with empty targets or that do not compile are dropped, and so
        // are those whose first and last literal both hold fewer than 2 characters.
        static LoadedLanguageCatalog build(QHash<QString, QString> strings, const QMap<QString, QString> &templates);
        std::optional<QString> lookup(const QString &key, const QString &en) const;
        bool isEmpty() const { return strings.isEmpty() && byPrefix.isEmpty() && bySuffix.isEmpty(); }
    };

    // What one pack file contributes, or nothing when it is to be skipped (the
    // next file name is tried): the pack form when it has strings or templates,
    // else the flat form (an object whose members are all strings).
    struct PackFileContents
    {
        QMap<QString, QString> strings;
        QMap<QString, QString> templates;
    };
    static std::optional<PackFileContents> decodePackFile(const QByteArray &bytes);
    // The custom override file's content: the flat form, else the strings of the
    // pack form. Throws invalidPack.
    static QHash<QString, QString> decodeOverrideFile(const QByteArray &bytes, const QString &path = QString());

    static NimbLocalizationStore &shared();
    explicit NimbLocalizationStore(QStringList searchDirectories = {});
    NimbLocalizationStore(const NimbLocalizationStore &) = delete;
    NimbLocalizationStore &operator=(const NimbLocalizationStore &) = delete;

    // The text to show; an empty key means none. nimbText is resolve on shared().
    QString resolve(const QString &key, const QString &en, const QString &tr, NimbLanguage language) const;
    QString string(const QString &key, const QString &en, const QString &tr, NimbLanguage language) const;

    // Loads the catalog of a pack language now, on the calling thread (no-op for
    // English and Turkish).
    void preloadIfNeeded(NimbLanguage language) const;

    // Adds a folder in front of the others (an equal one is not added twice) and
    // discards every cached catalog.
    void registerSearchDirectory(const QString &directory);
    // Replaces the override texts by the file's; on failure they stay as they were.
    void loadJSONPack(const QString &path);
    void clearCustomPack();
    void reloadCatalogs();

    QStringList extraSearchDirectories() const;
    // Every folder packs are read from, the winning one first.
    QStringList candidateDirectories() const;

    static QString sharedSuiteLocalizationsDirectory();
    static QString customLanguagePacksDirectory();

private:
    std::shared_ptr<const LoadedLanguageCatalog> catalog(NimbLanguage language) const;
    static LoadedLanguageCatalog loadCatalogFromDisk(const QString &code, const QStringList &directories);

    mutable std::mutex m_lock;
    QHash<QString, QString> m_customOverrides;
    // Indexed by the language's position in NimbLanguage::allCases().
    using CatalogCache = std::array<std::shared_ptr<const LoadedLanguageCatalog>, NimbLanguage::caseCount>;
    mutable CatalogCache m_loadedCatalogs;
    QStringList m_extraSearchDirectories;
    // Raised whenever the cache is discarded, so that a load that began before
    // does not put its outdated catalog back.
    quint64 m_generation = 0;
};
