// The audio tap's block processor on 1024-frame stereo blocks (2048 interleaved
// floats), per configuration, in nanoseconds per block. Each iteration copies a
// fresh block (the "copy only" line shows that cost) and processes it in place.
// Every heap allocation of the process is counted through a replaced global
// operator new; the "allocs_per_block" counter must stay 0, and a benchmark that
// sees an allocation inside its timed loop reports an error; a control line
// that allocates once per block shows that the counter works.

#include "TVAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {
std::atomic<long long> g_allocations{0};
}

void *operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size)
{
    return operator new(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kFrames = 1024;
constexpr int kSamples = kFrames * 2;

// A programme-like block: two tones and a little noise around an RMS of 0.2,
// with a few peaks above the day limiter threshold.
std::vector<float> sourceBlock()
{
    std::vector<float> block(kSamples);
    unsigned seed = 12345;
    for (int i = 0; i < kSamples; ++i) {
        seed = seed * 1103515245u + 12345u;
        const float noise = float((seed >> 16) & 0x7fff) / 32768.0f - 0.5f;
        const float t = float(i / 2) / 48000.0f;
        block[size_t(i)] = 0.22f * std::sin(2.0f * 3.14159265f * 440.0f * t)
            + 0.08f * std::sin(2.0f * 3.14159265f * 97.0f * t) + 0.02f * noise;
    }
    for (int i = 0; i < kSamples; i += 97)
        block[size_t(i)] = (i % 2 == 0) ? 0.99f : -0.98f;
    return block;
}

void runBlocks(benchmark::State &state, const TVAudioDSPConfig *config)
{
    const std::vector<float> source = sourceBlock();
    std::vector<float> block(source.size());
    TVAudioDSPState dsp(config != nullptr ? *config : TVAudioDSPConfig{});

    const long long before = g_allocations.load();
    for (auto _ : state) {
        std::memcpy(block.data(), source.data(), source.size() * sizeof(float));
        if (config != nullptr)
            dsp.processFloatBuffer(block.data(), kSamples);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    const long long allocations = g_allocations.load() - before;

    state.counters["allocs_per_block"] =
        benchmark::Counter(double(allocations) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kFrames);
    if (allocations != 0)
        state.SkipWithError("the block processor allocated memory");
}

// Control line: one heap block per iteration must show up as exactly one
// allocation, which proves the counter sees the allocations of the loop.
void BM_ControlOneAllocationPerBlock(benchmark::State &state)
{
    const std::vector<float> source = sourceBlock();
    const long long before = g_allocations.load();
    for (auto _ : state) {
        std::vector<float> block(source);
        benchmark::DoNotOptimize(block.data());
    }
    const double perBlock = double(g_allocations.load() - before) / double(state.iterations());
    state.counters["allocs_per_block"] = benchmark::Counter(perBlock);
    if (perBlock != 1.0)
        state.SkipWithError("the allocation counter does not see heap allocations");
}

void BM_CopyOnly(benchmark::State &state)
{
    runBlocks(state, nullptr);
}

void BM_Neutral(benchmark::State &state)
{
    const TVAudioDSPConfig config = TVAudioDSPConfig::make(false, false, 1.0f);
    runBlocks(state, &config);
}

void BM_BoostOnly(benchmark::State &state)
{
    const TVAudioDSPConfig config = TVAudioDSPConfig::make(false, false, 1.5f);
    runBlocks(state, &config);
}

void BM_LoudnessNormaliser(benchmark::State &state)
{
    const TVAudioDSPConfig config = TVAudioDSPConfig::make(true, false, 1.0f);
    runBlocks(state, &config);
}

void BM_NightModeWithBoost(benchmark::State &state)
{
    const TVAudioDSPConfig config = TVAudioDSPConfig::make(true, true, 2.0f);
    runBlocks(state, &config);
}

} // namespace

BENCHMARK(BM_ControlOneAllocationPerBlock);
BENCHMARK(BM_CopyOnly);
BENCHMARK(BM_Neutral);
BENCHMARK(BM_BoostOnly);
BENCHMARK(BM_LoudnessNormaliser);
BENCHMARK(BM_NightModeWithBoost);

BENCHMARK_MAIN();
