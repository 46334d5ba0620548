#pragma once
// What travels between the phone remote page and the application: the state
// snapshot returned by every state request and command, the command the page
// posts, the three summary records inside the snapshot, and the page itself.
//
// Plain value records; JSON with field names as keys, compact output, `message`
// left out when absent. Decoding is strict: every key but `message` is required
// and a value of the wrong type fails the whole record.
// All functions are pure and safe to call from any thread.

#include "NimbLanguage.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct PhoneRemoteChannelSummary
{
    int number = 0;
    QString name;
    bool isLive = false;
    int count = 0;
    bool operator==(const PhoneRemoteChannelSummary &) const = default;
};

struct PhoneRemoteProfileSummary
{
    QString id;
    QString name;
    bool isActive = false;
    bool operator==(const PhoneRemoteProfileSummary &) const = default;
};

struct PhoneRemoteMosaicSummary
{
    QString id;
    QString name;
    QString layout;
    bool operator==(const PhoneRemoteMosaicSummary &) const = default;
};

struct PhoneRemoteStateSnapshot
{
    QString profileName;
    int activeChannelNumber = 0;
    QString activeChannelLabel;
    QString programTitle;
    bool isLive = false;
    bool isPlaying = false;
    QString multiview;
    bool subtitles = false;
    bool radio = false;
    QString sleepLabel;
    QString autoZapLabel;
    bool isRecording = false;
    QString recLabel;
    QString playbackSpeed;
    QList<PhoneRemoteChannelSummary> channels;
    QList<PhoneRemoteProfileSummary> profiles;
    QList<PhoneRemoteMosaicSummary> mosaics;
    std::optional<QString> message;
    bool operator==(const PhoneRemoteStateSnapshot &) const = default;

    // Stands in where no snapshot can be built (no provider registered, or the
    // view model is gone).
    static PhoneRemoteStateSnapshot fallback();

    QByteArray toJson() const;
    static std::optional<PhoneRemoteStateSnapshot> fromJson(const QByteArray &json);
};

struct PhoneRemoteCommand
{
    QString action;
    QString value;
    bool operator==(const PhoneRemoteCommand &) const = default;

    QByteArray toJson() const;
    // Both keys required and both strings; anything else is nothing.
    static std::optional<PhoneRemoteCommand> fromJson(const QByteArray &json);
};

// Free text typed on the phone that becomes channels ("add_channel",
// "add_live"): at most this many characters after trimming.
inline constexpr int kPhoneRemoteMaxAddTextLength = 300;

// Checks the argument of a command before it reaches the application. Text for
// "add_channel"/"add_live" must be non-empty, bounded, free of control
// characters, and when it names a direct stream ("scheme://...") the scheme must
// be http or https. Other commands pass unchanged. Returns the command with its
// value trimmed, or nothing when it must be refused.
std::optional<PhoneRemoteCommand> phoneRemoteSanitizedCommand(const PhoneRemoteCommand &command);

namespace PhoneRemoteHTML {
// The whole page (document, style sheet and script) with `token` as the value of
// the script's TOKEN constant, written as a JSON string literal that cannot
// leave the script element. Double quotes are removed from the token first.
// Its texts and its document language are `language`'s (nimbText).
QString render(const QString &token, NimbLanguage language);

// `text` as a JavaScript string literal safe inside an HTML script element.
QString scriptStringLiteral(const QString &text);
}
