#include "NimbCreditsUIFormatter.h"

#include "NimbText.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace NimbCreditsUIFormatter {

QString formatCredits(double amount, NimbLanguage language)
{
    const double value = std::isfinite(amount) && amount > 0 ? amount : 0.0;
    int minimumDigits = 0;
    int maximumDigits = 0;
    if (value < 100) {
        const bool nearWhole = std::abs(std::round(value) - value) < 0.005;
        minimumDigits = nearWhole ? 0 : 1;
        maximumDigits = nearWhole ? 1 : 2;
    }
    // Rounded to nearest with ties to even (the default floating-point mode),
    // as a number formatter does, before the locale writes the digits.
    const double scale = std::pow(10.0, maximumDigits);
    const double rounded = std::nearbyint(value * scale) / scale;
    const QLocale locale = language.locale();
    QString text = locale.toString(rounded, 'f', maximumDigits);
    if (text.isEmpty())
        return QString::number(value, 'f', 1);
    const QString point = locale.decimalPoint();
    const QString zero = locale.zeroDigit();
    const qsizetype at = text.lastIndexOf(point);
    if (at >= 0 && maximumDigits > minimumDigits) {
        qsizetype digits = text.size() - at - point.size();
        while (digits > minimumDigits && text.endsWith(zero)) {
            text.chop(zero.size());
            --digits;
        }
        if (digits == 0)
            text.truncate(at);
    }
    return text;
}

QString unitWord(NimbLanguage language)
{
    return nimbText(QStringLiteral("cr"), QStringLiteral("kr"), language);
}

QString creditsWithUnit(double amount, NimbLanguage language)
{
    return formatCredits(amount, language) + QLatin1Char(' ') + unitWord(language);
}

QString healthTone(NimbCreditsHealthStatus status)
{
    switch (status) {
    case NimbCreditsHealth::disconnected:
        return QStringLiteral("textMuted");
    case NimbCreditsHealth::healthy:
        return QStringLiteral("success");
    case NimbCreditsHealth::warning:
        return QStringLiteral("warning");
    case NimbCreditsHealth::critical:
        return QStringLiteral("danger");
    }
    return QStringLiteral("textMuted");
}

QString dollarsText(qint64 micros)
{
    const double dollars = double(micros) / 1000000.0;
    return QLatin1Char('$') + QString::number(std::isfinite(dollars) && dollars > 0 ? dollars : 0.0, 'f', 2);
}

QString formatBytes(qint64 bytes)
{
    if (bytes <= 0)
        return QString();
    const double gigabytes = double(bytes) / 1073741824.0;
    if (gigabytes >= 1)
        return QString::number(gigabytes, 'f', 1) + QStringLiteral(" GB");
    return QString::number(double(bytes) / 1048576.0, 'f', 0) + QStringLiteral(" MB");
}

namespace {

bool allDigits(QStringView text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// "1", "12", "123" followed by groups of exactly three digits, split by `mark`.
bool validGrouping(QStringView integer, QChar mark)
{
    const QList<QStringView> groups = integer.split(mark);
    if (groups.size() < 2)
        return false;
    const QStringView first = groups.first();
    if (first.isEmpty() || first.size() > 3 || !allDigits(first))
        return false;
    for (qsizetype i = 1; i < groups.size(); ++i) {
        if (groups.at(i).size() != 3 || !allDigits(groups.at(i)))
            return false;
    }
    return true;
}

// One to three leading digits, not starting with 0, then exactly three: the
// shape a thousands group and a three-digit fraction share.
bool looksGrouped(QStringView integer, QStringView fraction)
{
    return fraction.size() == 3 && !integer.isEmpty() && integer.size() <= 3 && integer.front() != u'0'
           && allDigits(integer) && allDigits(fraction);
}

// The digits and marks of a number written the C way ("1234.5"), or nothing
// when they read no way or two ways.
std::optional<QString> canonicalMantissa(QStringView body, QChar decimalMark)
{
    const QChar otherMark = decimalMark == u'.' ? u',' : u'.';
    const qsizetype points = body.count(u'.');
    const qsizetype commas = body.count(u',');
    if (points == 0 && commas == 0)
        return allDigits(body) ? std::optional<QString>(body.toString()) : std::nullopt;

    if (points > 0 && commas > 0) {
        // The last mark is the decimal mark, once; the other groups the thousands.
        const qsizetype lastAt = std::max(body.lastIndexOf(u'.'), body.lastIndexOf(u','));
        const QChar last = body.at(lastAt);
        const QChar grouping = last == u'.' ? u',' : u'.';
        // The language's decimal mark never groups: "1.234,5" in English holds
        // two decimal marks, not a thousands group.
        if (body.count(last) != 1 || grouping == decimalMark)
            return std::nullopt;
        const QStringView integer = body.left(lastAt);
        const QStringView fraction = body.mid(lastAt + 1);
        if (!validGrouping(integer, grouping) || !allDigits(fraction))
            return std::nullopt;
        QString digits = integer.toString();
        digits.remove(grouping);
        return fraction.isEmpty() ? digits : digits + QLatin1Char('.') + fraction.toString();
    }

    const QChar mark = points > 0 ? u'.' : u',';
    if (body.count(mark) > 1) {
        // Only grouping uses a mark more than once, and only the language's
        // group separator groups: "1.000.000" in English is two decimal points.
        if (mark == decimalMark || !validGrouping(body, mark))
            return std::nullopt;
        QString digits = body.toString();
        digits.remove(mark);
        return digits;
    }
    const qsizetype at = body.indexOf(mark);
    const QStringView integer = body.left(at);
    const QStringView fraction = body.mid(at + 1);
    if (!allDigits(integer) || !allDigits(fraction) || (integer.isEmpty() && fraction.isEmpty()))
        return std::nullopt;
    const bool grouped = looksGrouped(integer, fraction);
    if (mark == otherMark && grouped)
        return integer.toString() + fraction.toString();
    if (mark == decimalMark && grouped)
        return std::nullopt; // a decimal here, a thousands group in the other convention
    return integer.toString() + QLatin1Char('.') + fraction.toString();
}

} // namespace

NimbLimitInput parseLimitInput(const QString &text, NimbLanguage language)
{
    QString compact = text.trimmed();
    if (compact.isEmpty())
        return {true, std::nullopt};
    for (const QChar space : {QChar(u' '), QChar(u'\u00A0'), QChar(u'\u202F')})
        compact.remove(space);

    const QString localePoint = language.locale().decimalPoint();
    const QChar decimalMark = localePoint == QLatin1String(",") ? u',' : u'.';

    QString canonical;
    qsizetype exponentAt = compact.indexOf(u'e');
    if (const qsizetype upper = compact.indexOf(u'E'); upper >= 0 && (exponentAt < 0 || upper < exponentAt))
        exponentAt = upper;
    QStringView mantissa = QStringView(compact).left(exponentAt < 0 ? compact.size() : exponentAt);
    const QStringView exponent = exponentAt < 0 ? QStringView() : QStringView(compact).mid(exponentAt);
    QString sign;
    if (!mantissa.isEmpty() && (mantissa.front() == u'-' || mantissa.front() == u'+')) {
        sign = mantissa.front();
        mantissa = mantissa.mid(1);
    }
    const bool hasMarks = mantissa.contains(u'.') || mantissa.contains(u',');
    if (hasMarks || allDigits(mantissa)) {
        const std::optional<QString> digits = canonicalMantissa(mantissa, decimalMark);
        if (!digits)
            return {false, std::nullopt};
        canonical = sign + *digits + exponent.toString();
    } else {
        // Words such as "inf" and "nan": read as C reads them, refused below.
        canonical = compact;
    }

    bool ok = false;
    const double value = QLocale::c().toDouble(canonical, &ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return {false, std::nullopt};
    if (value == 0)
        return {true, std::nullopt};
    return {true, value};
}

QString editableNumberText(std::optional<double> value)
{
    if (!value || !std::isfinite(*value) || *value <= 0)
        return QString();
    const double whole = std::round(*value);
    if (std::abs(whole - *value) < 0.005) {
        if (whole < 9.0e18)
            return QString::number(qint64(whole));
        return QString::number(whole, 'f', 0);
    }
    return QString::number(*value, 'f', 2);
}

} // namespace NimbCreditsUIFormatter
