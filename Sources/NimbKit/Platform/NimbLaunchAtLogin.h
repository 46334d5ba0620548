#pragma once
// Starting the application when the user logs in, through an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/nimbtv.desktop, which every freedesktop session
// (GNOME, KDE, Xfce, ...) reads at login.
//
// Stateless; any thread (as long as no other thread changes XDG_CONFIG_HOME or
// APPIMAGE at the same time). The entry's state lives only in that file and is
// read afresh on every call. Errors: setEnabled() answers false when the file
// cannot be written or removed; nothing else is reported.

#include <QByteArray>
#include <QString>

namespace NimbLaunchAtLogin {

// True when the entry exists, is a desktop entry, and is not switched off by
// "Hidden=true" or "X-GNOME-Autostart-enabled=false".
bool isEnabled();

// Writes the entry atomically (true) or removes it (false). True on success,
// including removing an entry that is not there.
bool setEnabled(bool enabled);

// Where the entry lives.
QString autostartFilePath();

// The program the entry starts: the AppImage file when running from one (its
// mount point changes on every launch), else the running executable.
QString launchProgram();

// The program as the value of an "Exec" key: quoted as one argument, with the
// quoting, field-code and string escapes of the Desktop Entry format applied.
QString desktopExecValue(const QString &program);

// The whole entry for the program.
QByteArray desktopEntry(const QString &program);

} // namespace NimbLaunchAtLogin
