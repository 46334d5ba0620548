/*
 * Aborts a reply after checking that it still runs, has no error and, if it has a manager, uses a
 * scheme that manager supports.
 */
#include "NimbReplyAbort.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace NimbReplyAbort {

bool abort(QNetworkReply *reply)
{
    if (!reply || !reply->isRunning() || reply->error() != QNetworkReply::NoError)
        return false;
    const QNetworkAccessManager *manager = reply->manager();
    if (manager && !manager->supportedSchemes().contains(reply->url().scheme(), Qt::CaseInsensitive))
        return false;
    reply->abort();
    return true;
}

} // namespace NimbReplyAbort
