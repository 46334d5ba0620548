#pragma once
// The command line of nimbtv: options, and the documents and links to open.
//
//   nimbtv [--version] [--help] [FILE.m3u | FILE.m3u8 | FILE.nimbtv | nimbtv:LINK]...
//
// Documents become absolute file URLs (relative paths are resolved against
// the launch's working folder before they are forwarded to a running
// instance); "nimbtv:" links stay links; other URLs are kept so the delegate
// can ignore them as it does any unknown document. Arguments that arrive from
// another launch are untrusted: there, only absolute paths, file URLs and
// links with a scheme are accepted (no working folder applies), and anything
// over the length limit is dropped.
//
// Threading: pure functions, any thread.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

struct NimbTVLaunchArguments
{
    bool showVersion = false;
    bool showHelp = false;
    QList<QUrl> urls;
    QStringList unknownOptions;

    bool operator==(const NimbTVLaunchArguments &) const = default;

    // argv without the program name.
    static NimbTVLaunchArguments parse(const QStringList &arguments, const QString &workingDirectory);
    // Arguments received from another launch (already absolute).
    static QList<QUrl> fromForwarded(const QStringList &arguments);
    // What a second launch sends: the urls as strings.
    static QStringList toForwarded(const QList<QUrl> &urls);
    static QString usage();
};
