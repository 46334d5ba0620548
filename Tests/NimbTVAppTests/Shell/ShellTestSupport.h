#pragma once
// The shell tests' delegate options: a library file of its own under the
// test's folder for each delegate, no video surface, a fakesink as the
// primary slot's sink.

#include "NimbTVAppDelegate.h"

#include <QTemporaryDir>

#include <gst/gst.h>

namespace ShellTestSupport {

inline NimbTVAppDelegate::Options headlessOptions(const QTemporaryDir &dir, int &counter)
{
    NimbTVAppDelegate::Options options;
    options.libraryPath = dir.filePath(QStringLiteral("lib%1/library.json").arg(++counter));
    options.createVideoSurface = false;
    options.primaryVideoSink = gst_element_factory_make("fakesink", nullptr);
    return options;
}

} // namespace ShellTestSupport
