#pragma once
// One application-wide cursor override that its owner sets and clears as its
// gesture goes (the closed hand while something is dragged): pushed at most
// once, popped once, and popped when the owner goes away mid-gesture.
//
// Threading: GUI thread.

#include <QCursor>
#include <QGuiApplication>

class NimbCursorOverride
{
public:
    explicit NimbCursorOverride(Qt::CursorShape shape)
        : m_shape(shape)
    {
    }
    ~NimbCursorOverride() { set(false); }
    NimbCursorOverride(const NimbCursorOverride &) = delete;
    NimbCursorOverride &operator=(const NimbCursorOverride &) = delete;

    void set(bool on)
    {
        if (on == m_on)
            return;
        m_on = on;
        if (on)
            QGuiApplication::setOverrideCursor(QCursor(m_shape));
        else
            QGuiApplication::restoreOverrideCursor();
    }

private:
    Qt::CursorShape m_shape;
    bool m_on = false;
};
