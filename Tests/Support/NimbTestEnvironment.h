#pragma once
// Points HOME and the XDG folders at a fresh temporary folder for the whole test
// process, so that no test reads or writes the real home. Call before any Qt
// object that caches paths is created (NIMB_TEST_MAIN does).

#include <QString>

namespace NimbTestEnvironment {

// Creates the temporary home once per process and exports HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR below it. Returns its path.
QString install();

// The temporary home of this process (install() must have run).
QString home();

// Absolute path of the source tree's Tests folder.
QString testsSourceDir();

// Absolute path of `relative` in the running test's own source folder, where its
// fixtures live (the folder of the test executable below the build's Tests folder,
// read in the source tree). Tests use this instead of QFINDTESTDATA: Qt's macro
// needs every test object compiled with its checkout's absolute paths, so a clone
// in another folder could reuse no cached test object.
QString testData(const QString &relative);

// The folder of the running test executable.
QString testOutputDir();

// Where a test keeps its screenshots: NIMB_SCREENSHOT_DIR when set, else the
// test's own folder (testOutputDir). The folder exists on return.
QString screenshotDir();

} // namespace NimbTestEnvironment
