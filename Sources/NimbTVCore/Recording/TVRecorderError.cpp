/*
 * Builds the user-facing text of the recorder's two error types from a kind and its payload. Each
 * constructor stores those first and then renders the English description into bytes, so what()
 * can return a pointer without building text; that pointer is valid as long as the error object.
 * Text in a requested language is built on each description() call.
 */
#include "TVRecorderError.h"

#include "NimbText.h"

// The initialiser of m_what calls description(), which reads m_kind and m_channelName; this works
// because both are declared before m_what, and members are initialised in declaration order.
TVRecorderError::TVRecorderError(Kind kind, QString channelName)
    : m_kind(kind), m_channelName(std::move(channelName)), m_what(description(NimbLanguage::en).toUtf8())
{
}

TVRecorderError TVRecorderError::webPlayerOnly(const QString &channelName) { return {Kind::webPlayerOnly, channelName}; }
// Kinds without a channel pass an empty name, so two such errors are equal whenever their kinds
// match.
TVRecorderError TVRecorderError::ffmpegUnavailable() { return {Kind::ffmpegUnavailable, {}}; }
TVRecorderError TVRecorderError::alreadyRecording() { return {Kind::alreadyRecording, {}}; }
TVRecorderError TVRecorderError::invalidStreamURL() { return {Kind::invalidStreamURL, {}}; }
TVRecorderError TVRecorderError::unsupportedScheme() { return {Kind::unsupportedScheme, {}}; }

QString TVRecorderError::description(NimbLanguage language) const
{
    switch (m_kind) {
    case Kind::webPlayerOnly:
        // The name is inserted unchanged in front of the fixed text.
        return m_channelName
            + nimbText(QStringLiteral(" is playing inside the Official Web Player without a direct stream URL."),
                       QStringLiteral(" resmi web oynatıcıda çalışıyor; doğrudan akış adresi bulunamadı."), language);
    case Kind::ffmpegUnavailable:
        return nimbText(
            QStringLiteral("ffmpeg was not found. Install it with `sudo apt install ffmpeg` to record live broadcasts."),
            QStringLiteral("ffmpeg bulunamadı. Canlı yayın kaydı için Terminal'de `sudo apt install ffmpeg` kurun."),
            language);
    case Kind::alreadyRecording:
        return nimbText(QStringLiteral("A broadcast recording is already active."),
                        QStringLiteral("Zaten aktif bir yayın kaydı sürüyor."), language);
    case Kind::invalidStreamURL:
        return nimbText(QStringLiteral("Tune a channel first to record the broadcast."),
                        QStringLiteral("Yayını kaydetmek için önce bir kanal açın."), language);
    case Kind::unsupportedScheme:
        return nimbText(QStringLiteral("This stream address cannot be recorded directly."),
                        QStringLiteral("Bu yayın adresi doğrudan kaydedilemiyor."), language);
    }
    // Reached only by a value outside the enum; without a default label the compiler can warn
    // about a new kind that has no text.
    return {};
}

QString TVRecorderError::description() const { return description(NimbLanguage::current()); }

// Here too m_what must stay declared after the fields that description() reads.
TVRecordingSystemError::TVRecordingSystemError(Kind kind, QString path, QString detail)
    : m_kind(kind), m_path(std::move(path)), m_detail(std::move(detail)),
      m_what(description(NimbLanguage::en).toUtf8())
{
}

QString TVRecordingSystemError::description(NimbLanguage language) const
{
    switch (m_kind) {
    case Kind::folderCreation:
        return nimbText(QStringLiteral("Could not create the recordings folder “%1”."),
                        QStringLiteral("Kayıt klasörü “%1” oluşturulamadı."), language)
            .arg(m_path);
    case Kind::launch:
        return nimbText(QStringLiteral("ffmpeg could not be started: %1"),
                        QStringLiteral("ffmpeg başlatılamadı: %1"), language)
            .arg(m_detail);
    case Kind::fileSystem:
        // The two-argument arg() fills both places in one pass, so a path holding "%2" is shown
        // unchanged; chained calls would put the reason into the path.
        return nimbText(QStringLiteral("The file “%1” could not be moved: %2"),
                        QStringLiteral("“%1” dosyası taşınamadı: %2"), language)
            .arg(m_path, m_detail);
    }
    return {};
}

QString TVRecordingSystemError::description() const { return description(NimbLanguage::current()); }
