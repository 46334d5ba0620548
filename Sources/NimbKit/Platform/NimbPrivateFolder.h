#pragma once
// Folders that only this user may enter (mode 0700): a runtime folder for a
// socket, a cache that holds copies of what the user watches or reads.
//
// ensure() creates the folder with mode 0700 (its missing parents with the
// usual modes), or takes an existing one when it is a real folder (not a link)
// owned by this user, closing it to 0700 when its mode is anything else. The
// checks and the mode change go through one descriptor opened without following
// links, so a link put in its place meanwhile is never followed.
//
// Stateless; any thread. Errors are errno values (EPERM: the folder belongs to
// another user; ENOTDIR: the path is a link or not a folder).

#include <QString>

#include <optional>

namespace NimbPrivateFolder {

// Nothing on success, else the errno value of the failure.
std::optional<int> ensure(const QString &path);

// True for a real folder (not a link) of this user with no rights for group or others.
bool isPrivate(const QString &path);

} // namespace NimbPrivateFolder
