/*
 * Checks the path from samples to spectrum frames without an audio server. Samples enter
 * CaptureBuffers by channel count, SpectrumAnalyser turns the newest ones into band levels, and a
 * frame joins those levels with the wave and stereo samples. The window, the mapping from bands to
 * bins and the cadence that decides when a frame is due are tested on their own. Inputs are sines,
 * ramps and fixed times, so the expected values can be worked out by hand.
 */
#include "audio_capture/spectrum.h"
#include "bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kemra::audio_capture {
namespace {

using namespace std::chrono_literals;

std::vector<float> sine(double hz, double rate, std::size_t count, float amplitude)
{
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return out;
}

TEST(Spectrum, HannWindowSpansAllSamplesWithZeroEnds)
{
    const auto& window = hann_window();
    EXPECT_FLOAT_EQ(window[0], 0.0f);
    // Needs a tolerance, since the cosine at the end of the period may not cancel to exactly 0,
    // and EXPECT_FLOAT_EQ allows almost nothing near 0.
    EXPECT_NEAR(window[1023], 0.0f, 1e-6);
    // Symmetric about the middle of 1,023 intervals, so the peak lies between 511 and 512.
    EXPECT_FLOAT_EQ(window[511], window[512]);
    // Sample 511 lies half an interval from the peak, so its value is about 0.9999976 and not
    // quite 1.
    EXPECT_NEAR(window[511], 1.0f, 1e-5);
}

TEST(Spectrum, BandEdges)
{
    struct Case {
        double rate;
        std::size_t band;
        BandBins expected;
    };
    // With 1,024 samples at 48,000 Hz a bin is 46.875 Hz wide. Band 63 runs from about 12,718 to
    // 14,000 Hz, or 271.3 to 298.7 bins, which widens to 271 up to but not including 299. Band 0
    // lies below bin 1 and is raised to it. At 8,000 Hz the top bands lie above the 4,000 Hz limit
    // and are held at bin 511.
    const Case cases[] = {
        { 48000, 0, { 1, 2 } },
        { 48000, 5, { 1, 2 } },
        { 48000, 63, { 271, 299 } },
        { 8000, 62, { 511, 512 } },
        { 8000, 63, { 511, 512 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(band_bins(c.rate)[c.band], c.expected) << c.rate << " Hz, band " << c.band;
    // At each rate a band must hold at least one bin, leave out bin 0 (the constant part of the
    // signal) and end no later than 512.
    for (double rate : { 8000.0, 44100.0, 48000.0, 96000.0 }) {
        for (const auto& band : band_bins(rate)) {
            EXPECT_LT(band.first, band.end) << rate;
            EXPECT_GE(band.first, 1u) << rate;
            EXPECT_LE(band.end, 512u) << rate;
        }
    }
}

TEST(Spectrum, LevelsOfSilenceAndOfATone)
{
    auto analyser = SpectrumAnalyser::create().release_value();
    std::vector<float> silence(FFT_SIZE, 0.0f);
    // Silence has no finite level in decibels, so this shows that it comes out as exactly 0 and
    // not as infinity or NaN.
    for (float level : analyser->levels(silence, 48000))
        EXPECT_EQ(level, 0.0f);

    auto tone = sine(1000, 48000, FFT_SIZE, 0.5f);
    auto levels = analyser->levels(tone, 48000);
    auto loudest = static_cast<std::size_t>(std::max_element(levels.begin(), levels.end()) - levels.begin());
    EXPECT_EQ(loudest, band_of(1000));
    // A 0.5 sine peaks at about a quarter of full scale after the window: -18 dB.
    double tilt = static_cast<double>(loudest) / 63.0 * 10.0;
    // For band 36 the tilt is 36 / 63 * 10 = 5.71, giving (52.65 / 65)^1.5, about 0.73. The
    // tolerance of 0.02 is worth about 1 dB, which leaves room for a tone that falls between bins
    // (1000 / 46.875 = 21.3).
    double expected = std::pow((tilt - 18.06 + 65.0) / 65.0, 1.5);
    EXPECT_NEAR(levels[loudest], expected, 0.02);
    EXPECT_EQ(levels[band_of(200)], 0.0f);
    for (float level : levels) {
        EXPECT_GE(level, 0.0f);
        EXPECT_LE(level, 1.0f);
    }
}

TEST(Spectrum, FrameCarriesTheNewestSamples)
{
    CaptureBuffers buffers;
    std::vector<float> interleaved;
    for (int i = 0; i < 1100; ++i) {
        interleaved.push_back(static_cast<float>(i));
        interleaved.push_back(static_cast<float>(-i));
    }
    buffers.append(interleaved, 2);
    buffers.trim();
    // trim() leaves 1,100 mono samples whole, though it cuts 5,000 to 1,024 in the next test. The
    // mono buffer can therefore hold more than one window, and the frame has to pick from its end.
    ASSERT_EQ(buffers.mono.size(), 1100u);
    EXPECT_EQ(buffers.left.size(), 64u);
    EXPECT_EQ(buffers.right.size(), 64u);
    auto frame = SpectrumAnalyser::create().release_value()->frame(buffers, 48000);
    EXPECT_EQ(frame.wave.back(), 0.0f); // (1099 + -1099) / 2
    EXPECT_EQ(frame.stereo_l.size(), 64u);
    // The newest 64 of 1,100 samples start at 1100 - 64 = 1036 and end at 1099, which is negative
    // on the right.
    EXPECT_EQ(frame.stereo_l.front(), 1036.0f);
    EXPECT_EQ(frame.stereo_r.back(), -1099.0f);
    auto json = to_json(frame);
    EXPECT_EQ(json["bins"].size(), 64u);
    EXPECT_EQ(json["wave"].size(), 64u);
}

TEST(Spectrum, BuffersByChannelCount)
{
    struct Case {
        const char* name;
        std::vector<float> samples;
        std::size_t channels;
        std::vector<float> mono, left, right;
    };
    // Mono is the mean of the first two channels: (0.2 + 0.4) / 2 = 0.3, whatever the 9s hold. A
    // channel count of 0 must add nothing.
    const Case cases[] = {
        { "stereo", { 0.5f, 0.25f }, 2, { 0.375f }, { 0.5f }, { 0.25f } },
        { "mono counts as both sides", { 0.5f, -0.5f }, 1, { 0.5f, -0.5f }, { 0.5f, -0.5f }, { 0.5f, -0.5f } },
        { "further channels skipped", { 0.2f, 0.4f, 9.0f, 9.0f }, 4, { 0.3f }, { 0.2f }, { 0.4f } },
        { "no channels", { 1.0f }, 0, {}, {}, {} },
    };
    for (const auto& c : cases) {
        CaptureBuffers buffers;
        buffers.append(c.samples, c.channels);
        EXPECT_EQ(buffers.mono, c.mono) << c.name;
        EXPECT_EQ(buffers.left, c.left) << c.name;
        EXPECT_EQ(buffers.right, c.right) << c.name;
    }
    CaptureBuffers long_run;
    long_run.append_silence(5000);
    long_run.trim();
    EXPECT_EQ(long_run.mono.size(), 1024u);
    EXPECT_EQ(long_run.left.size(), 64u);
}

TEST(Spectrum, CadenceWaitsForSamplesAndSpacing)
{
    auto start = FrameCadence::Clock::time_point {} + 1s;
    FrameCadence cadence(start);
    struct Step {
        std::chrono::milliseconds at;
        std::size_t samples;
        bool due;
    };
    // The steps share one cadence and must run in this order, since each due frame restarts the
    // spacing. A refused call does not: 36 ms is due because it is 16 ms after 20, although 30 was
    // asked in between. At 51 ms only 15 ms have passed.
    const Step steps[] = {
        { 20ms, 1023, false }, // too few samples
        { 20ms, 1024, true },
        { 30ms, 4096, false }, // 10 ms after the last frame
        { 36ms, 4096, true },
        { 51ms, 4096, false },
    };
    for (const auto& step : steps)
        EXPECT_EQ(cadence.due(start + step.at, step.samples), step.due) << step.at.count();
}

}
}
