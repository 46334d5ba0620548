#pragma once
// A release feed on a loopback server: an Ed25519 key made for the run, a
// runnable test "AppImage" and the feed, signature and catalog manifest the
// update check reads, all served on 127.0.0.1.

#include "NimbTVUpdateSignature.h"

#include <NimbLoopbackHttpServer.h>

#include <QCryptographicHash>
#include <QString>

#include <openssl/evp.h>

namespace UpdateFeedFixture {

struct SigningKey
{
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    SigningKey() = default;
    SigningKey(const SigningKey &) = delete;
    SigningKey &operator=(const SigningKey &) = delete;
    ~SigningKey() { EVP_PKEY_free(key); }

    QString publicBase64() const
    {
        unsigned char raw[32];
        size_t len = sizeof raw;
        EVP_PKEY_get_raw_public_key(key, raw, &len);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(raw), int(len)).toBase64());
    }

    QByteArray signRelease(const QString &version, const QByteArray &image) const
    {
        const QByteArray message = NimbTVUpdateSignature::signedStatement(
            version, QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        QByteArray signature(64, '\0');
        size_t len = 64;
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &len,
            reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(ctx);
        return signature.toBase64();
    }
};

// A runnable "AppImage": a shell script padded past the minimum image size.
inline QByteArray testImage(const QByteArray &word)
{
    QByteArray image = "#!/bin/sh\necho " + word + "\nexit 0\n#";
    image += QByteArray(200 * 1024 - image.size() - 1, 'x');
    return image + '\n';
}

// Serves a feed offering `version` (with `image` and its signature unless
// `withImage` is false), answered after `feedDelayMs`, and a manifest of
// catalog 2025.07.
inline void serve(NimbLoopbackHttpServer &server, const SigningKey &key, const QByteArray &image,
    const QByteArray &version, bool withImage = true, int feedDelayMs = 0)
{
    const QUrl imageURL = server.url(QStringLiteral("/NimbTV-%1.AppImage").arg(QString::fromLatin1(version)));
    const QByteArray enclosure = withImage ? "<enclosure url=\"" + imageURL.toEncoded()
            + "\" sparkle:shortVersionString=\"" + version + "\" sparkle:version=\"200\"/>"
                                           : "<sparkle:shortVersionString>" + version
            + "</sparkle:shortVersionString><sparkle:version>200</sparkle:version>";
    NimbLoopbackHttpServer::Response feed = NimbLoopbackHttpServer::Response::ok(
        "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><item>"
        "<title>NimbTV "
            + version + "</title>" + enclosure + "</item></channel></rss>",
        "application/rss+xml");
    feed.delayMs = feedDelayMs;
    server.route(QStringLiteral("/appcast/nimbtv.xml"), feed);
    server.route(QStringLiteral("/api/v1/tv/manifest.json"),
        NimbLoopbackHttpServer::Response::ok(
            R"({"schemaVersion":1,"catalogVersion":"2025.07","channelCount":1200})", "application/json"));
    if (withImage) {
        server.route(imageURL.path(), NimbLoopbackHttpServer::Response::ok(image));
        server.route(imageURL.path() + QStringLiteral(".sig"),
            NimbLoopbackHttpServer::Response::ok(key.signRelease(QString::fromLatin1(version), image)));
    }
}

} // namespace UpdateFeedFixture
