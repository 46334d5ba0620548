#pragma once
// ViewModelLink: a QML helper's hold on the view model it reads: the view
// model while it lives (null once it is gone, so a late signal or a binding
// during teardown reads nothing) and the connections made to it, dropped
// together when the helper is pointed elsewhere.
//
// Threading: GUI thread.

#include <QList>
#include <QMetaObject>
#include <QPointer>

class NimbTVViewModel;

class ViewModelLink
{
public:
    NimbTVViewModel *get() const;
    QObject *object() const { return m_guard.data(); }
    // Drops the connections to the old view model and takes `viewModel`;
    // false (and nothing done) when it is the one held already.
    bool relink(NimbTVViewModel *viewModel);
    void keep(const QMetaObject::Connection &connection) { m_connections << connection; }

private:
    QPointer<QObject> m_guard;
    NimbTVViewModel *m_vm = nullptr;
    QList<QMetaObject::Connection> m_connections;
};
