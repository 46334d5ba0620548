/*
 * Lists the root window's children over an X connection of its own and leaves out those that are
 * not viewable or whose id belongs to a Qt window of this process.
 */
#include "NimbForeignWindows.h"

#include <QGuiApplication>
#include <QSet>
#include <QWindow>

#include <X11/Xlib.h>

namespace NimbForeignWindows {

QStringList shown()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    QSet<unsigned long> ours;
    const auto windows = QGuiApplication::allWindows();
    for (QWindow *window : windows)
        if (window->handle())
            ours.insert(window->winId());
    QStringList found;
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable
                || ours.contains(children[i]))
                continue;
            char *name = nullptr;
            XFetchName(display, children[i], &name);
            // The id is in hexadecimal: 4194305 with no name gives 0x400001 "".
            found << QStringLiteral("0x%1 \"%2\"").arg(children[i], 0, 16).arg(QString::fromLocal8Bit(name ? name : ""));
            if (name)
                XFree(name);
        }
        if (children)
            XFree(children);
    }
    XCloseDisplay(display);
    return found;
}

} // namespace NimbForeignWindows
