// Showing the log in the file manager, apart from the logger itself: a program
// that only writes to the log (the nimbtv launcher) then links no GUI or D-Bus.
#include "NimbAppLogger.h"

#include "NimbFileManagerReveal.h"

#include <QDir>
#include <QFileInfo>

NimbAppLogger::RevealOutcome NimbAppLogger::revealInFinder() const
{
    QDir().mkpath(m_directory);
    const bool exists = QFileInfo::exists(m_currentFile);
    switch (nimbRevealInFileManager(exists ? m_currentFile : m_directory, exists)) {
    case NimbRevealOutcome::shownInFileManager:
        return RevealOutcome::shownInFileManager;
    case NimbRevealOutcome::openedFolder:
        return RevealOutcome::openedFolder;
    case NimbRevealOutcome::failed:
        break;
    }
    return RevealOutcome::failed;
}
