#pragma once
// The "emblem" image provider of the QML views and the identity questions
// they ask.
//
// Image ids (always scale 2):
//   image://emblem/<raw id>/<points>[/tpl]   a suite application's emblem, the
//                                            renderer's cached image of
//                                            max(round(points x 2), 16) pixels
//   image://emblem/suite/<points>            the suite's vector mark
// An unknown id or size gives a transparent image: nothing is drawn and
// nothing is printed (raw ids are the only outside input here).
//
// Threading: the provider draws synchronously on the thread that asks (the
// renderer's cache is shared under a lock); NimbEmblems lives on the GUI thread.

#include <QObject>
#include <QQuickImageProvider>
#include <QtQml/qqmlregistration.h>

class NimbEmblemImageProvider : public QQuickImageProvider
{
public:
    NimbEmblemImageProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
    // The image of an id (the part after "image://emblem/").
    static QImage imageFor(const QString &id);
};

// `import NimbKit` ... `NimbEmblems.currentApp()`
class NimbEmblems : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit NimbEmblems(QObject *parent = nullptr)
        : QObject(parent)
    { }

    // The running application's raw id, or "" when it is no suite member.
    Q_INVOKABLE QString currentApp() const;
    // The raw id an application name resolves to, or "".
    Q_INVOKABLE QString resolve(const QString &name) const;
};
