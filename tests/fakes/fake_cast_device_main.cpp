// A Cast device on 127.0.0.1 for the end-to-end tests: the fake default media
// receiver. Prints {"port":N} once it listens, then one JSON line per message
// it receives ({"namespace":...,"payload":...}), until SIGTERM or SIGINT.
//
//   fake_cast_device [--announce NAME] [--delay-ms N]
//
// --announce NAME publishes the device over mDNS under that friendly name
// (TXT "fn"), on the host "fake-cast-<port>.local" -> 127.0.0.1, through the
// system bus's Avahi daemon (tests/support/private-mdns in tests).
#include "fakes/cast_announcement.h"
#include "fakes/fake_cast_device.h"

#include <fmt/format.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct Options {
    std::optional<std::string> announce;
    int delay_ms { 0 };
};

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--announce" && i + 1 < argc)
            options.announce = argv[++i];
        else if (arg == "--delay-ms" && i + 1 < argc)
            options.delay_ms = std::atoi(argv[++i]);
        else
            return std::nullopt;
    }
    return options;
}

// Publishes the device under `name` until the returned handle goes; none
// when it cannot.
std::unique_ptr<kemra::fakes::CastAnnouncement> announce(const std::string& name, std::uint16_t port)
{
    auto announcement = kemra::fakes::CastAnnouncement::publish("fake-cast-" + std::to_string(port), name, port);
    if (!announcement) {
        fmt::print(stderr, "fake_cast_device: cannot announce {} on port {}: {}\n", name, port, announcement.error().message);
        return nullptr;
    }
    return announcement.release_value();
}

}

int main(int argc, char** argv)
{
    auto options = parse(argc, argv);
    if (!options) {
        fmt::print(stderr, "usage: fake_cast_device [--announce NAME] [--delay-ms N]\n");
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    kemra::fakes::FakeCastReceiver receiver;
    receiver.set_delay(std::chrono::milliseconds(options->delay_ms));
    std::unique_ptr<kemra::fakes::CastAnnouncement> announcement;
    if (options->announce && !(announcement = announce(*options->announce, receiver.port())))
        return 1;
    fmt::print("{{\"port\":{}}}\n", receiver.port());
    std::fflush(stdout);

    std::size_t printed = 0;
    timespec tick { 0, 50'000'000 };
    while (sigtimedwait(&stop, nullptr, &tick) < 0) {
        auto frames = receiver.device().received();
        for (; printed < frames.size(); ++printed) {
            const auto& frame = frames[printed];
            nlohmann::json line { { "namespace", frame.namespace_ }, { "destination", frame.destination_id },
                { "payload", frame.json() } };
            fmt::print("{}\n", line.dump());
        }
        std::fflush(stdout);
    }
    return 0;
}
