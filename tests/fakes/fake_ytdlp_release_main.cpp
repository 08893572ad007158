// yt-dlp's release hosts as a process of its own, for end-to-end tests of
// the real program:
//
//   build/tests/fakes/kemra_fake_ytdlp_release [--tag 2099.01.01] [--version 2099.01.01]
//
// It listens on 127.0.0.1 only and prints one JSON line when ready:
//   {"baseUrl":"https://127.0.0.1:<port>","caFile":"<pem path>"}
// Give the program KEMRA_TEST_AUTOMATION=1,
// KEMRA_TEST_ENDPOINTS='{"ytdlpApi":"<baseUrl>","ytdlpReleases":"<baseUrl>"}' and
// KEMRA_TEST_RELEASES_CA=<caFile>. It serves a release whose asset prints the
// version and whose digest list is right, and runs until its standard input
// closes or it gets SIGTERM or SIGINT.
#include "fakes/fake_ytdlp_release.h"

#include <nlohmann/json.hpp>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

std::string argument(int argc, char** argv, const std::string& name, const std::string& fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] == name)
            return argv[i + 1];
    }
    return fallback;
}

}

int main(int argc, char** argv)
{
    using namespace kemra::fakes;
    FakeYtdlpRelease::Release release;
    release.tag = argument(argc, argv, "--tag", release.tag);
    release.version = argument(argc, argv, "--version", release.tag);

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // inherited by the fake's threads

    char folder_template[] = "/tmp/kemra-fake-release-XXXXXX";
    if (!::mkdtemp(folder_template))
        return 1;
    std::filesystem::path folder(folder_template);
    {
        FakeYtdlpRelease server(folder / "ca.pem");
        server.set(release);
        std::cout << nlohmann::json { { "baseUrl", server.base_url() }, { "caFile", server.ca_file().string() } }.dump() << std::endl;

        while (true) {
            pollfd input { STDIN_FILENO, POLLIN, 0 };
            timespec tick { 0, 200'000'000 };
            siginfo_t info;
            if (sigtimedwait(&signals, &info, &tick) > 0)
                break;
            if (::poll(&input, 1, 0) > 0) {
                char byte;
                if (::read(STDIN_FILENO, &byte, 1) <= 0)
                    break;
            }
        }
    }
    std::filesystem::remove_all(folder);
    return 0;
}
