// The fake SOCKS5 proxy with an IP-echo service behind it, as a process of its
// own for end-to-end tests of the real program:
//
//   build/tests/fakes/kemra_fake_socks5_proxy --user kemra --password 'p@ss:w/rd#1' [--ip 203.0.113.7]
//
// It listens on 127.0.0.1 only and prints one JSON line when ready:
//   {"proxy":"127.0.0.1:<port>","echoUrl":"https://echo.kemra.test:<port>/","caFile":"<pem path>"}
// Give the program socks5ProxyServer = the "proxy" value, and
// KEMRA_TEST_AUTOMATION=1 KEMRA_TEST_ENDPOINTS='{"proxy_echo":"<echoUrl>"}' KEMRA_TEST_PROXY_ECHO_CA=<caFile>.
// The echo host name is known to the proxy alone (it maps every name to
// 127.0.0.1), so an answer proves the request went through it. Each
// connection the proxy sees is printed as a line
//   {"user":"...","authenticated":true,"host":"echo.kemra.test","port":<port>}
// It runs until its standard input closes or it gets SIGTERM or SIGINT.
#include "fakes/fake_http_server.h"
#include "fakes/fake_socks5_proxy.h"
#include "fakes/fake_tls_front.h"

#include <nlohmann/json.hpp>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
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
    auto user = argument(argc, argv, "--user", "kemra");
    auto password = argument(argc, argv, "--password", "p@ss:w/rd#1");
    auto ip = argument(argc, argv, "--ip", "203.0.113.7");

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // inherited by the fakes' threads

    char folder_template[] = "/tmp/kemra-fake-proxy-XXXXXX";
    if (!::mkdtemp(folder_template))
        return 1;
    std::filesystem::path folder(folder_template);

    FakeHttpServer echo;
    echo.route("/", [ip](const FakeRequest&) {
        return FakeResponse { 200, { { "Content-Type", "application/json" } }, nlohmann::json { { "ip", ip } }.dump() };
    });
    FakeTlsFront tls(echo.port(), { "echo.kemra.test" }, folder / "ca.pem");
    FakeSocks5Proxy proxy(user, password);
    std::mutex out;
    proxy.on_record([&out](const FakeSocks5Proxy::Record& record) {
        std::lock_guard lock(out);
        std::cout << nlohmann::json { { "user", record.user }, { "authenticated", record.authenticated },
                         { "host", record.target_host }, { "port", record.target_port } }
                         .dump()
                  << std::endl;
    });
    {
        std::lock_guard lock(out);
        std::cout << nlohmann::json { { "proxy", "127.0.0.1:" + std::to_string(proxy.port()) },
                         { "echoUrl", "https://echo.kemra.test:" + std::to_string(tls.port()) + "/" },
                         { "caFile", (folder / "ca.pem").string() } }
                         .dump()
                  << std::endl;
    }

    // Wait for the end of standard input or a signal.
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
    std::filesystem::remove_all(folder);
    return 0;
}
