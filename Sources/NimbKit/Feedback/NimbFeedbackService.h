#pragma once
// The kit's feedback service. For now only the application-name resolution that
// the credits account and the AI client use to name the calling application.

#include "NimbBundle.h"

#include <QString>

struct NimbFeedbackService
{
    static constexpr const char *displayNameKey = "CFBundleDisplayName";
    static constexpr const char *bundleNameKey = "CFBundleName";

    // The bundle's display name, else its bundle name, else the process name
    // (the application name Qt reports, else the executable's file name), each
    // trimmed and taken when not empty; else the fallback unchanged. Any thread.
    static QString resolvedCurrentAppName(const NimbBundle &bundle, const QString &fallback);
};
