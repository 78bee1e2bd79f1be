#include "dsp/SignalTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace signal_testing;
using namespace vexatone;

namespace
{
/** Steady-state gain in dB of a sine through the processor's left channel. */
double sineGainDb (ProcessorRig& rig, double frequencyHz, float amplitude = 0.25f)
{
    const auto sr = rig.sampleRate;
    rig.source = [=] (std::int64_t t, int)
    { return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequencyHz * (double) t / sr); };
    const auto start = rig.now();
    rig.run ((std::int64_t) sr);

    const auto settled = (size_t) (start + (std::int64_t) (0.5 * sr));
    return toDb (rms (rig.outputSignal (0), settled, (size_t) rig.now()) / (amplitude / std::sqrt (2.0)));
}

/** Designs agree to float rounding: 1e-5 of each coefficient, and for a1 a few units in the last
    place of 1 besides, as its terms near 1 cancel to zero at a quarter of the rate. */
bool withinDesignRounding (float actual, float expected, bool isA1)
{
    const auto cancellation = isA1 ? 5.0e-7 : 0.0;
    return std::abs ((double) actual - (double) expected) <= 1.0e-5 * std::abs ((double) expected) + cancellation;
}

ProcessorRig::Source stereoSine (double frequencyHz, double sampleRate, float midAmplitude, float sideAmplitude)
{
    return [=] (std::int64_t t, int channel)
    {
        const auto s = (float) std::sin (juce::MathConstants<double>::twoPi * frequencyHz * (double) t / sampleRate);
        return channel == 0 ? (midAmplitude + sideAmplitude) * s : (midAmplitude - sideAmplitude) * s;
    };
}
} // namespace

//==============================================================================
TEST (MetaFilter, TypeThresholdsAreOneThirdAndTwoThirdsAsTheKnobShowsThem)
{
    // Set through the host parameter, which snaps to its 0.01 grid: 0.33 and 0.66 on the knob
    // must still select the higher type.
    struct Case
    {
        float typeValue;
        MetaFilter::Type type;
    };

    const Case cases[] {
        { 0.0f, MetaFilter::Type::lowPass },
        { 0.32f, MetaFilter::Type::lowPass },
        { 0.33f, MetaFilter::Type::highPass },
        { 0.65f, MetaFilter::Type::highPass },
        { 0.66f, MetaFilter::Type::bandPass },
        { 1.0f, MetaFilter::Type::bandPass },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.typeValue);
        EXPECT_EQ (MetaFilter::typeFromSlot (c.typeValue), c.type);

        // Cutoff 1 kHz: a low-pass keeps 100 Hz and drops 10 kHz, a high-pass the reverse, a
        // band-pass drops both.
        ProcessorRig rig;
        rig.set (Slot::filterType, c.typeValue);
        rig.set (Slot::filterOn, 1.0f);
        const auto low = sineGainDb (rig, 100.0);
        const auto high = sineGainDb (rig, 10000.0);

        switch (c.type)
        {
            case MetaFilter::Type::lowPass:
                EXPECT_GT (low, -0.5);
                EXPECT_LT (high, -30.0);
                break;
            case MetaFilter::Type::highPass:
                EXPECT_LT (low, -30.0);
                EXPECT_GT (high, -0.5);
                break;
            case MetaFilter::Type::bandPass:
                EXPECT_LT (low, -12.0);
                EXPECT_LT (high, -12.0);
                break;
        }
    }

    EXPECT_EQ (MetaFilter::typeFromSlot (0.329f), MetaFilter::Type::lowPass);
    EXPECT_EQ (MetaFilter::typeFromSlot (0.659f), MetaFilter::Type::highPass);
}

TEST (MetaFilter, UnmodulatedCoefficientsAreTheClampedJuceDesigns)
{
    struct Case
    {
        MetaFilter::Type type;
        float cutoff, q;
        double expectedCutoff, expectedQ;
    };

    const Case cases[] {
        { MetaFilter::Type::lowPass, 1000.0f, 0.707f, 1000.0, 0.707 },
        { MetaFilter::Type::lowPass, 5.0f, 0.707f, 20.0, 0.707 },
        { MetaFilter::Type::lowPass, 30000.0f, 2.0f, 20000.0, 2.0 },
        { MetaFilter::Type::highPass, 500.0f, 50.0f, 500.0, 20.0 },
        { MetaFilter::Type::bandPass, 2000.0f, 0.01f, 2000.0, 0.1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "cutoff " << c.cutoff << ", Q " << c.q);

        // No LFO depth and no envelope amount leave the cutoff as set, whatever their inputs.
        EXPECT_EQ (MetaFilter::modulatedCutoff (c.cutoff, -0.7f, 0.0f, 0.9f, 0.0f), c.cutoff);

        MetaFilter filter;
        filter.prepare (44100.0);
        filter.setCoefficients (c.type, c.cutoff, c.q);

        using C = juce::dsp::IIR::Coefficients<float>;
        const auto reference = c.type == MetaFilter::Type::lowPass    ? C::makeLowPass (44100.0, (float) c.expectedCutoff, (float) c.expectedQ)
                               : c.type == MetaFilter::Type::highPass ? C::makeHighPass (44100.0, (float) c.expectedCutoff, (float) c.expectedQ)
                                                                      : C::makeBandPass (44100.0, (float) c.expectedCutoff, (float) c.expectedQ);

        const auto& actual = filter.getCoefficients();
        ASSERT_EQ ((int) actual.size(), reference->coefficients.size());

        for (int i = 0; i < (int) actual.size(); ++i)
            EXPECT_TRUE (withinDesignRounding (actual[(size_t) i], reference->coefficients[i], i == 3)) << "coefficient " << i << ": " << actual[(size_t) i] << " against " << reference->coefficients[i];
    }
}

TEST (MetaFilter, DesignsMatchTheLibraryMakersToFloatRounding)
{
    // The designs' own sine and cosine against the library's tangent, over the whole usable range: low
    // cutoffs (tiny tangents), the quarter of the rate (where a1 cancels to zero) and just
    // under Nyquist (huge tangents), at low and high Q and the common rates.
    using Maker = juce::dsp::IIR::ArrayCoefficients<float>;
    using Type = MetaFilter::Type;

    struct Case
    {
        Type type;
        std::array<float, 6> (*reference) (double, float, float);
    };

    const Case cases[] { { Type::lowPass, &Maker::makeLowPass }, { Type::highPass, &Maker::makeHighPass }, { Type::bandPass, &Maker::makeBandPass } };

    for (const auto& c : cases)
        for (const auto rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
            for (const auto fraction : { 0.0001f, 0.001f, 0.01f, 0.0625f, 0.1f, 0.2f, 0.24f, 0.25f, 0.26f, 0.3f, 0.4f, 0.45f, 0.49f })
                for (const auto q : { 0.1f, 0.707f, 1.0f, 3.0f, 20.0f })
                {
                    const auto frequency = fraction * (float) rate;
                    SCOPED_TRACE (testing::Message() << "type " << (int) c.type << ", rate " << rate << ", frequency " << frequency << ", Q " << q);

                    const auto actual = MetaFilter::design (c.type, rate, frequency, q);
                    const auto raw = c.reference (rate, frequency, q);
                    ASSERT_EQ (raw[3], 1.0f);
                    const Biquad::Coefficients expected { raw[0], raw[1], raw[2], raw[4], raw[5] };

                    for (size_t i = 0; i < actual.size(); ++i)
                        ASSERT_TRUE (withinDesignRounding (actual[i], expected[i], i == 3)) << "coefficient " << i << ": " << actual[i] << " against " << expected[i];
                }
}

TEST (MetaFilter, LowPassIsAtQTimesUnityAtItsCutoff)
{
    // A second-order low-pass has gain Q at its cutoff: the default Q (0.707, 0.71 on the
    // parameter's grid) is the -3 dB point.
    for (const auto cutoff : { 1000.0f, 250.0f, 5000.0f })
    {
        ProcessorRig rig;
        rig.set (Slot::filterOn, 1.0f);
        rig.set (Slot::cutoff, cutoff);
        const auto gain = sineGainDb (rig, cutoff);
        const auto q = rig.processor->getSlotValue (Slot::resonance);

        EXPECT_NEAR (gain, toDb (q), 0.05) << cutoff << " Hz";
        EXPECT_NEAR (gain, -3.0, 0.1) << cutoff << " Hz";
    }
}

TEST (MetaFilter, PausedFilterResumesFromItsStateWithoutReset)
{
    // A 100 Hz low-pass rings for many blocks after an impulse; switching it off for a block and
    // on again must continue the same ringing, not start from rest.
    auto impulse = [] (std::int64_t t, int)
    { return t == 0 ? 1.0f : 0.0f; };

    ProcessorRig continuous (44100.0, 256);
    continuous.source = impulse;
    continuous.set (Slot::filterOn, 1.0f);
    continuous.set (Slot::cutoff, 100.0f);
    continuous.run (3 * 256);

    ProcessorRig paused (44100.0, 256);
    paused.source = impulse;
    paused.set (Slot::filterOn, 1.0f);
    paused.set (Slot::cutoff, 100.0f);
    paused.run (256);
    paused.set (Slot::filterOn, 0.0f);
    paused.run (256);
    paused.set (Slot::filterOn, 1.0f);
    paused.run (256);

    for (std::int64_t t = 256; t < 512; ++t)
        ASSERT_EQ (paused.out (t), 0.0f) << "filter off passes the silent input";

    ASSERT_GT (std::abs (continuous.out (300)), 1.0e-4f);

    for (std::int64_t t = 0; t < 256; ++t)
    {
        ASSERT_EQ (paused.out (t), continuous.out (t));
        ASSERT_EQ (paused.out (512 + t), continuous.out (256 + t)) << "at " << t << " after resuming";
    }
}

TEST (MetaFilter, FiltersStayStableWhenTheCutoffIsAboveNyquist)
{
    // 20 kHz is a legal cutoff and band frequency, but above half of a 32 kHz or 22.05 kHz rate.
    for (const auto sampleRate : { 32000.0, 22050.0, 8000.0 })
    {
        ProcessorRig rig (sampleRate);
        rig.source = [] (std::int64_t t, int channel)
        { return 0.5f * std::sin (0.37f * (float) t + (float) channel); };
        rig.set (Slot::filterOn, 1.0f);
        rig.set (Slot::cutoff, 20000.0f);
        rig.set (Slot::resonance, 10.0f);
        rig.set (Slot::filterEnvelope, 1.0f);
        rig.set (Slot::bandFreq1 + 3, 20000.0f);
        rig.set (Slot::bandWidth1 + 3, 1.0f);
        rig.run ((std::int64_t) sampleRate);

        for (const auto type : { 0.0f, 0.5f, 1.0f })
        {
            rig.set (Slot::filterType, type);
            rig.run ((std::int64_t) sampleRate);
        }

        for (int ch = 0; ch < 2; ++ch)
            for (std::int64_t t = 0; t < rig.now(); ++t)
                ASSERT_LT (std::abs (rig.out (t, ch)), 100.0f) << sampleRate << " Hz, channel " << ch << ", at " << t;
    }
}

//==============================================================================
TEST (EnvelopeFollower, AttacksInFiveAndReleasesInEightyMilliseconds)
{
    // At 48 kHz 5 ms is 240 samples and 80 ms 3840: one time constant each, 1 - 1/e and 1/e.
    EnvelopeFollower follower;
    follower.prepare (48000.0);
    follower.setEnabled (true);

    for (int i = 0; i < 240; ++i)
        follower.process (1.0f, -0.2f);
    EXPECT_NEAR (follower.getLevel(), 1.0 - std::exp (-1.0), 1.0e-4);

    for (int i = 0; i < 9600; ++i)
        follower.process (0.0f, -1.0f); // the louder channel counts, whatever its sign
    EXPECT_NEAR (follower.getLevel(), 1.0, 1.0e-4);

    for (int i = 0; i < 3840; ++i)
        follower.process (0.0f, 0.0f);
    EXPECT_NEAR (follower.getLevel(), std::exp (-1.0), 1.0e-4);

    for (int i = 0; i < 3840; ++i)
        follower.process (0.0f, 0.0f);
    EXPECT_NEAR (follower.getLevel(), std::exp (-2.0), 1.0e-4);

    // Disabled, it holds its level.
    follower.setEnabled (false);
    follower.process (1.0f, 1.0f);
    EXPECT_NEAR (follower.getLevel(), std::exp (-2.0), 1.0e-4);
}

TEST (MetaFilter, EnvelopeRaisesTheCutoffUpToSixteenTimesAndReleases)
{
    // A full-scale constant on the right channel drives the envelope to 1 while a quiet 8 kHz
    // probe on the left measures the left low-pass, set to 500 Hz: at 16 x 500 Hz the probe sits
    // at the cutoff, where the gain is Q. Once the right channel falls silent the envelope
    // releases over 80 ms and the cutoff falls with it.
    const auto sr = 48000.0;
    const int block = 240;
    ProcessorRig rig (sr, block);
    rig.set (Slot::filterOn, 1.0f);
    rig.set (Slot::cutoff, 500.0f);
    rig.set (Slot::filterEnvelope, 1.0f);

    const auto silenceFrom = (std::int64_t) sr;
    rig.source = [=] (std::int64_t t, int channel)
    {
        if (channel == 1)
            return t < silenceFrom ? 1.0f : 0.0f;

        return 0.001f * (float) std::sin (juce::MathConstants<double>::twoPi * 8000.0 * (double) t / sr);
    };

    rig.run (silenceFrom + (std::int64_t) (0.3 * sr));

    const auto q = (double) rig.processor->getSlotValue (Slot::resonance);
    auto probeGainDb = [&] (std::int64_t from)
    {
        double in = 0.0, out = 0.0;
        for (auto t = from; t < from + block; ++t)
        {
            in += (double) rig.in (t, 0) * rig.in (t, 0);
            out += (double) rig.out (t, 0) * rig.out (t, 0);
        }
        return toDb (std::sqrt (out / in));
    };

    // Gain at 8 kHz of a 500 Hz low-pass raised by the envelope level of the block start.
    auto theoryDb = [&] (double level)
    {
        const auto cutoff = std::min (20000.0, 500.0 * std::pow (2.0, 4.0 * level));
        const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (sr, cutoff, q);
        return toDb (coefficients->getMagnitudeForFrequency (8000.0, sr));
    };

    EXPECT_NEAR (probeGainDb (silenceFrom - 10 * block), toDb (q), 0.2);

    for (const auto ms : { 20, 40, 80, 160 })
    {
        const auto from = silenceFrom + (std::int64_t) (ms * 48);
        EXPECT_NEAR (probeGainDb (from), theoryDb (std::exp (-ms / 80.0)), 1.0) << ms << " ms after the transient";
    }

    // Without the envelope the probe is four octaves above the cutoff.
    ProcessorRig plain (sr, block);
    plain.set (Slot::filterOn, 1.0f);
    plain.set (Slot::cutoff, 500.0f);
    EXPECT_LT (sineGainDb (plain, 8000.0), -40.0);
}

//==============================================================================
TEST (SpatialBands, BandWidthsRaiseOrCutTheSideSignalByTwelveDecibels)
{
    const float frequencies[] { 200.0f, 800.0f, 3000.0f, 8000.0f };

    for (int band = 0; band < 4; ++band)
    {
        for (const auto width : { 1.0f, 0.0f })
        {
            SCOPED_TRACE (testing::Message() << "band " << band + 1 << ", width " << width);
            ProcessorRig rig;
            rig.set (Slot::bandWidth1 + band, width);
            rig.source = stereoSine (frequencies[band], 44100.0, 0.0f, 0.25f);
            rig.run (44100);

            // Side gain: the band's peak (+-12 dB, Q 1) times the average width factor.
            const auto w = 2.0 * (width + 1.5) / 4.0;
            const auto expectedDb = (width > 0.5f ? 12.0 : -12.0) + toDb (w);

            Signal side, mid;
            for (std::int64_t t = 22050; t < 44100; ++t)
            {
                side.push_back (0.5f * (rig.out (t, 0) - rig.out (t, 1)));
                mid.push_back (0.5f * (rig.out (t, 0) + rig.out (t, 1)));
            }

            EXPECT_NEAR (toDb (rms (side, 0, side.size()) / (0.25 / std::sqrt (2.0))), expectedDb, 0.05);
            EXPECT_LT (rms (mid, 0, mid.size()), 1.0e-6);
        }
    }
}

TEST (SpatialBands, PipelinedBandsGiveTheCascadesSamplesForAnyRunLength)
{
    // The bands step together, each a frame behind the one before; every run fills and drains
    // that pipeline. A run of any length must give what four sections in series give.
    const std::array<float, 4> frequencies { 180.0f, 900.0f, 3100.0f, 9000.0f };
    const std::array<float, 4> widths { 0.9f, 0.2f, 0.8f, 0.05f };

    for (const auto runLength : { 1, 2, 3, 4, 5, 37, 256 })
    {
        SCOPED_TRACE (testing::Message() << "runs of " << runLength);

        SpatialBands bands;
        bands.prepare (48000.0);
        bands.setCoefficients (frequencies, widths);
        bands.setWidthFactor (widths);

        std::array<Biquad, 4> series;
        SpatialBands reference;
        reference.prepare (48000.0);
        reference.setCoefficients (frequencies, widths);
        const auto factor = 2.0f * (widths[0] + widths[1] + widths[2] + widths[3]) / 4.0f;

        for (size_t b = 0; b < series.size(); ++b)
            series[b] = reference.getBand ((int) b);

        Signal left (4800), right (4800), expectedLeft, expectedRight;

        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = std::sin ((float) i * 0.05f) * 0.6f;
            right[i] = std::sin ((float) i * 0.21f) * 0.3f;

            const auto mid = 0.5f * (left[i] + right[i]);
            auto side = 0.5f * (left[i] - right[i]);

            for (auto& section : series)
                side = section.processSample (side);

            expectedLeft.push_back (mid + factor * side);
            expectedRight.push_back (mid - factor * side);
        }

        for (int done = 0; done < (int) left.size(); done += runLength)
            bands.process (left.data() + done, right.data() + done, std::min (runLength, (int) left.size() - done));

        EXPECT_EQ (left, expectedLeft);
        EXPECT_EQ (right, expectedRight);
    }
}

TEST (SpatialBands, WidthsSetTheImageFromTransparentToMono)
{
    auto stereoNoise = [] (std::int64_t t, int channel)
    {
        juce::Random r (t * 2 + channel);
        return r.nextFloat() - 0.5f;
    };

    // All at one half: flat bands and unity side level.
    {
        ProcessorRig rig;
        rig.source = stereoNoise;
        rig.run (8192);

        for (int ch = 0; ch < 2; ++ch)
            for (std::int64_t t = 0; t < rig.now(); ++t)
                ASSERT_NEAR (rig.out (t, ch), rig.in (t, ch), 1.0e-6f);
    }

    // All at zero: no side left, both channels carry the mid signal.
    {
        ProcessorRig rig;
        rig.source = stereoNoise;
        for (int b = 0; b < 4; ++b)
            rig.set (Slot::bandWidth1 + b, 0.0f);
        rig.run (8192);

        for (std::int64_t t = 0; t < rig.now(); ++t)
        {
            ASSERT_EQ (rig.out (t, 0), rig.out (t, 1));
            ASSERT_NEAR (rig.out (t, 0), 0.5f * (rig.in (t, 0) + rig.in (t, 1)), 1.0e-6f);
        }
    }

    // Mid passes untouched at any width.
    {
        ProcessorRig rig;
        rig.source = [] (std::int64_t t, int)
        { return std::sin (0.05f * (float) t); };
        for (int b = 0; b < 4; ++b)
            rig.set (Slot::bandWidth1 + b, (b & 1) != 0 ? 1.0f : 0.0f);
        rig.run (8192);

        EXPECT_EQ (rig.firstChange (0, rig.now()), rig.now());
    }
}

TEST (SpatialBands, MonoLayoutBypassesThem)
{
    ProcessorRig rig (44100.0, 512, 1);
    rig.source = [] (std::int64_t t, int)
    { juce::Random r (t); return r.nextFloat() - 0.5f; };
    for (int b = 0; b < 4; ++b)
        rig.set (Slot::bandWidth1 + b, (b & 1) != 0 ? 1.0f : 0.0f);
    rig.run (8192);

    EXPECT_EQ (rig.firstChange (0, rig.now()), rig.now());
}

//==============================================================================
TEST (FrameShaper, WiderBuildsGiveTheSameBitsAsTheBuildForAnyX64)
{
    using WidthWork = FrameShaper::WidthWork;

    for (const auto envelopeOn : { false, true })
    {
        for (const auto filterOn : { false, true })
        {
            for (const auto widthWork : { WidthWork::none, WidthWork::sideGain, WidthWork::bands })
            {
                SCOPED_TRACE (testing::Message() << "envelope " << envelopeOn << ", filter " << filterOn << ", widths " << (int) widthWork);

                expectEveryLevelGivesTheBaselineBits ([&] (CpuFeatures::Level level)
                                                      {
                                                          EnvelopeFollower envelope;
                                                          envelope.prepare (48000.0);
                                                          MetaFilter filter;
                                                          filter.prepare (48000.0);
                                                          filter.setCoefficients (MetaFilter::Type::bandPass, 900.0f, 8.0f);
                                                          SpatialBands widths;
                                                          widths.prepare (48000.0);
                                                          widths.setCoefficients ({ 120.0f, 900.0f, 4000.0f, 11000.0f }, { 0.9f, 0.2f, 0.8f, 0.1f });
                                                          widths.setWidthFactor ({ 0.9f, 0.2f, 0.8f, 0.1f });

                                                          auto envelopeKernel = envelope.kernel();
                                                          auto filterKernel = filter.kernel();
                                                          auto widthsKernel = widths.kernel();
                                                          juce::Random random (3);
                                                          std::vector<float> dryLeft (1000), dryRight (1000);

                                                          for (size_t i = 0; i < dryLeft.size(); ++i)
                                                          {
                                                              dryLeft[i] = random.nextFloat() * 2.0f - 1.0f;
                                                              dryRight[i] = 0.5f * dryLeft[i] + 0.3f * (random.nextFloat() - 0.5f);
                                                          }

                                                          auto left = dryLeft, right = dryRight;
                                                          const auto shape = FrameShaper::choose (envelopeOn, filterOn, widthWork, level);

                                                          // Runs of several lengths, so the bands' pipeline fills and drains in each.
                                                          for (int done = 0, length = 1; done < (int) dryLeft.size(); done += length, length = length * 3 + 1)
                                                          {
                                                              length = std::min (length, (int) dryLeft.size() - done);
                                                              shape (envelopeKernel, filterKernel, widthsKernel, dryLeft.data() + done, dryRight.data() + done,
                                                                     left.data() + done, right.data() + done, length);
                                                          }

                                                          left.insert (left.end(), right.begin(), right.end());
                                                          left.push_back (envelopeKernel.level);
                                                          return left; });
            }
        }
    }
}
