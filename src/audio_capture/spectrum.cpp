/*
 * Turns captured audio samples into the frames a spectrum display draws. CaptureBuffers gathers
 * samples and is cut back by trim(), FrameCadence says when a frame is due, and SpectrumAnalyser
 * reduces the newest mono samples to band levels. frame() does not check the buffer length itself,
 * so due() has to have accepted the mono count first. The analyser reuses scratch arrays and a
 * band table between calls, so one analyser must not serve two threads at once.
 */
#include "audio_capture/spectrum.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kemra::audio_capture {

namespace {

constexpr double LOWEST_HZ = 30.0;
constexpr double SPAN = 466.66666; // 30 Hz × SPAN = 14 kHz
constexpr std::size_t HALF = FFT_SIZE / 2;

// A trim may never leave too little for the next frame: MONO_KEEP equals FFT_SIZE and STEREO_KEEP
// equals WAVE_SIZE. The gap between limit and keep means the front of the vectors is erased now
// and then, not on every append.
constexpr std::size_t MONO_CAPACITY = 2048;
constexpr std::size_t MONO_LIMIT = 4096;
constexpr std::size_t MONO_KEEP = 1024;
constexpr std::size_t STEREO_CAPACITY = 128;
constexpr std::size_t STEREO_LIMIT = 256;
constexpr std::size_t STEREO_KEEP = 64;

// Converting a negative double to an unsigned type is undefined, so such values become 0 first.
std::size_t bin_index(double value)
{
    return value <= 0.0 ? 0 : static_cast<std::size_t>(value);
}

// `keep` must not exceed the size, or the end iterator would fall before the beginning; trim()
// calls this only above limits larger than the keeps.
void keep_newest(std::vector<float>& samples, std::size_t keep)
{
    samples.erase(samples.begin(), samples.end() - static_cast<std::ptrdiff_t>(keep));
}

Json numbers(std::span<const float> values)
{
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(values.size());
    for (float value : values)
        list.push_back(value);
    return list;
}

}

Json to_json(const AudioSpectrumFrame& frame)
{
    return Json {
        { "bins", numbers(frame.bins) },
        { "wave", numbers(frame.wave) },
        { "stereo_l", numbers(frame.stereo_l) },
        { "stereo_r", numbers(frame.stereo_r) },
    };
}

std::array<BandBins, BAND_COUNT> band_bins(double sample_rate)
{
    std::array<BandBins, BAND_COUNT> bands {};
    double width = sample_rate / static_cast<double>(FFT_SIZE);
    for (std::size_t i = 0; i < BAND_COUNT; ++i) {
        // Edges grow by a constant ratio, about 1.10 per band. At 48 kHz a bin is 46.875 Hz wide:
        // band 0 (30 to 33 Hz) gives first 0, raised to 1 to skip the constant component, and end
        // 1, raised to 2; band 63 reads bins 271 up to 299.
        double lower = LOWEST_HZ * std::pow(SPAN, static_cast<double>(i) / BAND_COUNT);
        double upper = LOWEST_HZ * std::pow(SPAN, static_cast<double>(i + 1) / BAND_COUNT);
        // The upper clamp matters at low sample rates: at 8 kHz the bands above 4 kHz all end up
        // reading bin 511 instead of running past the spectrum.
        std::size_t first = std::min<std::size_t>(std::max<std::size_t>(bin_index(std::floor(lower / width)), 1), HALF - 1);
        std::size_t end = bin_index(std::ceil(upper / width));
        end = end <= first ? first + 1 : std::min(end, HALF);
        bands[i] = { first, end };
    }
    return bands;
}

const std::array<float, FFT_SIZE>& hann_window()
{
    static const auto window = [] {
        std::array<float, FFT_SIZE> values {};
        for (std::size_t i = 0; i < FFT_SIZE; ++i)
            values[i] = static_cast<float>(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / (FFT_SIZE - 1))));
        return values;
    }();
    return window;
}

CaptureBuffers::CaptureBuffers()
{
    mono.reserve(MONO_CAPACITY);
    left.reserve(STEREO_CAPACITY);
    right.reserve(STEREO_CAPACITY);
}

void CaptureBuffers::append(std::span<const float> interleaved, std::size_t channels)
{
    if (channels == 0)
        return;
    // A trailing incomplete frame is dropped: five samples in two channels give two frames.
    // Channels after the second are skipped and do not enter the mono mix.
    for (std::size_t at = 0; at + channels <= interleaved.size(); at += channels) {
        float l = interleaved[at];
        float r = channels > 1 ? interleaved[at + 1] : l;
        left.push_back(l);
        right.push_back(r);
        mono.push_back((l + r) * 0.5f);
    }
}

void CaptureBuffers::append_silence(std::size_t frames)
{
    left.insert(left.end(), frames, 0.0f);
    right.insert(right.end(), frames, 0.0f);
    mono.insert(mono.end(), frames, 0.0f);
}

void CaptureBuffers::trim()
{
    if (mono.size() > MONO_LIMIT)
        keep_newest(mono, MONO_KEEP);
    if (left.size() > STEREO_LIMIT) {
        auto dropped = left.size() - STEREO_KEEP;
        keep_newest(left, STEREO_KEEP);
        // Removes as many samples from the right as from the left, so equal indexes still mean the
        // same moment.
        right.erase(right.begin(), right.begin() + static_cast<std::ptrdiff_t>(std::min(dropped, right.size())));
    }
}

bool FrameCadence::due(Clock::time_point now, std::size_t mono_samples)
{
    if (mono_samples < FFT_SIZE || now - m_last < INTERVAL)
        return false;
    // The time moves only when a frame is granted, and to `now` rather than by one interval, so a
    // long pause is not followed by a burst of frames.
    m_last = now;
    return true;
}

struct SpectrumAnalyser::Plan {
    kiss_fftr_cfg config { nullptr };
    std::array<float, FFT_SIZE> windowed {};
    std::array<kiss_fft_cpx, HALF + 1> spectrum {};
    double rate { 0 };
    std::array<BandBins, BAND_COUNT> bands {};

    ~Plan() { kiss_fftr_free(config); }
};

Result<std::unique_ptr<SpectrumAnalyser>> SpectrumAnalyser::create()
{
    auto plan = std::make_unique<Plan>();
    // Real input: the real transform gives the same bins 0..512 as the
    // complex one with zero imaginary parts, for half the work.
    plan->config = kiss_fftr_alloc(static_cast<int>(FFT_SIZE), 0, nullptr, nullptr);
    if (!plan->config)
        return Error { "could not plan the FFT" };
    // The constructor is private, which make_unique could not reach.
    return std::unique_ptr<SpectrumAnalyser>(new SpectrumAnalyser(std::move(plan)));
}

SpectrumAnalyser::SpectrumAnalyser(std::unique_ptr<Plan> plan)
    : m_plan(std::move(plan))
{
}

// Defaulted here because unique_ptr needs the complete Plan to delete it.
SpectrumAnalyser::~SpectrumAnalyser() = default;

std::array<float, BAND_COUNT> SpectrumAnalyser::levels(std::span<const float> samples, double sample_rate)
{
    auto& plan = *m_plan;
    const auto& window = hann_window();
    for (std::size_t i = 0; i < FFT_SIZE; ++i)
        plan.windowed[i] = samples[i] * window[i];
    kiss_fftr(plan.config, plan.windowed.data(), plan.spectrum.data());
    // The rate starts at 0, so the first call with a real sample rate fills the table; later calls
    // rebuild it only when the rate changes.
    if (plan.rate != sample_rate) {
        plan.rate = sample_rate;
        plan.bands = band_bins(sample_rate);
    }
    std::array<float, BAND_COUNT> levels {};
    for (std::size_t band = 0; band < BAND_COUNT; ++band) {
        // The loudest bin by its squared magnitude: one root per band.
        float loudest = 0.0f;
        for (std::size_t k = plan.bands[band].first; k < plan.bands[band].end; ++k) {
            const auto& bin = plan.spectrum[k];
            loudest = std::max(loudest, bin.r * bin.r + bin.i * bin.i);
        }
        double magnitude = std::sqrt(static_cast<double>(loudest)) / static_cast<double>(FFT_SIZE);
        // The small addend keeps log10 away from zero: silence gives -120 dB, which clamps to 0
        // even with the full tilt. A full-scale sine centred on a bin has magnitude 0.25 after the
        // window, about -12 dB, so band 0 gets 0.81 and a final level near 0.74.
        double db = 20.0 * std::log10(magnitude + 0.000001);
        double tilt = static_cast<double>(band) / (BAND_COUNT - 1) * 10.0;
        double value = std::clamp((tilt + db + 65.0) / 65.0, 0.0, 1.0);
        levels[band] = static_cast<float>(value * std::sqrt(value));
    }
    return levels;
}

AudioSpectrumFrame SpectrumAnalyser::frame(const CaptureBuffers& buffers, double sample_rate)
{
    AudioSpectrumFrame frame;
    const auto& mono = buffers.mono;
    frame.bins = levels(std::span(mono).last(FFT_SIZE), sample_rate);
    std::copy(mono.end() - WAVE_SIZE, mono.end(), frame.wave.begin());
    // With fewer than WAVE_SIZE left samples this is 0 and the whole channel is taken; the right
    // channel starts at the same index.
    auto from = buffers.left.size() - std::min(buffers.left.size(), WAVE_SIZE);
    frame.stereo_l.assign(buffers.left.begin() + static_cast<std::ptrdiff_t>(from), buffers.left.end());
    if (from < buffers.right.size())
        frame.stereo_r.assign(buffers.right.begin() + static_cast<std::ptrdiff_t>(from), buffers.right.end());
    return frame;
}

}
