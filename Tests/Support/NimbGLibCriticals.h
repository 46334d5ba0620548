#pragma once
// Records every GLib critical and error of the process (GStreamer's and
// GLib's own: broken invariants that end in aborts), from any log domain,
// and passes each on to GLib's default handler. Install once, early; take()
// hands over what was recorded since the last call.

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <glib.h>

#include <utility>

class NimbGLibCriticals
{
public:
    static NimbGLibCriticals &shared()
    {
        static NimbGLibCriticals instance;
        return instance;
    }
    void install() { g_log_set_default_handler(&NimbGLibCriticals::record, this); }
    QStringList take()
    {
        QMutexLocker lock(&m_mutex);
        return std::exchange(m_messages, {});
    }

private:
    static void record(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer data)
    {
        if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) {
            auto *self = static_cast<NimbGLibCriticals *>(data);
            QMutexLocker lock(&self->m_mutex);
            self->m_messages << QStringLiteral("%1: %2").arg(QString::fromUtf8(domain ? domain : "?"),
                                                            QString::fromUtf8(message));
        }
        g_log_default_handler(domain, level, message, nullptr);
    }
    QMutex m_mutex;
    QStringList m_messages;
};
