#pragma once
// Per-user folders of the kit on Linux. Every function reads the environment on
// each call (tests point HOME and XDG_* at temporary folders) and creates nothing.
// Thread-safe.

#include <QString>

namespace NimbPaths {

// The user's home folder: $HOME, else the password database's entry.
QString homeDirectory();

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
QString applicationSupportDirectory();

// $XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
QString cacheDirectory();

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
QString configDirectory();

// The suite's own folder inside the application-support folder: ".../Quenvaris".
QString suiteDirectory();

// Expands a leading "~" or "~/" to the home folder; other paths are returned unchanged.
QString expandTilde(const QString &path);

// The canonical "standardized" form of a path: tilde expanded, "." and ".."
// components and doubled separators resolved lexically (no symlinks followed),
// no trailing separator except for the root itself.
QString standardizedPath(const QString &path);

} // namespace NimbPaths
