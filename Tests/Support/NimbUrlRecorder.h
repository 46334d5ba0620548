#pragma once
// Stands in for the desktop's opener: hand it to QDesktopServices::setUrlHandler
// and it keeps every address it was asked to open, in order.

#include <QList>
#include <QObject>
#include <QUrl>

class NimbUrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};
