#pragma once
// Files a test puts in place of installed ones: fake command-line tools (shell
// scripts) and plain files such as desktop entries.
//
// Stateless; any thread. A file that cannot be written ends the test program
// (qFatal): every later check would be meaningless.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// Writes `folder/name` (creating the folder) with exactly `bytes`; its path.
inline QString nimbWriteFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// An executable shell script `folder/name` (owner only) whose body is `script`,
// after a "#!/bin/sh" line; its path.
inline QString nimbWriteTool(const QString &folder, const QString &name, const QByteArray &script)
{
    const QString path = nimbWriteFile(folder, name, "#!/bin/sh\n" + script + "\n");
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        qFatal("cannot make %s executable", qPrintable(path));
    return path;
}
