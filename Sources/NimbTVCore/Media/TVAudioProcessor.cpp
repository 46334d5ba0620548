/*
 * Levels, boosts and limits float audio in place as it leaves a GStreamer bin. makeAudioFilterBin
 * builds the element chain and puts a buffer probe on its last pad; for each buffer the probe
 * calls processFloatBuffer on a TVAudioDSPState that it co-owns with the caller. Settings pass
 * through that state under a lock, so they can change during playback. The smoothed level and gain
 * carry over from block to block.
 */
#include "TVAudioProcessor.h"

#include "TVGStreamer.h"

#include <gst/gst.h>

#include <cmath>
#include <cstdint>

// ---------------------------------------------------------------------------
TVAudioDSPConfig TVAudioDSPConfig::make(bool loudnessNormalizer, bool nightMode, float boostGain)
{
    // NaN is tested first because its comparisons are all false, so it would slip past both
    // limits.
    float boost = boostGain;
    if (std::isnan(boost))
        boost = 1.0f;
    else if (boost < kMinBoost)
        boost = kMinBoost;
    else if (boost > kMaxBoost)
        boost = kMaxBoost;
    return TVAudioDSPConfig{loudnessNormalizer, nightMode, boost};
}

bool TVAudioDSPConfig::isNeutral() const
{
    // The 0.01 has to match kNeutralTolerance: the probe uses this test to skip a copy, and
    // processFloatBuffer uses the constant to return early.
    return !loudnessNormalizer && !nightMode && std::fabs(boostGain - 1.0f) < 0.01f;
}

// ---------------------------------------------------------------------------
TVAudioDSPState::TVAudioDSPState(const TVAudioDSPConfig &config)
    : m_config(config)
{
}

void TVAudioDSPState::update(const TVAudioDSPConfig &config)
{
    std::lock_guard guard(m_lock);
    m_config = config;
}

TVAudioDSPConfig TVAudioDSPState::currentConfig() const
{
    std::lock_guard guard(m_lock);
    return m_config;
}

namespace {

// Level and limiter constants of the block algorithm.
constexpr float kQuietRMS = 0.0025f;
// A higher weight for rising levels makes the estimate follow loud passages faster than quiet
// ones. The weights apply per block, so the speed in seconds depends on the block length.
constexpr float kRiseCoefficient = 0.14f;
constexpr float kFallCoefficient = 0.025f;
constexpr float kGainSmoothing = 0.12f;
constexpr float kNeutralTolerance = 0.01f;
constexpr float kMultiplyTolerance = 0.005f;

// One levelling profile. The numerator is the RMS aimed for, ceiling and floor bound the gain, and
// limitThreshold is where the limiter sets in.
struct LevelTarget
{
    float numerator;
    float ceiling;
    float floor;
    float limitThreshold;
};
constexpr LevelTarget kDay{0.14f, 2.1f, 0.45f, 0.96f};
constexpr LevelTarget kNight{0.16f, 2.4f, 0.35f, 0.72f};
constexpr float kSilentSmoothedRMS = 0.012f;

// Needs count > 0, since it divides by it; processFloatBuffer returns earlier for empty blocks.
float blockRMS(const float *samples, qsizetype count)
{
    float sum = 0.0f;
    for (qsizetype i = 0; i < count; ++i)
        sum += samples[i] * samples[i];
    return std::sqrt(sum / static_cast<float>(count));
}

float targetGain(float smoothed, const LevelTarget &level)
{
    // Also keeps a level of zero out of the division below.
    if (smoothed <= kSilentSmoothedRMS)
        return level.ceiling;
    const float t = level.numerator / smoothed;
    if (t >= level.ceiling)
        return level.ceiling;
    return t > level.floor ? t : level.floor;
}

} // namespace

void TVAudioDSPState::processFloatBuffer(float *samples, qsizetype count)
{
    if (count <= 0 || samples == nullptr)
        return;

    // Copied under a short lock, so the whole block uses one set of settings and update() does not
    // wait for the sample loops.
    TVAudioDSPConfig config;
    {
        std::lock_guard guard(m_lock);
        config = m_config;
    }

    float gain = config.boostGain;
    const bool levelling = config.loudnessNormalizer || config.nightMode;
    if (!levelling) {
        // Returns before the limiter too, so neutral settings leave the samples untouched.
        if (std::fabs(gain - 1.0f) < kNeutralTolerance)
            return;
    } else {
        const float rms = blockRMS(samples, count);
        // Near-silent blocks get the boost alone and leave the stored level and gain as they were,
        // so a pause does not drag the estimate down.
        if (rms > kQuietRMS) {
            float smoothed = m_smoothedRMS.load(std::memory_order_relaxed);
            const float c = smoothed < rms ? kRiseCoefficient : kFallCoefficient;
            // Example by day: level 0.10 and block RMS 0.20 give 0.20 * 0.14 + 0.10 * 0.86 =
            // 0.114, so the target is about 1.23. From a gain of 1.0 the step below reaches only
            // about 1.03, which avoids jumps.
            smoothed = rms * c + smoothed * (1.0f - c);
            const float target = targetGain(smoothed, config.nightMode ? kNight : kDay);
            const float current = target * kGainSmoothing
                + m_currentGain.load(std::memory_order_relaxed) * (1.0f - kGainSmoothing);
            m_smoothedRMS.store(smoothed, std::memory_order_relaxed);
            m_currentGain.store(current, std::memory_order_relaxed);
            gain = config.boostGain * current;
        }
    }

    if (std::fabs(gain - 1.0f) > kMultiplyTolerance) {
        for (qsizetype i = 0; i < count; ++i)
            samples[i] *= gain;
    }

    // The limiter leaves samples at or below the threshold alone and bends the
    // rest with tanh; it is deliberately not continuous at the threshold.
    const float threshold = config.nightMode ? kNight.limitThreshold : kDay.limitThreshold;
    // Runs after the gain because boosting can push samples over the threshold. By day 1.92
    // becomes 0.96 * tanh(2), about 0.93, so bent samples stay below the threshold.
    for (qsizetype i = 0; i < count; ++i) {
        const float x = samples[i];
        if (std::fabs(x) > threshold)
            samples[i] = threshold * std::tanh(x / threshold);
    }
}

// ---------------------------------------------------------------------------
namespace TVAudioMixBuilder {
namespace {

using StateHandle = std::shared_ptr<TVAudioDSPState>;

// Called by GStreamer when the probe goes away; drops the probe's share of the state.
void releaseState(gpointer data)
{
    delete static_cast<StateHandle *>(data);
}

GstPadProbeReturn processProbedBuffer(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    TVAudioDSPState *state = static_cast<StateHandle *>(data)->get();
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (buffer == nullptr)
        return GST_PAD_PROBE_OK;

    if (!gst_buffer_is_writable(buffer)) {
        // Copying is the only way to change a shared buffer; skip it when there
        // is nothing to change.
        if (state->currentConfig().isNeutral())
            return GST_PAD_PROBE_OK;
        // Gives up the old reference and may return a different buffer, so the probe info must be
        // pointed at the new one for it to travel on.
        buffer = gst_buffer_make_writable(buffer);
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
    }

    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE))
        return GST_PAD_PROBE_OK;
    // Reading floats from a misaligned address is undefined, so such a buffer passes unchanged.
    // Leftover bytes are ignored: 4098 bytes give 1024 samples.
    const bool aligned = reinterpret_cast<std::uintptr_t>(map.data) % alignof(float) == 0;
    if (aligned && map.size >= sizeof(float))
        state->processFloatBuffer(reinterpret_cast<float *>(map.data), qsizetype(map.size / sizeof(float)));
    gst_buffer_unmap(buffer, &map);
    return GST_PAD_PROBE_OK;
}

} // namespace

GstElement *makeAudioFilterBin(std::shared_ptr<TVAudioDSPState> state, const char *name)
{
    if (!state || !TVGStreamer::ensureInitialized())
        return nullptr;

    GstElement *tempo = gst_element_factory_make("scaletempo", nullptr);
    GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement *filter = TVGStreamer::makeCapsFilter("audio/x-raw,format=F32LE");
    GstElement *tap = gst_element_factory_make("identity", kTapElementName);
    if (!TVGStreamer::allMade({tempo, convert, filter, tap}))
        return nullptr;

    GstElement *bin = gst_bin_new(name);
    // The bin takes over the elements here, so releasing the bin on a failed link releases them
    // too.
    gst_bin_add_many(GST_BIN(bin), tempo, convert, filter, tap, nullptr);
    if (!gst_element_link_many(tempo, convert, filter, tap, nullptr)) {
        // A new bin has a floating reference; it is sunk first so that the unref drops a real one.
        gst_object_unref(gst_object_ref_sink(bin));
        return nullptr;
    }

    GstPad *sinkPad = gst_element_get_static_pad(tempo, "sink");
    GstPad *srcPad = gst_element_get_static_pad(tap, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", sinkPad));
    gst_element_add_pad(bin, gst_ghost_pad_new("src", srcPad));
    // Placed behind the caps filter, where the samples are F32LE as processFloatBuffer expects.
    // The probe owns the new handle and frees it through releaseState.
    gst_pad_add_probe(srcPad, GST_PAD_PROBE_TYPE_BUFFER, processProbedBuffer,
                      new StateHandle(std::move(state)), releaseState);
    // gst_element_get_static_pad returned own references; the ghost pads keep theirs, so these are
    // dropped.
    gst_object_unref(sinkPad);
    gst_object_unref(srcPad);
    return bin;
}

} // namespace TVAudioMixBuilder
