#pragma once
// Versions of the suite's applications.
//
// NimbAppVersion is the running application's marketing version and build number
// as its bundle declares them. NimbSemVer is a strict MAJOR.MINOR.PATCH version that
// parses, prints, orders and bumps; NimbSemVer::validateTransition enforces the
// release policy that a new version moves exactly one step up, of the declared kind.
//
// All types are plain values: copy them freely between threads. Nothing here
// throws; failures come back as NimbSemVerError values. The error texts are
// English only on purpose (they are release-tool messages, not interface text).

#include "NimbBundle.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <compare>
#include <optional>

// The kind of a release step, persisted as its raw string.
class NimbVersionBumpKind
{
public:
    // Declaration order is the order of allCases().
    enum Code : quint8 { build, patch, minor, major };

    constexpr NimbVersionBumpKind(Code code = patch) : m_code(code) {}
    constexpr Code code() const { return m_code; }
    friend constexpr bool operator==(NimbVersionBumpKind a, NimbVersionBumpKind b) { return a.m_code == b.m_code; }

    // "build", "patch", "minor", "major".
    QString rawValue() const;
    // Exact, case-sensitive match of the four raw values.
    static std::optional<NimbVersionBumpKind> fromRawValue(const QString &raw);
    static const QList<NimbVersionBumpKind> &allCases();

private:
    Code m_code;
};

struct NimbSemVer;

// A failure of parsing or of the transition policy.
struct NimbSemVerError
{
    enum class Kind : quint8 { invalidFormat, downgradeNotAllowed, multiStepJumpBlocked, unexpectedBumpKind };

    Kind kind = Kind::invalidFormat;
    // invalidFormat: the text as given, untrimmed.
    QString input;
    // The policy errors: the two versions' descriptions ("1.2.3").
    QString from;
    QString to;
    // unexpectedBumpKind: the kind that was requested.
    NimbVersionBumpKind expected = NimbVersionBumpKind::patch;

    static NimbSemVerError invalidFormat(const QString &input);
    static NimbSemVerError downgradeNotAllowed(const NimbSemVer &from, const NimbSemVer &to);
    static NimbSemVerError multiStepJumpBlocked(const NimbSemVer &from, const NimbSemVer &to);
    static NimbSemVerError unexpectedBumpKind(NimbVersionBumpKind expected, const NimbSemVer &from, const NimbSemVer &to);

    // English only, e.g. "Version downgrade blocked: 1.2.3 -> 1.2.2."
    QString errorDescription() const;

    friend bool operator==(const NimbSemVerError &, const NimbSemVerError &) = default;
};

// A strict semantic version: three signed 64-bit components ordered major first.
struct NimbSemVer
{
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;

    NimbSemVer() = default;
    // A negative component is stored as 0.
    NimbSemVer(qint64 major, qint64 minor, qint64 patch);

    // Strict parse: trimmed, one optional leading "v"/"V", exactly three dot-separated
    // decimal integers (optional sign, ASCII digits, leading zeros allowed), none
    // negative. Nothing on any deviation.
    static std::optional<NimbSemVer> parsing(const QString &text);
    // The same parse; on failure *error (when given) receives invalidFormat with the
    // text exactly as passed.
    static std::optional<NimbSemVer> parse(const QString &text, NimbSemVerError *error = nullptr);

    // "1.2.3".
    QString description() const;

    // The next version of that kind (build: unchanged). A component already at the
    // largest 64-bit value stays there instead of overflowing.
    NimbSemVer bumped(NimbVersionBumpKind kind) const;

    // Nothing when the step from -> to is allowed for kind; otherwise the policy
    // error, checked in this order: downgrade, exact bump, multi-step jump,
    // unexpected kind.
    static std::optional<NimbSemVerError> validateTransition(const NimbSemVer &from, const NimbSemVer &to,
                                                             NimbVersionBumpKind kind);

    // {"major":1,"minor":2,"patch":3}; all three keys required integers, decoded
    // values stored as read (no clamping).
    QJsonObject toJson() const;
    static std::optional<NimbSemVer> fromJson(const QJsonObject &object, QString *error = nullptr);

    friend bool operator==(const NimbSemVer &, const NimbSemVer &) = default;
    friend std::strong_ordering operator<=>(const NimbSemVer &, const NimbSemVer &) = default;
};

size_t qHash(const NimbSemVer &version, size_t seed = 0) noexcept;

// The application's marketing version and build number.
struct NimbAppVersion
{
    QString shortVersion;
    QString buildNumber;

    // "v2.4.0".
    QString tag() const;
    // "v2.4.0 (240)".
    QString detailedDisplay() const;
    // The short version as a strict semantic version; nothing when it is not one.
    std::optional<NimbSemVer> semVer() const;
    // The version badge's text: the tag, or the detailed display with showBuild.
    QString badgeText(bool showBuild) const;

    // Reads the bundle's information values: each of the short version and the build
    // number is the trimmed string value when it is a string that is not blank,
    // otherwise the fallback exactly as passed.
    static NimbAppVersion current(const NimbBundle &bundle, const QString &fallbackVersion,
                                  const QString &fallbackBuild);

    friend bool operator==(const NimbAppVersion &, const NimbAppVersion &) = default;
};
