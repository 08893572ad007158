/*
 * Runs the audio capture against a private PulseAudio server, with real mpv and paplay processes
 * as clients, and judges it by the spectrum frames it emits. The fixture starts the players and
 * owns the capture state. The capture fills a Frames object through its sink while the test thread
 * waits on it or reads it under the same mutex. The players emit tones of known frequency, so a
 * band above 0.3 shows that a client is heard and a band of 0 that it is not.
 */
#include "audio_capture/audio_capture.h"
#include "audio_capture/audio_capture_state.h"
#include "bands.h"
#include "platform/child_process.h"
#include "support/private_pulse.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include <unistd.h>

namespace kemra::audio_capture {
namespace {

using namespace std::chrono_literals;

// Every frame one capture emits.
class Frames {
public:
    FrameSink sink()
    {
        return [this](const AudioSpectrumFrame& frame) {
            std::lock_guard lock(m_mutex);
            m_frames.push_back(frame);
            m_changed.notify_all();
        };
    }
    std::size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_frames.size();
    }
    // Waits for a frame in which every band of `loud` is above 0.3 and every
    // band of `quiet` is 0, among those that come within the limit.
    bool wait_for(std::vector<double> loud, std::vector<double> quiet, std::chrono::milliseconds limit = 15s)
    {
        std::unique_lock lock(m_mutex);
        // Kept outside the predicate, so each wake-up looks only at frames that came since the
        // last one. It starts at 0, so frames stored before the call count too.
        std::size_t seen = 0;
        return m_changed.wait_for(lock, limit, [&] {
            for (; seen < m_frames.size(); ++seen) {
                const auto& bins = m_frames[seen].bins;
                // All conditions must hold within one frame: 1000 Hz (band 36) loud in one frame
                // and 200 Hz (band 19) loud in the next is no match.
                bool match = true;
                for (double hz : loud)
                    match = match && bins[band_of(hz)] > 0.3f;
                for (double hz : quiet)
                    match = match && bins[band_of(hz)] == 0.0f;
                if (match)
                    return true;
            }
            return false;
        });
    }
    // The highest level a band reached in the frames from `from` on.
    float highest(double hz, std::size_t from) const
    {
        std::lock_guard lock(m_mutex);
        // This is also the result when no frame came from `from` on, so a caller that expects
        // silence must check separately that the count grew.
        float top = 0.0f;
        for (std::size_t i = from; i < m_frames.size(); ++i)
            top = std::max(top, m_frames[i].bins[band_of(hz)]);
        return top;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<AudioSpectrumFrame> m_frames;
};

// Members are destroyed in reverse order, so the players and the state go before the frames and
// the server they use.
struct CaptureFixture : ::testing::Test {
    kemra::testing::TempDir dir;
    kemra::testing::PrivatePulse pulse;
    // Before the state, so they outlive the capture thread that fills them.
    Frames frames;
    Frames second;
    AudioCaptureState state;
    std::vector<std::shared_ptr<platform::ChildProcess>> players;

    ~CaptureFixture() override
    {
        stop_audio_capture(state);
        // Every player started through play() is listed, so a test that ends early at an ASSERT
        // leaves no tone running. A player the test has already killed gets a second kill here.
        for (auto& player : players)
            player->kill(200ms);
    }

    CaptureOptions options() const { return CaptureOptions { .server = pulse.server() }; }

    std::shared_ptr<platform::ChildProcess> play(std::vector<std::string> argv)
    {
        auto child = platform::ChildProcess::spawn({ .argv = std::move(argv), .environment = pulse.env(), .capture_output = false });
        // Throws because gtest's ASSERT macros need a function that returns void; gtest reports
        // the exception as a failed test.
        if (!child)
            throw std::runtime_error(child.error().message);
        players.push_back(child.value());
        return child.release_value();
    }
    // mpv playing a sine of `hz` (lavfi's amplitude, 1/8) into the private server.
    std::shared_ptr<platform::ChildProcess> mpv_tone(int hz)
    {
        // --no-config keeps the user's own mpv settings from changing the tone or where it goes.
        return play({ "mpv", "--no-config", "--ao=pulse", "--vo=null", "--no-terminal", "--loop-file=inf",
            "av://lavfi:sine=frequency=" + std::to_string(hz) + ":sample_rate=48000" });
    }
    // paplay playing a half-scale stereo sine of `hz`.
    std::shared_ptr<platform::ChildProcess> paplay_tone(int hz)
    {
        auto file = dir / ("tone" + std::to_string(hz) + ".raw");
        std::ofstream out(file, std::ios::binary);
        // 30 seconds at 48,000 Hz are 1,440,000 frames, each holding the same float twice, for
        // left and right. The file is played once, so a test has to do its listening within that
        // time.
        for (int i = 0; i < 48000 * 30; ++i) {
            float value = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / 48000.0));
            out.write(reinterpret_cast<const char*>(&value), sizeof value);
            out.write(reinterpret_cast<const char*>(&value), sizeof value);
        }
        // Flushes the last samples to disk before paplay opens the file.
        out.close();
        return play({ "paplay", "--raw", "--format=float32le", "--rate=48000", "--channels=2", file.string() });
    }
};

TEST_F(CaptureFixture, TheTargetIsHeardAndAnotherClientIsNot)
{
    auto target = mpv_tone(1000);
    paplay_tone(200);
    start_audio_capture(state, static_cast<std::uint32_t>(target->pid()), frames.sink(), options());
    ASSERT_TRUE(frames.wait_for({ 1000 }, {}));
    // Taken once the target is heard, so the checks below concern only frames that come while it
    // plays.
    auto from = frames.count();
    std::this_thread::sleep_for(500ms);
    EXPECT_GT(frames.count(), from);
    EXPECT_EQ(frames.highest(200, from), 0.0f);
}

TEST_F(CaptureFixture, TheDefaultMonitorHearsEveryClient)
{
    mpv_tone(1000);
    paplay_tone(200);
    // A pid of 0 stands for no single process and selects the default monitor; both tones must
    // then show in the same frame.
    start_audio_capture(state, 0, frames.sink(), options());
    EXPECT_TRUE(frames.wait_for({ 1000, 200 }, {}));
}

TEST_F(CaptureFixture, FollowsDescendantsFromStreamToStream)
{
    // This test process is the target: the players it starts are its descendants.
    start_audio_capture(state, static_cast<std::uint32_t>(::getpid()), frames.sink(), options());
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(frames.count(), 0u); // nothing plays yet, so no frames come
    auto first = mpv_tone(1000);
    ASSERT_TRUE(frames.wait_for({ 1000 }, {}));
    first->kill(200ms);
    // Its sink input is gone: the frames stop until the next one plays.
    std::this_thread::sleep_for(300ms);
    // Counted after the pause, so frames still on their way when the player was killed do not fail
    // the check.
    auto after_end = frames.count();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(frames.count(), after_end);
    mpv_tone(3000);
    // The scan covers the first player's frames again, but those hold 1000 Hz without 3000 Hz, so
    // only a frame from the new stream can match.
    EXPECT_TRUE(frames.wait_for({ 3000 }, { 1000 }));
}

TEST_F(CaptureFixture, TwoStartsLeaveOneThread)
{
    auto target = mpv_tone(1000);
    start_audio_capture(state, static_cast<std::uint32_t>(target->pid()), frames.sink(), options());
    ASSERT_TRUE(frames.wait_for({ 1000 }, {}));
    start_audio_capture(state, static_cast<std::uint32_t>(target->pid()), second.sink(), options());
    // Read after the second start has returned, so this count must already be final. A first
    // thread still running would raise it while the second capture is awaited.
    auto first_count = frames.count();
    ASSERT_TRUE(second.wait_for({ 1000 }, {}));
    EXPECT_EQ(frames.count(), first_count);
    stop_audio_capture(state);
    // Read straight after the stop: no frame may arrive once stop_audio_capture has returned, and
    // the sleep gives a stray one time to show.
    auto second_count = second.count();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(second.count(), second_count);
}

TEST(Capture, WithoutAServerTheThreadEndsQuietly)
{
    kemra::testing::TempDir dir;
    Frames frames;
    AudioCaptureState state;
    // The path names a socket that does not exist in a fresh folder, so connecting fails. The stop
    // must still return after that failure.
    start_audio_capture(state, 0, frames.sink(), CaptureOptions { .server = "unix:" + (dir / "none").string() });
    stop_audio_capture(state);
    EXPECT_EQ(frames.count(), 0u);
}

}
}
