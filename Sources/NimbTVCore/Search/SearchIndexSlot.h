#pragma once
// Where a search index lives while a new one is built: the build runs on a
// worker thread and the finished index is swapped in, so a keystroke never
// waits for a build. Searches use the index in place (or none, before the first
// is done) until the new one is ready. A build started later supersedes one
// still running, whose index is dropped when it ends.
//
// SearchIndexSlot<WorldIPTVSearchIndex> world;
// world.rebuild([channels, countries, language] {
//     return WorldIPTVSearchIndex(channels, countries, language);
// });                                 // a QFuture<void>: done when swapped in or dropped
// if (auto index = world.current())   // shared: stays valid while in use
//     WorldIPTVSearchEngine::search(*index, filter, ...);
//
// The slot may be used from any thread. The build function runs on a worker of
// the global pool and must own what it reads (capture copies: Qt's lists are
// shared, so copies are cheap and later edits do not reach the build). The slot
// may be destroyed while a build runs; the build then finishes into nothing.

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <memory>
#include <mutex>

template <typename Index> class SearchIndexSlot
{
public:
    // The newest finished index; null before the first build is done.
    std::shared_ptr<const Index> current() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->current;
    }

    // Whether a build started here has not ended yet.
    bool isBuilding() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->running > 0;
    }

    QFuture<void> rebuild(std::function<Index()> build)
    {
        std::shared_ptr<State> state = m_state;
        quint64 generation = 0;
        {
            std::lock_guard lock(state->mutex);
            generation = ++state->generation;
            ++state->running;
        }
        return QtConcurrent::run([state, generation, build = std::move(build)] {
            auto index = std::make_shared<const Index>(build());
            std::lock_guard lock(state->mutex);
            --state->running;
            if (state->generation == generation)
                state->current = std::move(index);
        });
    }

private:
    struct State
    {
        mutable std::mutex mutex;
        std::shared_ptr<const Index> current;
        quint64 generation = 0;
        int running = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
