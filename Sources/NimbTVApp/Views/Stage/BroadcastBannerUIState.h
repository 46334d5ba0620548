#pragma once
// BroadcastBannerUIState: what the channel banner over the picture shows, read
// from the view model in the form QML binds: the variant (a world channel
// wins over a profile channel), the number badge, logo, name, stars, live or
// restart badge, quality and mirror counter, the detail lines and the
// favourite and pin buttons of a world channel. It keeps nothing of its own:
// every change of the view model recomputes all of it once. The buttons call
// the view model's operations with the channel shown.
//
// Threading: GUI thread (created by the banner view or a test).

#include "NimbLanguage.h"
#include "ViewModelLink.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

class NimbTVViewModel;
class WorldIPTVChannelSelection;
struct WorldIPTVChannel;

class BroadcastBannerUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model (a stand-in in a test) counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    // "world", "profile", or "" (nothing to show).
    Q_PROPERTY(QString variant READ variant NOTIFY changed)
    // The number badge ("03"); empty: no badge.
    Q_PROPERTY(QString numberText READ numberText NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString logoURL READ logoURL NOTIFY changed)
    Q_PROPERTY(QString fallbackSymbol READ fallbackSymbol NOTIFY changed)
    // "fitLogo" or "fillCover".
    Q_PROPERTY(QString fitMode READ fitMode NOTIFY changed)
    // The country flag on the world channel's logo; empty otherwise.
    Q_PROPERTY(QString flag READ flag NOTIFY changed)
    // 1 ... 5.
    Q_PROPERTY(int stars READ stars NOTIFY changed)
    // The live badge; while the stage's stream is being reconnected the
    // reconnecting badge stands in its place (never both).
    Q_PROPERTY(bool showsLive READ showsLive NOTIFY changed)
    Q_PROPERTY(bool showsReconnecting READ showsReconnecting NOTIFY changed)
    Q_PROPERTY(bool showsRestart READ showsRestart NOTIFY changed)
    Q_PROPERTY(QString liveText READ liveText NOTIFY changed)
    Q_PROPERTY(QString restartText READ restartText NOTIFY changed)
    Q_PROPERTY(QString reconnectingText READ reconnectingText NOTIFY changed)
    // The playing mirror's quality ("1080p"); empty: no badge.
    Q_PROPERTY(QString qualityText READ qualityText NOTIFY changed)
    // "3/4" for two or more mirrors; empty otherwise.
    Q_PROPERTY(QString streamCounterText READ streamCounterText NOTIFY changed)
    // The guide's programme on now ("20:00–21:00 · News") when the loaded guide
    // has one; else world: flag · country · category, profile: the programme
    // or the tuning text.
    Q_PROPERTY(QString detailText READ detailText NOTIFY changed)
    // The line comes from the guide (the world banner draws it brighter).
    Q_PROPERTY(bool detailIsGuide READ detailIsGuide NOTIFY changed)
    Q_PROPERTY(QString sleepText READ sleepText NOTIFY changed)
    Q_PROPERTY(bool isTuning READ isTuning NOTIFY changed)
    // Profile third line: the chapter, else "Up Next: …"; at most one is set.
    Q_PROPERTY(QString chapterText READ chapterText NOTIFY changed)
    Q_PROPERTY(QString upNextText READ upNextText NOTIFY changed)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY changed)
    Q_PROPERTY(QString favoriteHelp READ favoriteHelp NOTIFY changed)
    Q_PROPERTY(bool isPinned READ isPinned NOTIFY changed)
    Q_PROPERTY(QString pinText READ pinText NOTIFY changed)

public:
    explicit BroadcastBannerUIState(QObject *parent = nullptr);

    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);
    void setViewModel(NimbTVViewModel *viewModel);

    const QString &variant() const { return m_variant; }
    const QString &numberText() const { return m_numberText; }
    const QColor &accent() const { return m_accent; }
    const QString &name() const { return m_name; }
    const QString &logoURL() const { return m_logoURL; }
    const QString &fallbackSymbol() const { return m_fallbackSymbol; }
    const QString &fitMode() const { return m_fitMode; }
    const QString &flag() const { return m_flag; }
    int stars() const { return m_stars; }
    bool showsLive() const { return m_showsLive; }
    bool showsRestart() const { return m_showsRestart; }
    bool showsReconnecting() const { return m_showsReconnecting; }
    QString liveText() const;
    QString restartText() const;
    QString reconnectingText() const;
    const QString &qualityText() const { return m_qualityText; }
    const QString &streamCounterText() const { return m_streamCounterText; }
    const QString &detailText() const { return m_detailText; }
    bool detailIsGuide() const { return m_detailIsGuide; }
    const QString &sleepText() const { return m_sleepText; }
    bool isTuning() const { return m_isTuning; }
    const QString &chapterText() const { return m_chapterText; }
    const QString &upNextText() const { return m_upNextText; }
    bool isFavorite() const { return m_isFavorite; }
    QString favoriteHelp() const;
    bool isPinned() const { return m_isPinned; }
    QString pinText() const;

    // The world channel's favourite mark, on and off.
    Q_INVOKABLE void toggleFavorite();
    // The world channel into the active profile (without tuning it); a channel
    // already there is only reported by the view model.
    Q_INVOKABLE void pin();
    // The profile channel's programme from its start.
    Q_INVOKABLE void restart();

    // The rules behind the texts.
    // The 1-based position in the filtered list, else the slot of the
    // country's lineup; nothing without either.
    static std::optional<int> worldDialNumber(const WorldIPTVChannel &channel,
                                              const WorldIPTVChannelSelection &filtered);
    // "%02d": 7 reads "07", 123 stays "123"; empty without a number.
    static QString numberBadgeText(std::optional<int> number);
    // "3/4" for the playing index 2 of four mirrors; empty below two mirrors.
    static QString streamCounterText(int playingIndex, qsizetype streamCount);

signals:
    void viewModelChanged();
    void changed();

private:
    void refresh();
    // "20:00–21:00 · News" of the guide's entry for now; empty without one.
    static QString guideLine(const NimbTVViewModel &vm);
    NimbLanguage language() const;

    ViewModelLink m_link;

    QString m_variant;
    QString m_numberText;
    QColor m_accent;
    QString m_name;
    QString m_logoURL;
    QString m_fallbackSymbol;
    QString m_fitMode;
    QString m_flag;
    int m_stars = 1;
    bool m_showsLive = false;
    bool m_showsRestart = false;
    bool m_showsReconnecting = false;
    QString m_qualityText;
    QString m_streamCounterText;
    QString m_detailText;
    bool m_detailIsGuide = false;
    QString m_sleepText;
    bool m_isTuning = false;
    QString m_chapterText;
    QString m_upNextText;
    bool m_isFavorite = false;
    bool m_isPinned = false;
};
