#pragma once
// NimbQmlText: nimbText for QML views. Every user-visible text in the QML
// files is written as NimbQmlText.t("English", "Türkçe", language) with both
// literals at the point of use; `language` is a language code ("en", "tr",
// "pt-BR" ...). An empty or unknown code uses the current language.
//
// Threading: GUI thread (created by the QML engine). Never fails.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class NimbQmlText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit NimbQmlText(QObject *parent = nullptr)
        : QObject(parent)
    { }

    Q_INVOKABLE QString t(const QString &en, const QString &tr, const QString &languageCode = QString()) const;
};
