/*
 * Feeds hand-made float blocks to the audio DSP and compares samples, smoothed level and gain with
 * values worked out by hand. The expected path of a block is: neutral settings leave it as it is;
 * otherwise, with a flag on, a block that is loud enough moves the smoothed RMS, and that level
 * moves the gain. The samples are then multiplied by boost and gain and bent down by the limiter
 * above its threshold. A state carries level and gain from one block to the next, so tests that
 * process audio start with a fresh one. The blocks are changed in place.
 */
#include "NimbTestMain.h"
#include "TVAudioProcessor.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Goes through make(), so the boost is clamped to 0.5 to 3.0 here. A test that needs a value
// outside that range has to assign the field itself.
TVAudioDSPConfig config(bool normaliser, bool night, float boost)
{
    return TVAudioDSPConfig::make(normaliser, night, boost);
}

// The RMS of a constant block equals its level, whatever the count, so expected values can be
// worked out without summing samples.
std::vector<float> constantBlock(float level, int count = 256)
{
    return std::vector<float>(size_t(count), level);
}

// A block quiet enough (RMS <= 0.0025) to leave the smoothing alone, carrying one
// probe sample at index 0.
std::vector<float> quietBlockWithProbe(float probe)
{
    // The length keeps even the largest probe below the quiet limit: 4.0 / sqrt(3000000) is about
    // 0.0023. With fewer than 2560000 samples that probe would reach 0.0025 and start moving the
    // level and gain.
    std::vector<float> block(3000000, 0.0f);
    block[0] = probe;
    return block;
}

} // namespace

class TestAudioDSP : public QObject
{
    Q_OBJECT

private slots:
    void configClampsBoostOnlyOnCreation_data()
    {
        QTest::addColumn<float>("given");
        QTest::addColumn<float>("stored");
        QTest::newRow("above range") << 5.0f << 3.0f;
        QTest::newRow("below range") << 0.2f << 0.5f;
        QTest::newRow("inside") << 1.7f << 1.7f;
        QTest::newRow("upper edge") << 3.0f << 3.0f;
        // NaN compares false with both limits, so an ordinary clamp could let it through; it has
        // to come out as 1.0, which changes nothing.
        QTest::newRow("NaN is neutral") << std::nanf("") << 1.0f;
    }

    void configClampsBoostOnlyOnCreation()
    {
        QFETCH(float, given);
        TVAudioDSPConfig made = config(true, false, given);
        QTEST(made.boostGain, "stored");
        made.boostGain = 9.0f; // later assignment is not clamped
        QCOMPARE(made.boostGain, 9.0f);
    }

    void neutrality_data()
    {
        QTest::addColumn<bool>("normaliser");
        QTest::addColumn<bool>("night");
        QTest::addColumn<float>("boost");
        QTest::addColumn<bool>("neutral");
        QTest::newRow("defaults") << false << false << 1.0f << true;
        // The boost rows bracket the tolerance around 1.0 without fixing it exactly: 0.005 away
        // still counts as neutral, 0.02 away does not.
        QTest::newRow("boost 1.005") << false << false << 1.005f << true;
        QTest::newRow("boost 0.995") << false << false << 0.995f << true;
        QTest::newRow("boost 1.02") << false << false << 1.02f << false;
        QTest::newRow("boost 0.98") << false << false << 0.98f << false;
        QTest::newRow("normaliser") << true << false << 1.0f << false;
        QTest::newRow("night") << false << true << 1.0f << false;
    }

    void neutrality()
    {
        QFETCH(bool, normaliser);
        QFETCH(bool, night);
        QFETCH(float, boost);
        QTEST(config(normaliser, night, boost).isNeutral(), "neutral");
    }

    void neutralConfigLeavesSamplesBitForBit()
    {
        // A boost of 1.005 is within the neutral tolerance, so not even that small factor may be
        // applied. The samples beyond 0.96 show that the limiter is skipped as well.
        TVAudioDSPState state(config(false, false, 1.005f));
        std::vector<float> block{0.5f, -0.99f, 1.0f, 2.5f, -3.0f, 0.0f, 0.97f, 1e-30f};
        const std::vector<float> before = block;
        state.processFloatBuffer(block.data(), qsizetype(block.size()));
        QVERIFY(std::memcmp(block.data(), before.data(), block.size() * sizeof(float)) == 0);
        QCOMPARE(state.smoothedRMS(), TVAudioDSPState::kInitialSmoothedRMS);
        QCOMPARE(state.currentGain(), TVAudioDSPState::kInitialGain);
    }

    void boostAloneMultipliesThenLimits()
    {
        TVAudioDSPState state(config(false, false, 1.5f));
        // Boosted by 1.5 these become 0.3, -0.6, 0.96, 1.05 and -1.5. Only the last two pass the
        // day threshold of 0.96, giving about 0.766 and -0.879; the sign survives because tanh is
        // odd.
        std::vector<float> block{0.2f, -0.4f, 0.64f, 0.7f, -1.0f};
        state.processFloatBuffer(block.data(), qsizetype(block.size()));
        QCOMPARE(block[0], 0.3f);
        QCOMPARE(block[1], -0.6f);
        QCOMPARE(block[2], 0.96f);                        // exactly at the threshold: unchanged
        QCOMPARE(block[3], 0.96f * std::tanh(1.05f / 0.96f));
        QCOMPARE(block[4], -0.96f * std::tanh(1.5f / 0.96f));
        // With both flags off the level is not tracked, so a loud block must leave the smoothing
        // state at its initial values.
        QCOMPARE(state.smoothedRMS(), TVAudioDSPState::kInitialSmoothedRMS);
        QCOMPARE(state.currentGain(), TVAudioDSPState::kInitialGain);
    }

    // The limiter is not continuous at its threshold; quiet blocks isolate it.
    void softLimitCurve_data()
    {
        QTest::addColumn<bool>("night");
        QTest::addColumn<float>("input");
        QTest::addColumn<float>("output");
        QTest::newRow("day at threshold") << false << 0.96f << 0.96f;
        // Above the threshold t the output is t * tanh(x / t), which begins at t * tanh(1), about
        // 0.76 t. The output therefore drops from 0.96 to 0.7312 here, then climbs back towards
        // 0.96 without passing it.
        QTest::newRow("day just above") << false << 0.9601f << 0.7312f;
        QTest::newRow("day full scale") << false << 1.0f << 0.7474f;
        QTest::newRow("day negative full scale") << false << -1.0f << -0.7474f;
        QTest::newRow("day far above") << false << 4.0f << 0.9595f;
        QTest::newRow("night at threshold") << true << 0.72f << 0.72f;
        QTest::newRow("night just above") << true << 0.7201f << 0.5484f;
        QTest::newRow("night full scale") << true << 1.0f << 0.6357f;
        QTest::newRow("night below threshold") << true << 0.5f << 0.5f;
    }

    void softLimitCurve()
    {
        QFETCH(bool, night);
        QFETCH(float, input);
        QFETCH(float, output);
        // Exactly one flag is set in each row. With both off, a boost of 1.0 would be neutral and
        // the limiter would never run.
        TVAudioDSPState state(config(!night, night, 1.0f));
        std::vector<float> block = quietBlockWithProbe(input);
        state.processFloatBuffer(block.data(), qsizetype(block.size()));
        // The expected outputs in the table are rounded to four decimals, so the tolerance has to
        // cover that rounding.
        QVERIFY2(std::fabs(block[0] - output) < 5e-4f, qPrintable(QString::number(block[0], 'f', 6)));
        QCOMPARE(state.smoothedRMS(), TVAudioDSPState::kInitialSmoothedRMS); // quiet block
    }

    void quietBlockGetsBoostOnly()
    {
        TVAudioDSPState state(config(true, false, 2.0f));
        // An RMS of 0.001 is under the 0.0025 limit, so level and gain stay put while the boost
        // still doubles each sample.
        std::vector<float> block(512, 0.001f);
        state.processFloatBuffer(block.data(), qsizetype(block.size()));
        QCOMPARE(block[7], 0.002f);
        QCOMPARE(state.smoothedRMS(), TVAudioDSPState::kInitialSmoothedRMS);
        QCOMPARE(state.currentGain(), TVAudioDSPState::kInitialGain);
    }

    void firstLoudBlockFromInitialState()
    {
        TVAudioDSPState state(config(true, false, 1.0f));
        std::vector<float> block = constantBlock(0.2f);
        state.processFloatBuffer(block.data(), qsizetype(block.size()));
        // A rising level uses the coefficient 0.14 and starts from 0.12: 0.2 * 0.14 + 0.12 * 0.86
        // = 0.1312.
        QVERIFY(std::fabs(state.smoothedRMS() - 0.1312f) < 1e-5f);
        const float target = 0.14f / 0.1312f; // about 1.067
        // The gain moves 12 percent of the way from its initial 1.0 to the target: 1.067 * 0.12 +
        // 0.88 is about 1.008.
        QVERIFY(std::fabs(state.currentGain() - (target * 0.12f + 0.88f)) < 1e-5f);
        QVERIFY(std::fabs(state.currentGain() - 1.008f) < 1e-3f);
        // The block that moved the gain is itself scaled by the new gain, from its first sample
        // on. The result, about 0.2016, is far below the limiter.
        QVERIFY(std::fabs(block[0] - 0.2f * state.currentGain()) < 1e-6f);
    }

    void boostMultipliesTheLoudnessGain()
    {
        TVAudioDSPState state(config(true, false, 2.0f));
        std::vector<float> block = constantBlock(0.2f);
        state.processFloatBuffer(block.data(), qsizetype(block.size()));
        QVERIFY(std::fabs(block[0] - 0.2f * 2.0f * state.currentGain()) < 1e-6f);
    }

    // Constant programme levels settle on the day or night target.
    void steadyStateTargets_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<bool>("normaliser");
        QTest::addColumn<bool>("night");
        QTest::addColumn<float>("target");
        // The target is 0.14 / level by day, kept within 0.45 to 2.1, and 0.16 / level by night,
        // kept within 0.35 to 2.4. At 0.05 by day 0.14 / 0.05 = 2.8 is cut to 2.1; at 0.5 by night
        // 0.32 is raised to 0.35.
        QTest::newRow("0.05 day") << 0.05f << true << false << 2.1f;
        QTest::newRow("0.05 night") << 0.05f << false << true << 2.4f;
        QTest::newRow("0.07 day") << 0.07f << true << false << 2.0f;
        QTest::newRow("0.07 night") << 0.07f << false << true << 0.16f / 0.07f;
        QTest::newRow("0.1 day") << 0.1f << true << false << 1.4f;
        QTest::newRow("0.1 night") << 0.1f << false << true << 1.6f;
        QTest::newRow("0.3 day") << 0.3f << true << false << 0.14f / 0.3f;
        QTest::newRow("0.3 night") << 0.3f << false << true << 0.16f / 0.3f;
        QTest::newRow("0.5 day floor") << 0.5f << true << false << 0.45f;
        QTest::newRow("0.5 night floor") << 0.5f << false << true << 0.35f;
        QTest::newRow("both flags use night") << 0.1f << true << true << 1.6f;
        QTest::newRow("0.01 night ceiling") << 0.01f << false << true << 2.4f;
    }

    void steadyStateTargets()
    {
        QFETCH(float, level);
        QFETCH(bool, normaliser);
        QFETCH(bool, night);
        TVAudioDSPState state(config(normaliser, night, 1.0f));
        for (int i = 0; i < 3000; ++i) {
            // Processing overwrites the block, so each pass needs a new one; reusing it would feed
            // the already scaled level back in. Smoothing advances once per call whatever the
            // block length, so 64 samples are enough.
            std::vector<float> block = constantBlock(level, 64);
            state.processFloatBuffer(block.data(), qsizetype(block.size()));
        }
        QVERIFY(std::fabs(state.smoothedRMS() - level) < 1e-4f);
        QFETCH(float, target);
        QVERIFY2(std::fabs(state.currentGain() - target) < 2e-3f, qPrintable(QString::number(state.currentGain())));
    }

    void fallingLevelSmoothsSlowly()
    {
        TVAudioDSPState state(config(true, false, 1.0f));
        std::vector<float> block = constantBlock(0.05f);
        state.processFloatBuffer(block.data(), qsizetype(block.size()));
        // 0.12 > 0.05: falling, coefficient 0.025.
        QVERIFY(std::fabs(state.smoothedRMS() - (0.05f * 0.025f + 0.12f * 0.975f)) < 1e-6f);
    }

    void configChangeKeepsSmoothingState()
    {
        TVAudioDSPState state(config(true, false, 1.0f));
        // After 20 blocks the level is about 0.196, still short of 0.2. State that has moved but
        // not settled makes a reset in update() visible: the next level would then be 0.1312
        // again.
        for (int i = 0; i < 20; ++i) {
            std::vector<float> block = constantBlock(0.2f, 128);
            state.processFloatBuffer(block.data(), qsizetype(block.size()));
        }
        const float smoothed = state.smoothedRMS();
        const float gain = state.currentGain();

        state.update(config(false, true, 1.5f));
        QCOMPARE(state.currentConfig(), config(false, true, 1.5f));
        std::vector<float> block = constantBlock(0.2f, 128);
        state.processFloatBuffer(block.data(), qsizetype(block.size()));

        // Repeats one smoothing step by hand from the saved values, now with the night target and
        // limits. The expected sample stays well below 0.72, so the limiting branch is not taken
        // with these numbers.
        const float c = smoothed < 0.2f ? 0.14f : 0.025f;
        const float expectedSmoothed = 0.2f * c + smoothed * (1.0f - c);
        const float t = 0.16f / expectedSmoothed;
        const float expectedGain = std::max(std::min(t, 2.4f), 0.35f) * 0.12f + gain * 0.88f;
        QVERIFY(std::fabs(state.smoothedRMS() - expectedSmoothed) < 1e-6f);
        QVERIFY(std::fabs(state.currentGain() - expectedGain) < 1e-6f);
        const float expectedSample = 0.2f * 1.5f * expectedGain;
        const float limited = expectedSample > 0.72f ? 0.72f * std::tanh(expectedSample / 0.72f) : expectedSample;
        QVERIFY(std::fabs(block[3] - limited) < 1e-5f);
    }

    void updateStoresUnclamped()
    {
        TVAudioDSPState state;
        TVAudioDSPConfig raw;
        // Set directly on the field, the value avoids the clamp in make(), and update() must then
        // store it as given.
        raw.boostGain = 7.0f;
        state.update(raw);
        QCOMPARE(state.currentConfig().boostGain, 7.0f);
    }

    void emptyOrNullBlocksDoNothing()
    {
        // Both flags and a boost of 2.0 are on, so any processing would show in the sample or the
        // level. The count is signed, which is why a negative one is tried too.
        TVAudioDSPState state(config(true, true, 2.0f));
        float sample = 0.5f;
        state.processFloatBuffer(&sample, 0);
        state.processFloatBuffer(&sample, -4);
        state.processFloatBuffer(nullptr, 16);
        QCOMPARE(sample, 0.5f);
        QCOMPARE(state.smoothedRMS(), TVAudioDSPState::kInitialSmoothedRMS);
    }
};

NIMB_TEST_GUILESS_MAIN(TestAudioDSP)
#include "tst_audio_dsp.moc"
