/*
 * Builds the errors of discovery and stream resolution and words them in English or Turkish. Each
 * named factory pairs a kind with its payload through the private constructor. The wording depends
 * on these two values and the language alone, so it can be made at any time, while the English
 * text is also stored for what().
 */
#include "NimbTVError.h"

#include "NimbText.h"

NimbTVError::NimbTVError(Kind kind, QString payload) : m_kind(kind), m_payload(std::move(payload))
{
    // what() hands out a bare pointer and must not throw, so the text is built now and kept in a
    // member; the pointer is good only while this error object lives unchanged. Kind and payload
    // must be set first, as description() reads both.
    m_what = description(NimbLanguage::en).toUtf8();
}

NimbTVError NimbTVError::discoveryFailed(const QString &detail)
{
    return NimbTVError(Kind::discoveryFailed, detail);
}

NimbTVError NimbTVError::noProgramsFound(const QString &channelName)
{
    return NimbTVError(Kind::noProgramsFound, channelName);
}

NimbTVError NimbTVError::streamResolutionFailed(const QString &detail)
{
    return NimbTVError(Kind::streamResolutionFailed, detail);
}

NimbTVError NimbTVError::ytDlpUnavailable()
{
    return NimbTVError(Kind::ytDlpUnavailable, QString());
}

NimbTVError NimbTVError::networkUnavailable(const QString &detail)
{
    return NimbTVError(Kind::networkUnavailable, detail);
}

QString NimbTVError::description(NimbLanguage language) const
{
    // Without a default case, compilers can warn when a new kind has no wording. The return after
    // the switch covers values outside the enumeration.
    switch (m_kind) {
    case Kind::discoveryFailed:
        return nimbText(QStringLiteral("Could not load channel guide: ") + m_payload,
                        QStringLiteral("Kanal yayın akışı getirilemedi: ") + m_payload, language);
    case Kind::noProgramsFound: {
        // The quoted name opens the Turkish sentence but sits inside the English one, so it is
        // prepared once for both.
        const QString quoted = QLatin1Char('"') + m_payload + QLatin1Char('"');
        return nimbText(QStringLiteral("No playable broadcasts found for ") + quoted
                            + QStringLiteral(". Try loosening the channel filter or topic."),
                        quoted + QStringLiteral(" için oynatılabilir yayın bulunamadı. Kanal filtresini veya "
                                                "konuyu genişletmeyi deneyin."),
                        language);
    }
    case Kind::streamResolutionFailed:
        return nimbText(QStringLiteral("Could not tune broadcast stream: ") + m_payload,
                        QStringLiteral("Yayın akışı açılamadı: ") + m_payload, language);
    case Kind::ytDlpUnavailable:
        return nimbText(QStringLiteral("yt-dlp was not found. Install it with `sudo apt install yt-dlp` to unlock "
                                       "YouTube Live & interest channels."),
                        QStringLiteral("yt-dlp bulunamadı. YouTube Canlı ve ilgi alanı kanalları için Terminal'de "
                                       "`sudo apt install yt-dlp` kurun."),
                        language);
    // The payload is left out of both texts; payload() is how a caller gets the tool's own words.
    case Kind::networkUnavailable:
        return nimbText(QStringLiteral("No internet connection: the channel could not be reached. Check the network "
                                       "and try again."),
                        QStringLiteral("İnternet bağlantısı yok: kanala ulaşılamadı. Ağ bağlantınızı kontrol edip "
                                       "tekrar deneyin."),
                        language);
    }
    return QString();
}

QString NimbTVError::description() const
{
    // The language is read on each call, so one error can be worded differently after a language
    // change, while what() stays English.
    return description(NimbLanguage::current());
}
