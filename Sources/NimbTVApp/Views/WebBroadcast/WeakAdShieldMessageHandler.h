#pragma once
// WeakAdShieldMessageHandler: the one object the page side of a web player
// reaches, through the web channel of the isolated script world (registered
// as TVWebBroadcastProfiles::reportChannelObjectName()). Its only slot takes
// the cosmetic cleaner's count, clamped to 0..1000000, and hands it to its
// coordinator while that lives; it holds the coordinator weakly, so a page
// that outlives its placement reaches nothing.
//
// Threading: GUI thread (the channel delivers there).

#include <QObject>
#include <QPointer>

class NimbWebBroadcastCoordinator;

class WeakAdShieldMessageHandler : public QObject
{
    Q_OBJECT
public:
    static constexpr int maximumCount = 1000000;

    explicit WeakAdShieldMessageHandler(NimbWebBroadcastCoordinator *target, QObject *parent = nullptr);

public slots:
    void reportHiddenCount(int hiddenCount);

private:
    QPointer<NimbWebBroadcastCoordinator> m_target;
};
