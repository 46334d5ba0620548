// Bytes from a phone: the request framing check, the command and snapshot
// decoders, the argument sanitizer and the script literal of the page.
#include "PhoneRemoteServer.h"
#include "TVPhoneRemotePage.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const auto check = PhoneRemoteServer::checkRequest(bytes);
    if (check.state == PhoneRemoteServer::HeadCheck::State::Complete
        && (check.headEnd < 0 || check.headEnd + 4 + check.bodyLength > bytes.size()
            || check.bodyLength > PhoneRemoteServer::kMaxBody))
        std::abort();

    if (const auto command = PhoneRemoteCommand::fromJson(bytes)) {
        if (PhoneRemoteCommand::fromJson(command->toJson()) != command)
            std::abort();
        if (const auto cleaned = phoneRemoteSanitizedCommand(*command);
            cleaned && cleaned->value.size() > kPhoneRemoteMaxAddTextLength
            && (command->action == QLatin1String("add_channel") || command->action == QLatin1String("add_live")))
            std::abort();
    }
    if (const auto snapshot = PhoneRemoteStateSnapshot::fromJson(bytes)) {
        if (PhoneRemoteStateSnapshot::fromJson(snapshot->toJson()) != snapshot)
            std::abort();
    }

    // Whatever the text, the literal must not be able to close the script.
    const QString literal = PhoneRemoteHTML::scriptStringLiteral(QString::fromUtf8(bytes));
    if (literal.contains(QLatin1Char('<')) || literal.contains(QLatin1Char('\n')))
        std::abort();
    return 0;
}
