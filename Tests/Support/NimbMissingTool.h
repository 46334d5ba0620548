#pragma once
// What a test does when a tool or capability it needs is missing here (ffmpeg,
// GStreamer's Qt 6 sink, wrk, a tmpfs mount, the superuser, ...).
//
// A developer running one test by hand on a machine without the tool gets a skip.
// Under CI (the environment variable CI set to anything but "", "0" or "false";
// .ci/run and scripts/test.sh set it) every such tool is installed and the tests
// run as root, so a missing one is a failure that names it: a machine that lacks
// ffmpeg must not pass with the recording checks silently gone.
//
// Use in place of QSKIP, in a test function or a helper returning void:
//     if (ffmpeg.isEmpty())
//         NIMB_SKIP_MISSING("ffmpeg is not installed");

#include <QByteArray>
#include <QTest>

namespace NimbMissingTool {

inline bool runsUnderCI()
{
    const QByteArray value = qgetenv("CI").trimmed().toLower();
    return !value.isEmpty() && value != "0" && value != "false";
}

} // namespace NimbMissingTool

#define NIMB_SKIP_MISSING(reason)                                                                     \
    do {                                                                                             \
        if (NimbMissingTool::runsUnderCI())                                                          \
            QFAIL(QByteArray(QByteArrayLiteral("missing under CI: ") + QByteArray(reason)).constData()); \
        QSKIP(reason);                                                                               \
    } while (false)
