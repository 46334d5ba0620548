#pragma once
// The application's bundle on Linux: where its resources lie and its information
// values (version and build number). The main bundle's resource folder is the
// first that exists of: $NIMB_RESOURCE_DIR, <executable dir>/../share/nimbtv,
// <executable dir>/Resources. Resources are files of that folder ("release-log.jsonl",
// "Localizations/", "bin/<tool>"). Value type; any thread.

#include <QString>
#include <QVariantMap>

#include <optional>

struct NimbBundle
{
    // Absent when the bundle has no resource folder.
    std::optional<QString> resourceDirectory;
    // Information values, keyed like the bundle's information dictionary.
    QVariantMap info;

    static constexpr const char *shortVersionKey = "CFBundleShortVersionString";
    static constexpr const char *buildNumberKey = "CFBundleVersion";

    // The running application's bundle: the resource folder as above, the version
    // and build number of this build.
    static NimbBundle main();

    // The path of resource "name.ext" when that file exists.
    std::optional<QString> pathForResource(const QString &name, const QString &extension) const;
};
