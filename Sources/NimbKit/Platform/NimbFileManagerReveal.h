#pragma once
// Showing a file or folder in the desktop's file manager.
//
// With `selectItem` and an existing file, the file manager is asked over D-Bus
// (org.freedesktop.FileManager1.ShowItems, short time-out) to open its folder
// with the file selected. Otherwise, or when no file manager answers, the
// folder (the path itself when it is a folder, else the folder holding it) is
// opened with the desktop's default handler.
//
// Threading: any thread; blocks for at most the D-Bus time-out. Opening a
// folder needs a GUI application; from another thread it is handed to the GUI
// thread without waiting.

#include <QString>

enum class NimbRevealOutcome { shownInFileManager, openedFolder, failed };

NimbRevealOutcome nimbRevealInFileManager(const QString &path, bool selectItem);
