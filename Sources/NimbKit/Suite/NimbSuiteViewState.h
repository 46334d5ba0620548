#pragma once
// The common part of the suite views' state objects: the view's language (a
// code; empty or unknown follows the application's language, which is looked
// up once and then followed through NimbLanguageNotifier) and the host's
// feedback callback, which receives the outcome of an action as one text in
// that language. The state objects hold the logic; the QML views only bind.
//
// Threading: GUI thread. Ownership: the host owns its state objects.

#include "NimbLanguage.h"
#include "NimbSuiteCommandRequest.h"
#include "NimbSuiteCommandResult.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <functional>

class NimbSuiteViewState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString language READ languageCode WRITE setLanguageCode NOTIFY languageChanged)
public:
    using Feedback = std::function<void(const QString &)>;

    explicit NimbSuiteViewState(QObject *parent = nullptr);

    QString languageCode() const { return m_languageCode; }
    void setLanguageCode(const QString &code);
    NimbLanguage language() const;

    // Receives every action's outcome; without one, actions run and nothing is told.
    void setOnFeedback(Feedback feedback) { m_feedback = std::move(feedback); }

signals:
    void languageChanged();
    // The same outcome texts, for hosts that listen in QML.
    void feedback(const QString &message);

protected:
    QString t(const QString &en, const QString &tr) const;
    // Recomputes what the view shows; called when the language changes.
    virtual void refresh() = 0;

    // Hands `message` to the callback taken when the action started (it runs
    // also when the state has gone meanwhile) and to `feedback` while the state lives.
    static void report(const QPointer<NimbSuiteViewState> &state, const Feedback &callback, const QString &message);
    Feedback feedbackCallback() const { return m_feedback; }
    // Executes a headless command on the shared bus (no extra tool folders, 45
    // seconds) from a task that is not tied to the view, then reports
    // `message(result)`. Returns at once.
    void executeAndReport(const NimbSuiteCommandRequest &request,
                          std::function<QString(const NimbSuiteCommandResult &)> message);

    // A list of gadgets as QML reads it.
    template <typename T>
    static QVariantList variantList(const QList<T> &items)
    {
        QVariantList out;
        out.reserve(items.size());
        for (const T &item : items)
            out << QVariant::fromValue(item);
        return out;
    }
    // The filled part of a bar `width` wide at `fraction` (clamped to 0...1):
    // none for nothing, else at least `minimum` so a little shows.
    static double filledWidth(double fraction, double width, double minimum);
    // How many columns `columnWidth` wide, `gap` apart, fit in `width`; at least one.
    static int columnsFitting(double width, double columnWidth, double gap);

private:
    // The task executeAndReport starts; not tied to the view.
    static QCoro::Task<void> executeTask(QPointer<NimbSuiteViewState> state, Feedback callback,
                                         NimbSuiteCommandRequest request,
                                         std::function<QString(const NimbSuiteCommandResult &)> message);

    QString m_languageCode;
    NimbLanguage m_appLanguage;
    Feedback m_feedback;
};
