/*
 * Turns a screenshot's byte count into text in the default locale's number format.
 */
#include "NimbFeedbackScreenshot.h"

#include <QLocale>

QString NimbFeedbackScreenshot::formattedSize() const
{
    return QLocale().formattedDataSize(data.size(), 1, QLocale::DataSizeSIFormat);
}
