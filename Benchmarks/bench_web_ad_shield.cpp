// The ad shield's request matcher beside the rule list matched the
// straightforward way: one case-insensitive QRegularExpression per block rule
// of contentRuleListJSON(), tried in order until one matches.
//
//   bench_web_ad_shield --addresses FILE [--rounds N]
//       FILE: page and media addresses, one a line (bench_web_ad_shield.sh
//       writes them with gen_corpora.py's stream addresses). The program adds
//       as many again on ad hosts (a random sub-domain of each blocked suffix,
//       random paths), on look-alike hosts that must pass, and on the video
//       site's paths, blocked and not, from a fixed seed, then shuffles the
//       lot. Both sides are given the same parsed QUrl list and compiled once
//       before timing. The sides alternate round by round (default 5 rounds);
//       each round times the whole list once per side (wall time). Prints
//       per-address nanoseconds per round and side, the medians and the ratio:
//         matcher  <round> <ns per address> <blocked>
//         regexes  <round> <ns per address> <blocked>
//         median matcher <ns> regexes <ns> ratio <matcher / regexes>
//       Exits with status 2 when the two sides disagree on any address.

#include "TVWebAdShieldMatcher.h"
#include "TVWebBroadcastAdShield.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

QList<QRegularExpression> blockRuleExpressions()
{
    QList<QRegularExpression> out;
    const QJsonArray rules = QJsonDocument::fromJson(TVWebBroadcastAdShield::contentRuleListJSON().toUtf8()).array();
    for (const QJsonValue &value : rules) {
        const QJsonObject rule = value.toObject();
        if (rule[QLatin1String("action")].toObject()[QLatin1String("type")].toString() != QLatin1String("block"))
            continue;
        QRegularExpression expression(
            rule[QLatin1String("trigger")].toObject()[QLatin1String("url-filter")].toString(),
            QRegularExpression::CaseInsensitiveOption);
        expression.optimize();
        out << expression;
    }
    return out;
}

bool regexesBlock(const QList<QRegularExpression> &expressions, const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    const QString address = TVWebAdShieldMatcher::requestString(url);
    for (const QRegularExpression &expression : expressions)
        if (expression.match(address).hasMatch())
            return true;
    return false;
}

// Ad, look-alike and video-site addresses, as many as `count`.
QStringList generatedAddresses(qsizetype count, std::mt19937 &random)
{
    QStringList suffixes;
    for (const QString &suffix : TVWebBroadcastAdShield::blockedHostSuffixes())
        suffixes << suffix;
    const QString video = QString(TVWebBroadcastAdShield::youTubeDomain);
    const QStringList videoPaths = {QStringLiteral("/pagead/viewthroughconversion/1"),
                                    QStringLiteral("/api/stats/ads?ver=2"), QStringLiteral("/ptracking?pltype=content"),
                                    QStringLiteral("/get_midroll_info?ei=x"), QStringLiteral("/watch?v=abc123"),
                                    QStringLiteral("/embed/live_stream?channel=UC1"),
                                    QStringLiteral("/s/player/base.js")};
    const auto pick = [&](qsizetype n) { return qsizetype(random() % quint32(n)); };
    QStringList out;
    out.reserve(count);
    while (out.size() < count) {
        const QString suffix = suffixes.at(pick(suffixes.size()));
        const QString path = QStringLiteral("/p%1/x%2.js?cb=%3").arg(pick(1000)).arg(pick(1000)).arg(random());
        switch (pick(4)) {
        case 0: // on the blocked host itself or a sub-domain of it: blocked
            out << QStringLiteral("https://s%1.%2%3").arg(pick(50)).arg(suffix, path);
            break;
        case 1: // a host that only looks like it: passes
            out << QStringLiteral("https://%1.example.com%2").arg(suffix, path);
            break;
        case 2: // the name inside another label: passes
            out << QStringLiteral("http://not%1:8080%2").arg(suffix, path);
            break;
        default: // the video site: some paths blocked
            out << QStringLiteral("https://www.%1%2").arg(video, videoPaths.at(pick(videoPaths.size())));
            break;
        }
    }
    return out;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString addressesPath;
    int rounds = 5;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--addresses") && i + 1 < args.size())
            addressesPath = args.at(++i);
        else if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args.at(++i).toInt());
    }
    QFile file(addressesPath);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_web_ad_shield: cannot read --addresses %s\n", qPrintable(addressesPath));
        return 1;
    }
    QStringList texts;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            texts << QString::fromUtf8(line.trimmed());
    std::mt19937 random(20261217);
    texts << generatedAddresses(texts.size(), random);
    std::shuffle(texts.begin(), texts.end(), random);
    std::vector<QUrl> urls;
    urls.reserve(texts.size());
    for (const QString &text : texts)
        urls.emplace_back(text);

    const TVWebAdShieldMatcher &matcher = TVWebAdShieldMatcher::shared();
    const QList<QRegularExpression> expressions = blockRuleExpressions();
    // Both sides warmed and checked against each other before timing.
    for (const QUrl &url : urls) {
        if (matcher.blocks(url) != regexesBlock(expressions, url)) {
            std::fprintf(stderr, "bench_web_ad_shield: the sides disagree on %s\n", qPrintable(url.toString()));
            return 2;
        }
    }
    std::printf("addresses %zu rules %lld\n", urls.size(), qlonglong(expressions.size()));

    std::vector<double> matcherNs, regexNs;
    for (int round = 1; round <= rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            // The order of the sides alternates from round to round.
            const bool matcherSide = (round + side) % 2 == 0;
            QElapsedTimer clock;
            qsizetype blocked = 0;
            clock.start();
            if (matcherSide)
                for (const QUrl &url : urls)
                    blocked += matcher.blocks(url) ? 1 : 0;
            else
                for (const QUrl &url : urls)
                    blocked += regexesBlock(expressions, url) ? 1 : 0;
            const double ns = double(clock.nsecsElapsed()) / double(urls.size());
            (matcherSide ? matcherNs : regexNs).push_back(ns);
            std::printf("%s %d %.1f %lld\n", matcherSide ? "matcher" : "regexes", round, ns, qlonglong(blocked));
        }
    }
    const double m = median(matcherNs), r = median(regexNs);
    std::printf("median matcher %.1f regexes %.1f ratio %.3f\n", m, r, r > 0 ? m / r : 0.0);
    return 0;
}
