/*
 * Keeps one lazily made, never deleted object whose flag goes from false to true once, signalling
 * bindings that one time.
 */
#include "TVVideoItemSupport.h"

#include <QJSEngine>

TVVideoItemSupport *TVVideoItemSupport::instance()
{
    static TVVideoItemSupport *support = new TVVideoItemSupport;
    return support;
}

TVVideoItemSupport *TVVideoItemSupport::create(QQmlEngine *, QJSEngine *)
{
    TVVideoItemSupport *support = instance();
    // Otherwise an engine could delete the object that others still use.
    QJSEngine::setObjectOwnership(support, QJSEngine::CppOwnership);
    return support;
}

void TVVideoItemSupport::markReady()
{
    if (m_ready)
        return;
    m_ready = true;
    emit readyChanged();
}
