#pragma once
// TVWebBroadcastUIState: the state of one official web player placement (the
// full stage or one multiview tile), shared by the placement's view and its
// web view (NimbWebBroadcastRepresentable.qml with its coordinator).
//
// - The two user switches, ad shield and video focus, are read from the
//   user-defaults store (NimbDefaults) once, when the object is made, under
//   the shield's keys (TVWebBroadcastAdShield::enabledDefaultsKey and
//   videoFocusDefaultsKey); a key that is absent or holds no Boolean counts as
//   on. The toggles write the new value back; other placements that already
//   exist keep theirs.
// - `forceVideoFocus` (set when the object is made; a tile sets it) turns
//   video focus on whatever is stored, and leaves the stored value alone.
// - The page status (loading, rule compile, the two blocked counts) is written
//   by the web view's coordinator through the C++ setters; QML only reads it.
// - `reloadGeneration` grows by one on each ad shield toggle; the web view
//   loads the page again when it sees it change.
// - `lastActionFeedback` is the confirmation line of the last toggle, in the
//   language the caller chose when the button was pressed; nothing clears it.
//
// Threading: GUI thread only.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class TVWebBroadcastUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Written once, where the object is made (QML: `forceVideoFocus: true`).
    Q_PROPERTY(bool forceVideoFocus READ forceVideoFocus WRITE setForceVideoFocus NOTIFY forceVideoFocusChanged)
    Q_PROPERTY(bool isAdShieldEnabled READ isAdShieldEnabled NOTIFY isAdShieldEnabledChanged)
    Q_PROPERTY(bool isVideoFocusEnabled READ isVideoFocusEnabled NOTIFY isVideoFocusEnabledChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isShieldCompiling READ isShieldCompiling NOTIFY isShieldCompilingChanged)
    Q_PROPERTY(qint64 blockedCosmeticCount READ blockedCosmeticCount NOTIFY blockedCosmeticCountChanged)
    Q_PROPERTY(qint64 blockedNavigationCount READ blockedNavigationCount NOTIFY blockedNavigationCountChanged)
    Q_PROPERTY(qint64 reloadGeneration READ reloadGeneration NOTIFY reloadGenerationChanged)
    // Empty until the first toggle.
    Q_PROPERTY(QString lastActionFeedback READ lastActionFeedback NOTIFY lastActionFeedbackChanged)

public:
    explicit TVWebBroadcastUIState(QObject *parent = nullptr);
    TVWebBroadcastUIState(bool forceVideoFocus, QObject *parent);

    bool forceVideoFocus() const { return m_forceVideoFocus; }
    void setForceVideoFocus(bool force);

    bool isAdShieldEnabled() const { return m_isAdShieldEnabled; }
    bool isVideoFocusEnabled() const { return m_isVideoFocusEnabled; }
    bool isLoading() const { return m_isLoading; }
    bool isShieldCompiling() const { return m_isShieldCompiling; }
    qint64 blockedCosmeticCount() const { return m_blockedCosmeticCount; }
    qint64 blockedNavigationCount() const { return m_blockedNavigationCount; }
    qint64 reloadGeneration() const { return m_reloadGeneration; }
    QString lastActionFeedback() const { return m_lastActionFeedback; }

    // Flips the ad shield, stores it, zeroes both counts, marks the page
    // loading and raises reloadGeneration; the feedback for the new state
    // becomes the confirmation line.
    Q_INVOKABLE void toggleAdShield(const QString &feedbackOn, const QString &feedbackOff);
    // Flips video focus and stores it; no reload, the counts stay.
    Q_INVOKABLE void toggleVideoFocus(const QString &feedbackOn, const QString &feedbackOff);

    // The page status, written by the web view's coordinator.
    void setLoading(bool loading);
    void setShieldCompiling(bool compiling);
    void setBlockedCosmeticCount(qint64 count);
    void setBlockedNavigationCount(qint64 count);

    // A stored switch: the Boolean under `key`, or true when there is none.
    static bool storedSwitch(const QString &key);

signals:
    void forceVideoFocusChanged();
    void isAdShieldEnabledChanged();
    void isVideoFocusEnabledChanged();
    void isLoadingChanged();
    void isShieldCompilingChanged();
    void blockedCosmeticCountChanged();
    void blockedNavigationCountChanged();
    void reloadGenerationChanged();
    void lastActionFeedbackChanged();

private:
    void setVideoFocusEnabled(bool enabled);
    void setLastActionFeedback(const QString &text);

    bool m_forceVideoFocus = false;
    bool m_isAdShieldEnabled = true;
    bool m_isVideoFocusEnabled = true;
    bool m_isLoading = true;
    bool m_isShieldCompiling = false;
    qint64 m_blockedCosmeticCount = 0;
    qint64 m_blockedNavigationCount = 0;
    qint64 m_reloadGeneration = 0;
    QString m_lastActionFeedback;
};
