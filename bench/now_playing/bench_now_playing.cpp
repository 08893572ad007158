// One spectrum frame of the audio capture (window, transform, 64 bands, the
// wave and stereo copies) against KissFFT's bare complex transform of the
// same 1,024 samples. Target: within 1.5x of the transform. The real
// transform and the frame's JSON are shown for reference.
#include "audio_capture/spectrum.h"

#include <kiss_fft.h>
#include <kiss_fftr.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

using namespace kemra::audio_capture;
using Clock = std::chrono::steady_clock;

namespace {

// Each round averages 20,000 calls, which spreads the cost of reading the clock thin, and keeping
// the best of 15 rounds drops those that other work on the machine slowed down.
constexpr int ROUNDS = 15;
constexpr int PER_ROUND = 20'000;

// Each measured call ends in a write here; being volatile, the write must happen, so the optimiser
// cannot discard the result it stores.
volatile float g_sink = 0.0f;

// The best time of one call over the rounds, in nanoseconds.
template <typename Work>
double best_ns(Work work)
{
    double best = 1e18;
    for (int round = 0; round < ROUNDS; ++round) {
        auto start = Clock::now();
        for (int i = 0; i < PER_ROUND; ++i)
            work();
        double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / PER_ROUND;
        best = std::min(best, ns);
    }
    return best;
}

}

int main()
{
    // Music-like input: three tones and a little noise, in stereo.
    CaptureBuffers buffers;
    std::vector<float> interleaved;
    unsigned seed = 1;
    for (int i = 0; i < 4096; ++i) {
        double t = i / 48000.0;
        // Unsigned arithmetic wraps without error, and the fixed seed gives the same noise on
        // every run.
        seed = seed * 1103515245u + 12345u;
        // The 15 bits kept give 0 to 32767, so the noise runs from -0.01 to just under 0.01; a
        // middle value of 16384 gives exactly 0.
        float noise = static_cast<float>((seed >> 16) & 0x7FFF) / 32768.0f * 0.02f - 0.01f;
        auto tone = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220 * t) + 0.2 * std::sin(2 * std::numbers::pi * 1000 * t)
            + 0.1 * std::sin(2 * std::numbers::pi * 5000 * t));
        // The noise is added on one side and subtracted on the other, so the two channels differ
        // while their average stays the pure tone.
        interleaved.push_back(tone + noise);
        interleaved.push_back(tone - noise);
    }
    buffers.append(interleaved, 2);
    buffers.trim();
    auto analyser = SpectrumAnalyser::create();
    if (!analyser) {
        fmt::print(stderr, "{}\n", analyser.error().message);
        return 1;
    }
    auto& spectrum = *analyser.value();

    std::vector<kiss_fft_cpx> complex_in(FFT_SIZE);
    std::vector<kiss_fft_cpx> complex_out(FFT_SIZE);
    // The bare transforms read the last FFT_SIZE mono samples. The real transform uses this
    // iterator again further down, so mono must hold that many samples and must not be reallocated
    // in between.
    auto newest = buffers.mono.end() - static_cast<std::ptrdiff_t>(FFT_SIZE);
    for (std::size_t i = 0; i < FFT_SIZE; ++i)
        complex_in[i] = { newest[static_cast<std::ptrdiff_t>(i)], 0.0f };
    // The 0 selects the forward transform, and the null arguments make KissFFT allocate the plan
    // itself, so both plans have to be freed below.
    auto complex_plan = kiss_fft_alloc(static_cast<int>(FFT_SIZE), 0, nullptr, nullptr);
    auto real_plan = kiss_fftr_alloc(static_cast<int>(FFT_SIZE), 0, nullptr, nullptr);
    // A real transform yields only the non-redundant half of the spectrum plus one bin: 513 values
    // for 1,024 samples.
    std::vector<kiss_fft_cpx> real_out(FFT_SIZE / 2 + 1);

    double frame_ns = best_ns([&] { g_sink = spectrum.frame(buffers, 48000).bins[10]; });
    double complex_ns = best_ns([&] {
        kiss_fft(complex_plan, complex_in.data(), complex_out.data());
        g_sink = complex_out[10].r;
    });
    double real_ns = best_ns([&] {
        kiss_fftr(real_plan, &*newest, real_out.data());
        g_sink = real_out[10].r;
    });
    // The frame is built once outside the timing, so the next figure covers the JSON alone.
    auto frame = spectrum.frame(buffers, 48000);
    double json_ns = best_ns([&] { g_sink = static_cast<float>(to_json(frame).size()); });
    kiss_fft_free(complex_plan);
    kiss_fftr_free(real_plan);

    double ratio = frame_ns / complex_ns;
    // The exit status follows this: 1,400 ns against 1,000 ns is 1.4 and returns 0, while 1,600 ns
    // returns 1.
    bool ok = ratio <= 1.5;
    fmt::print("spectrum frame:             {:8.0f} ns\n", frame_ns);
    fmt::print("KissFFT complex transform:  {:8.0f} ns  (frame / transform {:.2f}x {})\n", complex_ns, ratio, ok ? "ok" : "OVER 1.5x");
    fmt::print("KissFFT real transform:     {:8.0f} ns  (frame / transform {:.2f}x, for reference)\n", real_ns, frame_ns / real_ns);
    fmt::print("frame as JSON:              {:8.0f} ns  (for reference)\n", json_ns);
    return ok ? 0 : 1;
}
