#include "TVGStreamer.h"

#include <gst/gst.h>

#include <mutex>

namespace TVGStreamer {
namespace {

struct InitState {
    std::once_flag once;
    bool ok = false;
    QString error;
};

InitState &state()
{
    static InitState s;
    return s;
}

} // namespace

bool ensureInitialized()
{
    InitState &s = state();
    std::call_once(s.once, [&s] {
        GError *error = nullptr;
        s.ok = gst_init_check(nullptr, nullptr, &error);
        if (!s.ok) {
            s.error = error != nullptr ? QString::fromUtf8(error->message)
                                       : QStringLiteral("gst_init_check failed");
        }
        if (error != nullptr)
            g_error_free(error);
    });
    return s.ok;
}

bool isInitialized()
{
    return gst_is_initialized();
}

QString initializationError()
{
    ensureInitialized();
    return state().error;
}

bool hasElementFactory(const char *factoryName)
{
    if (factoryName == nullptr || !ensureInitialized())
        return false;
    GstElementFactory *factory = gst_element_factory_find(factoryName);
    if (factory == nullptr)
        return false;
    gst_object_unref(factory);
    return true;
}

} // namespace TVGStreamer
