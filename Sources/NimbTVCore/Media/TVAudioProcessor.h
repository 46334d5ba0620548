#pragma once

// The audio processing tap of a slot player: a loudness normaliser, a night mode
// and a volume boost carried out by one small block processor that sits in the
// GStreamer audio path.
//
//   TVAudioDSPConfig    the three sound settings (value record).
//   TVAudioDSPState     the configuration in force plus the running smoothing
//                       state; processFloatBuffer() processes one block in place.
//   TVAudioMixBuilder   builds the GStreamer audio-filter bin
//                       "scaletempo ! audioconvert ! audio/x-raw,format=F32LE ! identity"
//                       whose identity src pad carries a buffer probe that runs
//                       processFloatBuffer() on every buffer, in place.
//
// Integration (slot player): create one state per slot with
// std::make_shared<TVAudioDSPState>(TVAudioDSPConfig::make(true, false, 1.0f)),
// build the bin with TVAudioMixBuilder::makeAudioFilterBin(state) and set it as
// playbin3's "audio-filter" property (playbin takes the floating reference).
// Push new settings with state->update(config); the next buffer uses them, no
// rebuild needed. While the configuration is neutral the probe leaves the audio
// untouched, so the bin may stay in place for the slot's whole life.
//
// Threading: processFloatBuffer() runs on a GStreamer streaming thread (one
// caller at a time per state); update() and currentConfig() may be called from
// any thread. The configuration is the only data shared between them, guarded
// by a mutex held only to copy or replace it. The smoothing values are written
// only by processFloatBuffer(); their getters read a relaxed atomic snapshot.
//
// Allocation: processFloatBuffer() allocates nothing and takes the lock once.

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>

typedef struct _GstElement GstElement;

// ---------------------------------------------------------------------------
struct TVAudioDSPConfig
{
    bool loudnessNormalizer = false; // follow the programme level towards the day target
    bool nightMode = false;          // night target, harder soft limit; wins over the normaliser
    float boostGain = 1.0f;          // linear factor on every sample (1 = unchanged)

    static constexpr float kMinBoost = 0.5f;
    static constexpr float kMaxBoost = 3.0f;

    // The three values with boostGain clamped into 0.5...3.0 (a NaN boost becomes
    // 1.0). Assigning boostGain afterwards stores the value unchanged.
    static TVAudioDSPConfig make(bool loudnessNormalizer, bool nightMode, float boostGain);

    // Neither flag set and |boostGain - 1| < 0.01: the processor leaves audio untouched.
    bool isNeutral() const;

    friend bool operator==(const TVAudioDSPConfig &, const TVAudioDSPConfig &) = default;
};

// ---------------------------------------------------------------------------
class TVAudioDSPState
{
public:
    static constexpr float kInitialSmoothedRMS = 0.12f;
    static constexpr float kInitialGain = 1.0f;

    // Stores the configuration unchanged (no clamping).
    explicit TVAudioDSPState(const TVAudioDSPConfig &config = {});

    TVAudioDSPState(const TVAudioDSPState &) = delete;
    TVAudioDSPState &operator=(const TVAudioDSPState &) = delete;

    // Replaces the configuration; neither clamps nor resets the smoothing state.
    void update(const TVAudioDSPConfig &config);
    TVAudioDSPConfig currentConfig() const;

    // Processes `count` 32-bit float samples in place (interleaved channels are
    // treated as one block). count <= 0 or a null pointer does nothing.
    //   neutral config:  untouched, state unchanged
    //   flags off:       gain = boost, then soft limit at 0.96
    //   a flag set:      block RMS (before any gain); above 0.0025 it moves the
    //                    smoothed level (rise 0.14 / fall 0.025) and the gain
    //                    (towards the day or night target, factor 0.12);
    //                    gain = boost * smoothed gain; quiet blocks get the boost alone
    //   then:            multiply when |gain - 1| > 0.005; soft limit every sample
    //                    above T (0.96 day, 0.72 night) to T * tanh(x / T)
    void processFloatBuffer(float *samples, qsizetype count);

    // Smoothed programme level and loudness gain (never reset; they carry over
    // configuration changes and items).
    float smoothedRMS() const { return m_smoothedRMS.load(std::memory_order_relaxed); }
    float currentGain() const { return m_currentGain.load(std::memory_order_relaxed); }

private:
    mutable std::mutex m_lock;
    TVAudioDSPConfig m_config;
    std::atomic<float> m_smoothedRMS{kInitialSmoothedRMS};
    std::atomic<float> m_currentGain{kInitialGain};
};

// ---------------------------------------------------------------------------
namespace TVAudioMixBuilder {

// Element names inside the bin (for tests and debugging dumps).
inline constexpr const char *kTapElementName = "nimb-dsp-tap";

// Builds the audio-filter bin for `state` with a "sink" and a "src" ghost pad.
// The bin's probe holds its own reference to the state until the probe is
// removed (when the bin is disposed), so the caller may drop its pointer at any
// time. Returns a floating reference, or nullptr when
// GStreamer is unavailable, an element is missing or `state` is null: the caller
// then plays without processing.
GstElement *makeAudioFilterBin(std::shared_ptr<TVAudioDSPState> state, const char *name = nullptr);

} // namespace TVAudioMixBuilder
