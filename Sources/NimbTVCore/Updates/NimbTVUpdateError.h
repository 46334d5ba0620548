#pragma once
// Errors of the update download and install. The description is chosen in the
// current language when it is read.

#include <QString>

struct NimbTVUpdateError
{
    enum class Kind {
        downloadFailed,    // message: "HTTP 404", "Empty or truncated update", a transport error...
        sha256Mismatch,    // expected / actual digests
        signatureInvalid,  // missing, malformed or not matching the release key
        notNewer,          // the release is not newer than the running version
        insecureAddress,   // not https and not a loopback address (message: the address)
        installFailed,     // message: the file-system error
    };

    Kind kind = Kind::downloadFailed;
    QString message;
    QString expected;
    QString actual;

    QString errorDescription() const;

    friend bool operator==(const NimbTVUpdateError &, const NimbTVUpdateError &) = default;
};
