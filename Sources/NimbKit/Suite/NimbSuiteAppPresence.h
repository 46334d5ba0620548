#pragma once
// Makes this process the running instance of a suite application for its
// siblings: it owns the application's bundle identifier as its session-bus name
// (which is what NimbSuiteApps::isRunning looks for) and serves
// org.freedesktop.Application at "/com/quenvaris/<lower name>", so that
// NimbSuiteApps::launch() can ask it to come to the front (activationRequested).
// Open and ActivateAction are answered and otherwise ignored.
//
// Threading: GUI thread. Ownership: the name is released when the object goes.
// Errors: isRegistered() is false when there is no session bus or another
// process owns the name already; nothing is thrown.

#include "NimbSuiteApp.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class NimbSuiteAppPresence : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit NimbSuiteAppPresence(NimbSuiteApp app, QObject *parent = nullptr);
    ~NimbSuiteAppPresence() override;

    NimbSuiteApp app() const { return m_app; }
    bool isRegistered() const { return m_registered; }
    QString objectPath() const;

public slots:
    // org.freedesktop.Application
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);
    Q_SCRIPTABLE void Open(const QStringList &uris, const QVariantMap &platformData);
    Q_SCRIPTABLE void ActivateAction(const QString &actionName, const QVariantList &parameter,
                                     const QVariantMap &platformData);

signals:
    // A sibling asked this application to come to the front.
    void activationRequested();

private:
    NimbSuiteApp m_app;
    bool m_registered = false;
};
