#pragma once
// A screenshot attached to a feedback note, and the receipt of a sent note.

#include <QByteArray>
#include <QString>
#include <QUuid>

struct NimbFeedbackScreenshot
{
    QUuid id = QUuid::createUuid();
    QString filename;
    QString mimeType;
    QByteArray data;

    // The byte count in decimal units ("1.2 MB"), as file sizes are shown.
    QString formattedSize() const;
};

struct NimbFeedbackReceipt
{
    QString referenceCode;
    int attachmentsCount = 0;
    QString message;

    friend bool operator==(const NimbFeedbackReceipt &, const NimbFeedbackReceipt &) = default;
};
