// The fake Discord peer as a program, for the end-to-end tests:
//   fake_discord_peer SOCKET [--cue answer|error|close]
// listens on SOCKET (normally <runtime folder>/discord-ipc-0), prints
// "LISTENING" once it does and then one JSON line per frame received
// ({"connection", "opcode", "body"}), until SIGTERM or SIGINT.
#include "fakes/fake_discord_peer.h"

#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>

#include <unistd.h>

using kemra::fakes::FakeDiscordPeer;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fake_discord_peer SOCKET [--cue answer|error|close]\n");
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    FakeDiscordPeer peer(argv[1]);
    if (argc >= 4 && std::string(argv[2]) == "--cue") {
        std::string cue = argv[3];
        peer.set_cue(cue == "error" ? FakeDiscordPeer::Cue::Error
                : cue == "close"    ? FakeDiscordPeer::Cue::Close
                                    : FakeDiscordPeer::Cue::Answer);
    }
    std::mutex out;
    peer.on_frame([&out](const FakeDiscordPeer::Frame& frame) {
        kemra::Json line { { "connection", frame.connection }, { "opcode", frame.opcode }, { "body", frame.body } };
        std::lock_guard lock(out);
        std::printf("%s\n", line.dump().c_str());
        std::fflush(stdout);
    });
    std::printf("LISTENING\n");
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    return 0;
}
