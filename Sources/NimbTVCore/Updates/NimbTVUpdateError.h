#pragma once
// Errors of the update check, download and install. The description is
// chosen in the given language, or in the current one when none is given.

#include "NimbLanguage.h"

#include <QString>

struct NimbTVUpdateError
{
    enum class Kind {
        downloadFailed, // message: "HTTP 404", "Empty or truncated update", a transport error...
        sha256Mismatch, // expected / actual digests
        signatureInvalid, // missing, malformed or not matching the release key
        notNewer, // the release is not newer than the running version
        insecureAddress, // not https and not a loopback address (message: the address)
        installFailed, // message: the file-system error
        // The release lookup: no feed gave an answer that could be read.
        feedUnreachable, // no answer at all (refused, timed out, insecure redirect, too large)
        feedRefused, // an answer other than 2xx (message: "HTTP 404")
        feedUnreadable, // a 2xx answer that is not a release feed
    };

    Kind kind = Kind::downloadFailed;
    QString message;
    QString expected;
    QString actual;

    QString errorDescription(NimbLanguage language) const;
    QString errorDescription() const;

    friend bool operator==(const NimbTVUpdateError &, const NimbTVUpdateError &) = default;
};
