#pragma once
// SmartTVRemoteUIState: what the on-screen remote shows, read from the view
// model in the form QML binds (the screen's channel label, title, live dot and
// layout badge, which keys are lit, the record bar, the clip key's buffer
// length, the nine keypad keys) and one call per key into the view model's
// operations. It keeps nothing of its own: every change of the view model,
// of the focused player or of the recorder recomputes it.
//
// Threading: GUI thread (created by the remote view or a test).

#include "NimbLanguage.h"
#include "NimbRecordListModel.h"
#include "TVComfortSettings.h"
#include "ViewModelLink.h"

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

class NimbTVViewModel;
struct TVChannel;

class SmartTVRemoteUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model (a stand-in in a test) counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    // The active profile channel's accent; indigo without one.
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    // "🇹🇷 WORLD", "CH 07" or "CH --".
    Q_PROPERTY(QString channelLabel READ channelLabel NOTIFY changed)
    // The label is the world channel's (drawn in cyan rather than the accent).
    Q_PROPERTY(bool channelLabelIsWorld READ channelLabelIsWorld NOTIFY changed)
    Q_PROPERTY(bool showsLiveDot READ showsLiveDot NOTIFY changed)
    // "1×1", "2×1" or "2×2".
    Q_PROPERTY(QString layoutBadge READ layoutBadge NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The focused player.
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY changed)
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY changed)
    // Lit keys.
    Q_PROPERTY(bool isGuideVisible READ isGuideVisible NOTIFY changed)
    Q_PROPERTY(bool isMultiview READ isMultiview NOTIFY changed)
    Q_PROPERTY(bool subtitlesEnabled READ subtitlesEnabled NOTIFY changed)
    Q_PROPERTY(bool radioModeEnabled READ radioModeEnabled NOTIFY changed)
    Q_PROPERTY(bool sleepTimerOn READ sleepTimerOn NOTIFY changed)
    Q_PROPERTY(bool isPhoneRemoteRunning READ isPhoneRemoteRunning NOTIFY changed)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed)
    // The record bar's text, the clip key's label and tooltip.
    Q_PROPERTY(QString recordText READ recordText NOTIFY changed)
    Q_PROPERTY(QString clipText READ clipText NOTIFY changed)
    Q_PROPERTY(QString clipHelp READ clipHelp NOTIFY changed)
    // The view model's language, for the tooltips QML words itself.
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY changed)
    // number, hasChannel, isCurrent, tint, help: the keys 1 to 9.
    Q_PROPERTY(QAbstractListModel *keypad READ keypad CONSTANT)

public:
    explicit SmartTVRemoteUIState(QObject *parent = nullptr);

    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);
    void setViewModel(NimbTVViewModel *viewModel);

    const QColor &accent() const { return m_accent; }
    const QString &channelLabel() const { return m_channelLabel; }
    bool channelLabelIsWorld() const { return m_channelLabelIsWorld; }
    bool showsLiveDot() const { return m_showsLiveDot; }
    const QString &layoutBadge() const { return m_layoutBadge; }
    const QString &title() const { return m_title; }
    bool isPlaying() const { return m_isPlaying; }
    bool isMuted() const { return m_isMuted; }
    bool isGuideVisible() const { return m_isGuideVisible; }
    bool isMultiview() const { return m_layout != MultiviewLayout::single; }
    bool subtitlesEnabled() const { return m_subtitlesEnabled; }
    bool radioModeEnabled() const { return m_radioModeEnabled; }
    bool sleepTimerOn() const { return m_sleepTimerOn; }
    bool isPhoneRemoteRunning() const { return m_isPhoneRemoteRunning; }
    bool isRecording() const { return m_isRecording; }
    QString recordText() const;
    QString clipText() const { return clipText(m_bufferMinutes, language()); }
    QString clipHelp() const { return clipHelp(m_bufferMinutes, language()); }
    NimbRecordListModel *keypad() const { return m_keypad; }

    QString languageCode() const;

    // One operation per key.
    Q_INVOKABLE void openPhoneRemote();
    Q_INVOKABLE void close();
    Q_INVOKABLE void volumeUp();
    Q_INVOKABLE void volumeDown();
    Q_INVOKABLE void previousProgram();
    Q_INVOKABLE void nextProgram();
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void channelUp();
    Q_INVOKABLE void channelDown();
    Q_INVOKABLE void lastChannel();
    Q_INVOKABLE void toggleGuide();
    Q_INVOKABLE void nextMultiviewLayout();
    Q_INVOKABLE void toggleSubtitles();
    Q_INVOKABLE void toggleRadioMode();
    Q_INVOKABLE void cycleSleepTimer();
    Q_INVOKABLE void likeProgram();
    Q_INVOKABLE void surfRandom();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void skipAndHide();
    Q_INVOKABLE void toggleRecording();
    Q_INVOKABLE void rewind15();
    Q_INVOKABLE void saveClip();
    // A keypad key: the channel at that position of the active profile.
    Q_INVOKABLE void tuneNumber(int number);

    // The rules behind the texts.
    // "🇹🇷 WORLD" for a world channel's country, else "CH 07", else "CH --".
    static QString channelLabel(const std::optional<QString> &worldCountryCode, const std::optional<qint64> &number);
    // "Last 5m" / "Son 5 dk".
    static QString clipText(qint64 bufferMinutes, NimbLanguage language);
    static QString clipHelp(qint64 bufferMinutes, NimbLanguage language);
    // The nine keys for a profile's channels and its active channel (or none).
    static QList<QVariantMap> keypadKeys(const QList<TVChannel> &channels, const std::optional<TVChannel> &active);

signals:
    void viewModelChanged();
    void changed();

private:
    void relinkPlayers();
    void refresh();
    NimbLanguage language() const;

    ViewModelLink m_link;
    QList<QMetaObject::Connection> m_playerConnections;
    NimbRecordListModel *m_keypad;

    QColor m_accent;
    QString m_channelLabel;
    bool m_channelLabelIsWorld = false;
    bool m_showsLiveDot = false;
    QString m_layoutBadge;
    QString m_title;
    bool m_isPlaying = false;
    bool m_isMuted = false;
    bool m_isGuideVisible = false;
    MultiviewLayout m_layout = MultiviewLayout::single;
    bool m_subtitlesEnabled = false;
    bool m_radioModeEnabled = false;
    bool m_sleepTimerOn = false;
    bool m_isPhoneRemoteRunning = false;
    bool m_isRecording = false;
    qint64 m_bufferMinutes = 5;
};
