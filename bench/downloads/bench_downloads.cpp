// Download throughput against the tools a user would otherwise run:
//  - a 1 GiB file over loopback by the direct method, against curl writing
//    the same file (KEMRA_BENCH_DOWNLOAD_MIB to change the size);
//  - an HLS playlist by the yt-dlp method, against the same yt-dlp command
//    line run alone.
// Each is run three times and the best wall time kept; the goal is to stay
// within 1.2x of the tool alone. Files are written to a scratch folder and
// deleted after each run.
#include "bench/support/bench_support.h"
#include "downloads/download_control.h"
#include "downloads/downloader.h"
#include "fakes/fake_media_server.h"
#include "platform/spawn.h"
#include "tools/tool_finders.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

using namespace kemra;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int RUNS = 3;
constexpr double GOAL = 1.2;

// Answers every GET with `bytes` bytes of a repeated 1 MiB piece.
class FileServer {
public:
    explicit FileServer(std::uint64_t bytes)
        : m_bytes(bytes)
        , m_piece(std::size_t(1) << 20, 'k')
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port is left at 0, so the system picks a free one; getsockname then reads it back
        // for url().
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, when the listener and the port are set, because serve() uses the socket at
        // once.
        m_thread = std::thread([this] { serve(); });
    }

    ~FileServer()
    {
        // The flag is set before the shutdown, because the shutdown wakes the blocked accept and
        // serve() then looks at the flag to decide whether to go on. Without the wake-up the join
        // would wait for another client.
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }

    std::string url() const { return fmt::format("http://127.0.0.1:{}/file.bin", m_port); }

private:
    void serve()
    {
        while (!m_stopping) {
            int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            // Each connection gets its own thread, so a client that opens several at once is not
            // held up. The thread reads m_bytes and m_piece through this, so the server must
            // outlive its transfers.
            std::thread([this, connection] {
                bench::read_request_head(connection);
                auto head = fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\nConnection: close\r\n\r\n", m_bytes);
                // MSG_NOSIGNAL turns a client that hung up into a failed send; the default signal
                // would end the whole benchmark.
                bool ok = ::send(connection, head.data(), head.size(), MSG_NOSIGNAL) > 0;
                for (std::uint64_t sent = 0; ok && sent < m_bytes;) {
                    // The last piece is cut to what is left, so the body matches the
                    // Content-Length. A send may take less than offered, and only the accepted
                    // bytes are counted. The next send can start at the front of the piece again
                    // because all its bytes are the same.
                    auto piece = std::min<std::uint64_t>(m_piece.size(), m_bytes - sent);
                    auto wrote = ::send(connection, m_piece.data(), piece, MSG_NOSIGNAL);
                    ok = wrote > 0;
                    sent += ok ? static_cast<std::uint64_t>(wrote) : 0;
                }
                ::close(connection);
            }).detach();
        }
    }

    std::uint64_t m_bytes;
    std::string m_piece;
    int m_listener { -1 };
    std::uint16_t m_port { 0 };
    std::atomic<bool> m_stopping { false };
    std::thread m_thread;
};

double best_of(const std::function<double()>& run)
{
    double best = 1e300;
    for (int i = 0; i < RUNS; ++i)
        best = std::min(best, run());
    return best;
}

// Runs one job through the app's own downloader and returns its wall time. The environment is made
// before the clock starts, but any time the downloader spends calling the two finders counts as
// ours. Nothing is sent on the control channel, so no run is paused or cancelled from here.
double downloader_seconds(const downloads::DownloadJob& job)
{
    downloads::DownloadEnvironment environment;
    environment.find_ytdlp = [] { return tools::find_ytdlp(); };
    environment.resolve_ffmpeg = [] { return tools::resolve_ffmpeg_path(); };
    environment.child_environment = platform::environment_without_proxy_credentials();
    auto channel = downloads::make_control_channel();
    auto started = Clock::now();
    auto outcome = downloads::run_downloader(environment, job, *channel.receiver);
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (!std::holds_alternative<downloads::OutcomeCompleted>(outcome))
        fmt::print("  the download did not complete\n");
    return seconds;
}

void report(const char* what, double ours, double alone)
{
    // Seconds against seconds, so above 1 means slower than the tool: 2.4 s against 2.0 s is 1.20.
    double ratio = ours / alone;
    fmt::print("{}: Kemra {:.2f} s, alone {:.2f} s, ratio {:.2f} ({})\n", what, ours, alone, ratio,
        ratio <= GOAL ? "within 1.2x" : "ABOVE 1.2x");
}

}

int main()
{
    bench::ScratchDir scratch;
    std::uint64_t mib = 1024;
    if (const char* given = std::getenv("KEMRA_BENCH_DOWNLOAD_MIB"))
        mib = std::max<std::uint64_t>(1, std::strtoull(given, nullptr, 10));
    auto output = scratch.path() / "file.bin";
    {
        // The shift turns MiB into bytes: 1,024 becomes 1,073,741,824. The enclosing block stops
        // this server before the HLS part begins.
        FileServer server(mib << 20);
        double ours = best_of([&] {
            // Removed before the run so that the downloader does not meet an older file, and again
            // after it to free the space. Neither removal is in the returned seconds.
            std::filesystem::remove(output);
            auto seconds = downloader_seconds({ "bench", "Bench", server.url(), output.string(), std::nullopt, std::nullopt, false });
            std::filesystem::remove(output);
            return seconds;
        });
        double alone = best_of([&] {
            auto run = bench::run_program({ "curl", "-s", "-o", output.string(), server.url() });
            std::filesystem::remove(output);
            return run.elapsed.count();
        });
        report(fmt::format("direct {} MiB", mib).c_str(), ours, alone);
    }

    auto ytdlp = tools::find_ytdlp();
    // Without yt-dlp there is nothing to compare, so the direct result stands alone and the
    // program still exits with 0.
    if (!ytdlp) {
        fmt::print("HLS: yt-dlp not found, skipped\n");
        return 0;
    }
    fakes::FakeMediaServer media({ scratch.path() / "media", 60, 4000, "KemraTest/1.0" });
    auto url = media.url("/ended.m3u8");
    auto hls_output = scratch.path() / "stream.ts";
    double ours = best_of([&] {
        std::filesystem::remove(hls_output);
        auto seconds = downloader_seconds({ "bench", "Bench", url, hls_output.string(), std::nullopt, std::nullopt, false });
        std::filesystem::remove(hls_output);
        return seconds;
    });
    double alone = best_of([&] {
        // Uses the downloader's own argument builder, so both sides run yt-dlp with the same
        // options and differ only in what surrounds it. Finding ffmpeg and building the list are
        // not in run.elapsed; when ffmpeg is not found, the arguments are built without its path.
        std::vector<std::string> argv { *ytdlp };
        auto ffmpeg = tools::resolve_ffmpeg_path();
        for (auto& argument : downloads::ytdlp_arguments(downloads::DEFAULT_USER_AGENT,
                 ffmpeg ? std::optional(ffmpeg.value()) : std::nullopt, downloads::WriteSubtitles::No, hls_output.string(), url))
            argv.push_back(std::move(argument));
        auto run = bench::run_program(argv);
        std::filesystem::remove(hls_output);
        return run.elapsed.count();
    });
    report("HLS 60 s by yt-dlp", ours, alone);
    return 0;
}
