#pragma once

#include "core/json.h"
#include "core/result.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace kemra::audio_capture {

inline constexpr std::size_t FFT_SIZE = 1024;
inline constexpr std::size_t BAND_COUNT = 64;
inline constexpr std::size_t WAVE_SIZE = 64;

// The payload of "audio-spectrum-data".
struct AudioSpectrumFrame {
    std::array<float, BAND_COUNT> bins {}; // band levels 0..1, lowest band first
    std::array<float, WAVE_SIZE> wave {};  // the newest mono samples, unwindowed
    std::vector<float> stereo_l;           // the newest (up to) 64 left samples
    std::vector<float> stereo_r;           // the right samples at the same positions
};

Json to_json(const AudioSpectrumFrame& frame);

// The FFT bins one band reads: `first` up to, not including, `end`.
struct BandBins {
    std::size_t first;
    std::size_t end;

    bool operator==(const BandBins&) const = default;
};

// The 64 bands from 30 Hz to 14 kHz, spaced logarithmically, as bins of a
// 1,024-point transform at `sample_rate`; each band reads at least one bin.
std::array<BandBins, BAND_COUNT> band_bins(double sample_rate);

// The Hann window over 1,024 samples whose ends are both 0 (denominator 1,023).
const std::array<float, FFT_SIZE>& hann_window();

// What the capture keeps of the signal: a mono mix and the two first
// channels, each trimmed to its newest samples once it grows too long.
struct CaptureBuffers {
    std::vector<float> mono;
    std::vector<float> left;
    std::vector<float> right;

    CaptureBuffers();
    // Interleaved float frames of `channels` samples (at least one); a
    // single channel counts as both left and right.
    void append(std::span<const float> interleaved, std::size_t channels);
    void append_silence(std::size_t frames);
    void trim();
};

// At most one frame per 16 ms, and only once 1,024 mono samples are there.
class FrameCadence {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto INTERVAL = std::chrono::milliseconds(16);

    explicit FrameCadence(Clock::time_point start)
        : m_last(start)
    {
    }
    // True (and the frame counts as made at `now`) when a frame is due.
    bool due(Clock::time_point now, std::size_t mono_samples);

private:
    Clock::time_point m_last;
};

// Turns the newest 1,024 mono samples into band levels: Hann window,
// forward transform (unnormalised), the loudest bin of each band in dB,
// tilted by up to +10 dB towards the highest band, mapped to 0..1 and
// raised to the power 1.5. The transform is planned once.
class SpectrumAnalyser {
public:
    static Result<std::unique_ptr<SpectrumAnalyser>> create();
    ~SpectrumAnalyser();
    SpectrumAnalyser(const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

    // `samples` holds exactly FFT_SIZE values.
    std::array<float, BAND_COUNT> levels(std::span<const float> samples, double sample_rate);
    // A whole frame from buffers holding at least FFT_SIZE mono samples.
    AudioSpectrumFrame frame(const CaptureBuffers& buffers, double sample_rate);

private:
    struct Plan;
    explicit SpectrumAnalyser(std::unique_ptr<Plan> plan);

    std::unique_ptr<Plan> m_plan;
};

}
