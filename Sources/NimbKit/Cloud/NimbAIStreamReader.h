#pragma once
// The two halves of reading a streamed chat reply, free of any network: the
// byte splitter that cuts the body into lines as it arrives, and the reader that
// turns each line into a text piece for the back end's format (server-sent
// events for OpenAI-compatible endpoints and the credits gateway, one JSON
// object per line for Ollama). Plain values; any thread, one at a time.

#include "NimbAIClient.h"
#include "NimbAIConfig.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Lines end at "\n", "\r" or "\r\n", also when the pair is split between two
// reads. A line longer than the cap is refused (overflowed()) rather than held.
class NimbAIStreamLineSplitter
{
public:
    explicit NimbAIStreamLineSplitter(qsizetype maxLineBytes = 32 * 1024 * 1024) : m_maxLineBytes(maxLineBytes) {}

    // The lines these bytes complete, without their endings. Empty once overflowed.
    QList<QByteArray> push(QByteArrayView bytes);
    // At the end of the body: the last line when it had no ending.
    std::optional<QByteArray> finish();
    bool overflowed() const { return m_overflowed; }

private:
    qsizetype m_maxLineBytes;
    QByteArray m_pending;
    bool m_skipLineFeed = false; // the last read ended in "\r"
    bool m_overflowed = false;
};

class NimbAIStreamReader
{
public:
    // headerBalance: the credits gateway's balance headers of the response; the
    // events' own billing objects replace its parts as they come.
    NimbAIStreamReader(NimbAIProvider provider, NimbBillingBalance headerBalance = {});

    // One line of the body: the piece it carries (never empty), else nothing.
    // After the end marker ("data: [DONE]", Ollama's "done": true) isFinished()
    // holds and further lines are ignored.
    std::optional<QString> readLine(QByteArrayView line);
    bool isFinished() const { return m_finished; }
    // Only the credits gateway reports one; empty otherwise.
    const NimbBillingBalance &balance() const { return m_balance; }

    static std::optional<QString> extractOpenAIStreamDelta(const QJsonObject &object);
    static std::optional<QString> extractOllamaStreamDelta(const QJsonObject &object);

private:
    std::optional<QString> readOllama(const QString &line);
    std::optional<QString> readEvent(const QString &line);

    NimbAIProvider m_provider;
    NimbBillingBalance m_balance;
    bool m_finished = false;
};
