#include "TVSoupStreamGuard.h"

#include <QLoggingCategory>

// gio names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <atomic>
#include <dlfcn.h>
#include <mutex>

Q_LOGGING_CATEGORY(lcSoupGuard, "nimbtv.media.soupguard", QtWarningMsg)

namespace TVSoupStreamGuard {
namespace {

using CloseFn = gboolean (*)(GInputStream *, GCancellable *, GError **);

CloseFn g_libsoupClose = nullptr;
gint g_streamPrivateOffset = 0;  // SoupClientInputStream private: its message comes first
gint g_messagePrivateOffset = 0; // SoupMessage private: its I/O state comes first
std::atomic<bool> g_active{false};
std::atomic<int> g_skipped{0};

gboolean guardedClose(GInputStream *stream, GCancellable *cancellable, GError **error)
{
    auto *message = *reinterpret_cast<GObject **>(reinterpret_cast<char *>(stream) + g_streamPrivateOffset);
    if (message) {
        void *io = *reinterpret_cast<void **>(reinterpret_cast<char *>(message) + g_messagePrivateOffset);
        if (!io) {
            // The message finished (completed, failed or cancelled) and its
            // I/O is gone: libsoup's close would read it and crash.
            ++g_skipped;
            return TRUE;
        }
    }
    return g_libsoupClose(stream, cancellable, error);
}

// libsoup's version, read from the already loaded library; {0, 0} when unknown.
std::pair<int, int> loadedSoupVersion()
{
    void *handle = dlopen("libsoup-3.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return {0, 0};
    using VersionFn = unsigned (*)();
    auto major = reinterpret_cast<VersionFn>(dlsym(handle, "soup_get_major_version"));
    auto minor = reinterpret_cast<VersionFn>(dlsym(handle, "soup_get_minor_version"));
    const std::pair<int, int> version = major && minor ? std::pair<int, int>(int(major()), int(minor())) : std::pair<int, int>(0, 0);
    dlclose(handle);
    return version;
}

// Called by GLib after an interface vtable of any class is initialised; the
// class's own class_init has run by then, so its close function is set.
void onInterfaceInitialised(gpointer, gpointer vtable)
{
    const GType type = static_cast<GTypeInterface *>(vtable)->g_instance_type;
    if (g_strcmp0(g_type_name(type), "SoupClientInputStream") != 0)
        return;
    static std::once_flag once;
    std::call_once(once, [type] {
        const GType parent = g_type_parent(type);
        const GType messageType = g_type_from_name("SoupMessage");
        // GInputStream by name too: GStreamer loads gio, the engine does not link it.
        const auto version = loadedSoupVersion();
        if (version != std::pair<int, int>(3, 2) || g_strcmp0(g_type_name(parent), "SoupFilterInputStream") != 0
            || messageType == 0 || !g_type_is_a(type, g_type_from_name("GInputStream"))) {
            qCWarning(lcSoupGuard) << "libsoup" << version.first << version.second
                                   << "is not the version the stream-close guard knows; left as it is";
            return;
        }
        // A recursive class reference while the class initialises returns the
        // class being built; both references are kept for the process's life.
        auto *streamClass = static_cast<GInputStreamClass *>(g_type_class_ref(type));
        gpointer messageClass = g_type_class_ref(messageType);
        if (!streamClass || !messageClass || !streamClass->close_fn)
            return;
        g_streamPrivateOffset = g_type_class_get_instance_private_offset(streamClass);
        g_messagePrivateOffset = g_type_class_get_instance_private_offset(messageClass);
        g_libsoupClose = streamClass->close_fn;
        streamClass->close_fn = &guardedClose;
        g_active.store(true);
    });
}

} // namespace

void install()
{
    static std::once_flag once;
    std::call_once(once, [] { g_type_add_interface_check(nullptr, &onInterfaceInitialised); });
}

bool isActive() { return g_active.load(); }

int skippedCloses() { return g_skipped.load(); }

} // namespace TVSoupStreamGuard
