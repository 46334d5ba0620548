#pragma once
// NimbFeedbackLauncher: the feedback button's action for QML. Opens the web
// feedback form through NimbFeedbackService with the button's application,
// version, kind ("bug", "feature", "newApp", "general") and language; an empty
// base address means the service's default. An unknown kind opens nothing.
//
// Threading: GUI thread (created by the QML engine).

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class NimbFeedbackLauncher : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit NimbFeedbackLauncher(QObject *parent = nullptr)
        : QObject(parent)
    { }

    Q_INVOKABLE void open(const QString &appName, const QString &shortVersion, const QString &buildNumber,
        const QString &kind, const QString &languageCode, const QString &baseURL) const;
};
