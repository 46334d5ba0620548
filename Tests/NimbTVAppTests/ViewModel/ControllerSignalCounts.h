#pragma once
// ControllerSignalCounts: spies on every signal a controller class declares
// itself (not those of QObject) and lists the ones that fired, with counts,
// as "name xN" in name order. Lets a table of cases compare exactly which
// notifies an operation sent. A controller and the objects it hands out (the
// library and its sidebar search) can be spied on together; their signal
// names are told apart by name only.

#include <QList>
#include <QMap>
#include <QMetaMethod>
#include <QObject>
#include <QSignalSpy>
#include <QStringList>

#include <memory>

class ControllerSignalCounts
{
public:
    // Signals named in `ignored` are not spied on.
    explicit ControllerSignalCounts(QObject &controller, const QStringList &ignored = {})
        : ControllerSignalCounts(QList<QObject *>{&controller}, ignored)
    {
    }

    explicit ControllerSignalCounts(const QList<QObject *> &controllers, const QStringList &ignored = {})
    {
        for (QObject *controller : controllers) {
            const QMetaObject *meta = controller->metaObject();
            for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
                const QMetaMethod method = meta->method(i);
                const QString name = QString::fromLatin1(method.name());
                if (method.methodType() == QMetaMethod::Signal && !ignored.contains(name)) {
                    Q_ASSERT(!m_spies.contains(name));
                    m_spies.insert(name, std::make_shared<QSignalSpy>(controller, method));
                }
            }
        }
    }

    // The signals that fired since construction.
    QStringList fired() const
    {
        QStringList names;
        for (auto it = m_spies.cbegin(); it != m_spies.cend(); ++it) {
            if (it.value()->count() > 0)
                names << it.key() + QStringLiteral(" x") + QString::number(it.value()->count());
        }
        return names;
    }

private:
    QMap<QString, std::shared_ptr<QSignalSpy>> m_spies;
};
