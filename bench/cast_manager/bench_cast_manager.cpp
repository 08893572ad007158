// The Cast manager's queue-to-reply time of cast_play against a fake receiver
// answering after 0, 10 and 100 ms, with the session's real timings, against
// the floor of the same run: the same PLAY on a bare CastDeviceClient plus the
// 250 ms a command may wait for the loop to pick it up (one read time-out and
// one idle pause). Target: within 1.2x of the floor. Then the idle session
// thread's wake-ups per second (its voluntary context switches).
#include "cast/connect.h"
#include "cast/playback.h"
#include "dravik/device_client.h"
#include "fakes/fake_cast_device.h"

#include <fmt/format.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace kemra;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int ROUNDS = 12;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Voluntary context switches of the session threads of this process.
long context_switches()
{
    long total = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return 0;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string name;
        std::getline(std::ifstream(task + "/comm"), name);
        if (name != "cast-session")
            continue;
        std::ifstream status(task + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    closedir(tasks);
    return total;
}

double wakeups_per_second(std::chrono::seconds span)
{
    long before = context_switches();
    std::this_thread::sleep_for(span);
    return double(context_switches() - before) / double(span.count());
}

std::string play_through(cast::CastManager& manager)
{
    std::promise<Result<void>> reply;
    auto answered = reply.get_future();
    cast::send_play_command(manager, [&reply](Result<void> outcome) { reply.set_value(std::move(outcome)); });
    auto outcome = answered.get();
    return outcome ? "" : outcome.error().message;
}

}

int main()
{
    cast::CastTimings timings;
    bool within = true;
    for (auto delay : { 0ms, 10ms, 100ms }) {
        fakes::FakeCastReceiver receiver;
        cast::CastManager manager(timings);
        if (auto connected = cast::cast_connect(manager, "127.0.0.1", receiver.port(), "Bench", [](const cast::CastStatus&) { });
            !connected) {
            fmt::print(stderr, "connect: {}\n", connected.error().message);
            return 1;
        }
        std::promise<Result<void>> loaded;
        cast::send_load_command(manager, "http://127.0.0.1/bench.mp4", "Bench", "VOD", "video/mp4",
            [&loaded](Result<void> outcome) { loaded.set_value(std::move(outcome)); });
        if (auto outcome = loaded.get_future().get(); !outcome) {
            fmt::print(stderr, "load: {}\n", outcome.error().message);
            return 1;
        }
        receiver.set_delay(delay);

        std::vector<double> through_manager;
        for (int round = 0; round < ROUNDS; ++round) {
            auto start = Clock::now();
            if (auto error = play_through(manager); !error.empty()) {
                fmt::print(stderr, "play: {}\n", error);
                return 1;
            }
            through_manager.push_back(ms(Clock::now() - start));
            // Land the next command at a different point of the loop's cycle.
            std::this_thread::sleep_for(std::chrono::milliseconds(37 * round % 250));
        }

        // The floor: the same request on a link of its own, as the session
        // thread would send it, plus the pick-up bound.
        auto bare = dravik::cast_device_connect_unverified("127.0.0.1", receiver.port(), std::nullopt);
        if (!bare) {
            fmt::print(stderr, "bare connect: {}\n", bare.error().text());
            return 1;
        }
        auto client = bare.release_value();
        std::vector<double> floor;
        for (int round = 0; round < ROUNDS; ++round) {
            auto start = Clock::now();
            auto played = client.media.media_play("web-1", 1);
            if (!played) {
                fmt::print(stderr, "bare play: {}\n", played.error().text());
                return 1;
            }
            floor.push_back(ms(Clock::now() - start) + ms(timings.read_timeout + timings.idle_pause));
        }
        double measured = median(through_manager);
        double bound = median(floor);
        bool ok = measured <= bound * 1.2;
        within = within && ok;
        fmt::print("cast_play, device delay {:>3} ms: {:7.1f} ms (median of {}), floor {:7.1f} ms, {:.2f}x {}\n",
            delay.count(), measured, ROUNDS, bound, measured / bound, ok ? "ok" : "OVER 1.2x");
        if (delay == 0ms) {
            double idle_with = wakeups_per_second(3s);
            fmt::print("idle session thread: {:.1f} wake-ups/s\n", idle_with);
        }
    }
    return within ? 0 : 1;
}
