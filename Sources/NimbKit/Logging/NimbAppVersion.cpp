/*
 * Turns version text and bundle values into versions that can be compared, and decides whether one
 * release may follow another. Text goes through NimbSemVer::parsing(), which trims it, splits it
 * at the dots and hands each piece to readComponent(); one refused piece refuses the whole
 * version. validateTransition() computes the permitted successor with bumped() and, when the
 * target differs, picks the error that describes the step. NimbAppVersion keeps its version as
 * plain text and parses it only when semVer() is called.
 */
#include "NimbAppVersion.h"

#include "NimbJson.h"

#include <QHashFunctions>

#include <limits>

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// One version component: an optional sign, then one or more ASCII digits, nothing
// else; it must fit in a signed 64-bit value and must not be negative ("-0" is 0).
std::optional<qint64> readComponent(QStringView piece)
{
    qsizetype i = 0;
    bool negative = false;
    if (!piece.isEmpty() && (piece[0] == u'+' || piece[0] == u'-')) {
        negative = piece[0] == u'-';
        i = 1;
    }
    // Refuses an empty piece and a lone sign alike: for "+", i is already 1 and equals the size,
    // so no digit is left to read.
    if (i >= piece.size())
        return std::nullopt;
    quint64 value = 0;
    for (; i < piece.size(); ++i) {
        const char16_t c = piece[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = c - u'0';
        // Tested before multiplying, so value never exceeds kMax. With 922337203685477580 read so
        // far, a 7 passes because (kMax - 7) / 10 is that same number, while an 8 lowers the bound
        // to 922337203685477579 and the piece is refused.
        if (value > (quint64(kMax) - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (negative && value != 0)
        return std::nullopt;
    return qint64(value);
}

qint64 saturatedIncrement(qint64 v)
{
    return v == kMax ? v : v + 1;
}

// Whether b - a is 2 or more, without overflowing for extreme components.
bool skipsAtLeastTwo(qint64 a, qint64 b)
{
    // The difference is taken in 128 bits because two 64-bit components of opposite sign can lie
    // further apart than qint64 can hold, and fromJson() lets negative components in.
    return static_cast<__int128>(b) - static_cast<__int128>(a) >= 2;
}

QString trimmedString(const QVariant &value)
{
    // A value of another type, such as a number, is not converted; it yields the same empty result
    // as a missing key, which makes current() use its fallback.
    if (value.typeId() != QMetaType::QString)
        return QString();
    return value.toString().trimmed();
}

} // namespace

// ---- NimbVersionBumpKind ----

QString NimbVersionBumpKind::rawValue() const
{
    switch (m_code) {
    case build: return QStringLiteral("build");
    case patch: return QStringLiteral("patch");
    case minor: return QStringLiteral("minor");
    case major: return QStringLiteral("major");
    }
    return QString();
}

std::optional<NimbVersionBumpKind> NimbVersionBumpKind::fromRawValue(const QString &raw)
{
    // Searches by rawValue(), so the spellings are kept in one place; a new kind must also be
    // added to allCases() to be found here.
    for (NimbVersionBumpKind kind : allCases())
        if (kind.rawValue() == raw)
            return kind;
    return std::nullopt;
}

const QList<NimbVersionBumpKind> &NimbVersionBumpKind::allCases()
{
    static const QList<NimbVersionBumpKind> cases{build, patch, minor, major};
    return cases;
}

// ---- NimbSemVerError ----

NimbSemVerError NimbSemVerError::invalidFormat(const QString &input)
{
    NimbSemVerError e;
    e.kind = Kind::invalidFormat;
    e.input = input;
    return e;
}

NimbSemVerError NimbSemVerError::downgradeNotAllowed(const NimbSemVer &from, const NimbSemVer &to)
{
    NimbSemVerError e;
    e.kind = Kind::downgradeNotAllowed;
    e.from = from.description();
    e.to = to.description();
    return e;
}

NimbSemVerError NimbSemVerError::multiStepJumpBlocked(const NimbSemVer &from, const NimbSemVer &to)
{
    // Borrows the downgrade error only to fill in from and to; the kind must be overwritten
    // afterwards, or the error would report a downgrade.
    NimbSemVerError e = downgradeNotAllowed(from, to);
    e.kind = Kind::multiStepJumpBlocked;
    return e;
}

NimbSemVerError NimbSemVerError::unexpectedBumpKind(NimbVersionBumpKind expected, const NimbSemVer &from,
                                                   const NimbSemVer &to)
{
    NimbSemVerError e = downgradeNotAllowed(from, to);
    e.kind = Kind::unexpectedBumpKind;
    e.expected = expected;
    return e;
}

QString NimbSemVerError::errorDescription() const
{
    switch (kind) {
    case Kind::invalidFormat:
        return QStringLiteral("Invalid SemVer 2.0.0 string: '") + input
            + QStringLiteral("' (expected MAJOR.MINOR.PATCH).");
    case Kind::downgradeNotAllowed:
        return QStringLiteral("Version downgrade blocked: ") + from + QStringLiteral(" -> ") + to
            + QStringLiteral(".");
    case Kind::multiStepJumpBlocked:
        return QStringLiteral("Multi-step version jump blocked by Quenvaris policy: ") + from
            + QStringLiteral(" -> ") + to + QStringLiteral(". Only +1 increments are permitted.");
    case Kind::unexpectedBumpKind:
        return QStringLiteral("Transition ") + from + QStringLiteral(" -> ") + to
            + QStringLiteral(" does not match requested '") + expected.rawValue() + QStringLiteral("' bump.");
    }
    return QString();
}

// ---- NimbSemVer ----

NimbSemVer::NimbSemVer(qint64 major, qint64 minor, qint64 patch)
    : major(major < 0 ? 0 : major), minor(minor < 0 ? 0 : minor), patch(patch < 0 ? 0 : patch)
{
}

std::optional<NimbSemVer> NimbSemVer::parsing(const QString &text)
{
    QStringView rest = QStringView(text).trimmed();
    // Runs after trimming and removes a single letter, so " v1.2.3 " parses, but "vv1.2.3" and "v
    // 1.2.3" leave a non-digit in the first piece and fail.
    if (!rest.isEmpty() && (rest[0] == u'v' || rest[0] == u'V'))
        rest = rest.mid(1);
    // Empty parts must be kept: "1.2.3." then gives four pieces and "1..3" an empty one, and both
    // are refused. Dropping them would let "1.2.3." pass as 1.2.3.
    const QList<QStringView> pieces = rest.split(u'.', Qt::KeepEmptyParts);
    if (pieces.size() != 3)
        return std::nullopt;
    qint64 parts[3];
    for (int i = 0; i < 3; ++i) {
        const auto value = readComponent(pieces[i]);
        if (!value)
            return std::nullopt;
        parts[i] = *value;
    }
    return NimbSemVer(parts[0], parts[1], parts[2]);
}

std::optional<NimbSemVer> NimbSemVer::parse(const QString &text, NimbSemVerError *error)
{
    auto version = parsing(text);
    // *error is written only on failure; after a success it still holds whatever the caller had in
    // it.
    if (!version && error)
        *error = NimbSemVerError::invalidFormat(text);
    return version;
}

QString NimbSemVer::description() const
{
    return QString::number(major) + QLatin1Char('.') + QString::number(minor) + QLatin1Char('.')
        + QString::number(patch);
}

// Raises the chosen component and resets the lower ones to 0, so 2.4.7 becomes 2.4.8, 2.5.0 or
// 3.0.0 for patch, minor or major. validateTransition() takes this result as the only permitted
// target, so a change here changes the release policy too.
NimbSemVer NimbSemVer::bumped(NimbVersionBumpKind kind) const
{
    switch (kind.code()) {
    case NimbVersionBumpKind::build:
        return *this;
    case NimbVersionBumpKind::patch:
        return NimbSemVer(major, minor, saturatedIncrement(patch));
    case NimbVersionBumpKind::minor:
        return NimbSemVer(major, saturatedIncrement(minor), 0);
    case NimbVersionBumpKind::major:
        return NimbSemVer(saturatedIncrement(major), 0, 0);
    }
    return *this;
}

std::optional<NimbSemVerError> NimbSemVer::validateTransition(const NimbSemVer &from, const NimbSemVer &to,
                                                              NimbVersionBumpKind kind)
{
    if (to < from)
        return NimbSemVerError::downgradeNotAllowed(from, to);
    // Compares the whole version, not just the raised component: from 1.2.3 a minor step must land
    // on 1.3.0, and 1.3.1 is not accepted. For the build kind both versions must be equal.
    if (to == from.bumped(kind))
        return std::nullopt;
    // A lower component counts only while the higher ones are equal, since it restarts after a
    // higher bump. 1.2.3 -> 1.2.5 is a jump, but 1.2.3 -> 2.5.0 is not, as major moved by one; it
    // ends as an unexpected kind below.
    const bool jump = skipsAtLeastTwo(from.major, to.major)
        || (to.major == from.major && skipsAtLeastTwo(from.minor, to.minor))
        || (to.major == from.major && to.minor == from.minor && skipsAtLeastTwo(from.patch, to.patch));
    if (jump)
        return NimbSemVerError::multiStepJumpBlocked(from, to);
    return NimbSemVerError::unexpectedBumpKind(kind, from, to);
}

QJsonObject NimbSemVer::toJson() const
{
    return QJsonObject{{QStringLiteral("major"), major}, {QStringLiteral("minor"), minor},
                       {QStringLiteral("patch"), patch}};
}

std::optional<NimbSemVer> NimbSemVer::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader r(object);
    const auto ma = r.required<qint64>(QStringLiteral("major"));
    const auto mi = r.required<qint64>(QStringLiteral("minor"));
    const auto pa = r.required<qint64>(QStringLiteral("patch"));
    // Must come before the three values are dereferenced, since a missing or mistyped key leaves
    // nothing to read.
    if (!r.ok()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    // Fields are assigned one by one because the three-argument constructor would turn a negative
    // component into 0, and decoded values have to stay as they were read.
    NimbSemVer version;
    version.major = *ma;
    version.minor = *mi;
    version.patch = *pa;
    return version;
}

size_t qHash(const NimbSemVer &version, size_t seed) noexcept
{
    // Covers the same three fields as the defaulted equality, so equal versions hash alike for the
    // same seed; a field added to one must be added to the other.
    return qHashMulti(seed, version.major, version.minor, version.patch);
}

// ---- NimbAppVersion ----

QString NimbAppVersion::tag() const
{
    return QLatin1Char('v') + shortVersion;
}

QString NimbAppVersion::detailedDisplay() const
{
    return QLatin1Char('v') + shortVersion + QStringLiteral(" (") + buildNumber + QLatin1Char(')');
}

std::optional<NimbSemVer> NimbAppVersion::semVer() const
{
    return NimbSemVer::parsing(shortVersion);
}

QString NimbAppVersion::badgeText(bool showBuild) const
{
    return showBuild ? detailedDisplay() : tag();
}

NimbAppVersion NimbAppVersion::current(const NimbBundle &bundle, const QString &fallbackVersion,
                                       const QString &fallbackBuild)
{
    const QString version = trimmedString(bundle.info.value(QLatin1String(NimbBundle::shortVersionKey)));
    const QString build = trimmedString(bundle.info.value(QLatin1String(NimbBundle::buildNumberKey)));
    // Each value falls back on its own, so a bundle with only a build number gives the fallback
    // version beside its real build.
    return NimbAppVersion{version.isEmpty() ? fallbackVersion : version, build.isEmpty() ? fallbackBuild : build};
}
