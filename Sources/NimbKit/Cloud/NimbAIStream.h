#pragma once
// The consumer's handle on one streamed chat reply (NimbAIClient::completeStreaming).
//
// The request runs from the moment the handle is made; pieces that arrive
// before anyone asks for them wait in an unbounded queue, so a slow consumer
// never holds the network back and loses nothing. pieces() yields them in
// arrival order, ends normally when the answer is complete and throws the
// request's error (NimbAIClientError or NimbNetworkError) otherwise.
//
// cancel(), or dropping the handle together with every generator taken from
// it, aborts the transfer: the sequence then ends without an error and no
// balance is reported.
//
// Threading: iterate on the thread that started the stream (its event loop
// carries the transfer). Move-only.

#include <qcoro/qcoroasyncgenerator.h>

#include <QString>

#include <memory>

class NimbAIStreamState;

class NimbAIStream
{
public:
    explicit NimbAIStream(std::shared_ptr<NimbAIStreamState> state);
    NimbAIStream(NimbAIStream &&) noexcept = default;
    NimbAIStream &operator=(NimbAIStream &&) noexcept = default;
    NimbAIStream(const NimbAIStream &) = delete;
    NimbAIStream &operator=(const NimbAIStream &) = delete;
    ~NimbAIStream() = default;

    QCoro::AsyncGenerator<QString> pieces();
    void cancel();

private:
    // Cancels the stream when the last consumer-side reference goes.
    struct Consumer;
    std::shared_ptr<Consumer> m_consumer;
};
