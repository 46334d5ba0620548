#pragma once
// RemoteDragUIState: where the on-screen remote has been dragged to. The
// offset reached by the finished drags plus the translation of the one in
// progress shift the whole remote from its home place at the stage's trailing
// edge. The shift is held so that the remote's header always stays on the
// stage (and at least `keptWidth` of it across): a remote pushed past an edge
// stops there, and it can always be grabbed again. Made with the remote and
// dropped with it, so a remote shown anew starts at home.
//
// Threading: GUI thread (created by the remote view or a test).

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

class RemoteDragUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The remote's frame at zero offset, in the stage's coordinates.
    Q_PROPERTY(QRectF homeRect READ homeRect WRITE setHomeRect NOTIFY offsetChanged)
    Q_PROPERTY(QSizeF stageSize READ stageSize WRITE setStageSize NOTIFY offsetChanged)
    // The header's height: the part that never leaves the stage.
    Q_PROPERTY(qreal headerHeight READ headerHeight WRITE setHeaderHeight NOTIFY offsetChanged)
    Q_PROPERTY(QPointF savedOffset READ savedOffset NOTIFY offsetChanged)
    Q_PROPERTY(QPointF activeTranslation READ activeTranslation NOTIFY offsetChanged)
    // savedOffset + activeTranslation, held on the stage.
    Q_PROPERTY(QPointF totalOffset READ totalOffset NOTIFY offsetChanged)
    Q_PROPERTY(bool isDragging READ isDragging NOTIFY offsetChanged)

public:
    static constexpr qreal keptWidth = 100;

    explicit RemoteDragUIState(QObject *parent = nullptr) : QObject(parent) {}

    QRectF homeRect() const { return m_homeRect; }
    void setHomeRect(const QRectF &rect);
    QSizeF stageSize() const { return m_stageSize; }
    void setStageSize(const QSizeF &size);
    qreal headerHeight() const { return m_headerHeight; }
    void setHeaderHeight(qreal height);
    QPointF savedOffset() const { return m_savedOffset; }
    QPointF activeTranslation() const { return m_activeTranslation; }
    QPointF totalOffset() const { return held(m_savedOffset + m_activeTranslation); }
    bool isDragging() const { return m_isDragging; }

    // The drag in progress moved to this translation from where it started.
    Q_INVOKABLE void dragChanged(QPointF translation);
    // The drag ended at this translation: it joins the saved offset.
    Q_INVOKABLE void dragEnded(QPointF translation);

    // The offset nearest to `offset` that keeps the header of a remote whose
    // home frame is `home` on a stage of `stage`: its top between the stage's
    // top and bottom less the header, and at least keptWidth of its width
    // inside across.
    static QPointF heldOffset(QPointF offset, const QRectF &home, const QSizeF &stage, qreal headerHeight);

signals:
    void offsetChanged();

private:
    QPointF held(QPointF offset) const { return heldOffset(offset, m_homeRect, m_stageSize, m_headerHeight); }

    QRectF m_homeRect;
    QSizeF m_stageSize;
    qreal m_headerHeight = 0;
    QPointF m_savedOffset;
    QPointF m_activeTranslation;
    bool m_isDragging = false;
};
