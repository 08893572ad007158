// The updater against the tools a user would otherwise run: a 100 MB package
// fetched over loopback and checked against its minisign signature by the
// updater (the release document, the download into the updates folder and
// the verification), against `curl -o` followed by `minisign -Vm` on the same
// file (KEMRA_BENCH_UPDATE_MIB to change the size). Each is run three times
// and the best wall time kept; the goal is to stay within 1.3x of the tools.
#include "bench/support/bench_support.h"
#include "core/base64.h"
#include "core/log.h"
#include "core/read_file.h"
#include "fakes/fake_http_server.h"
#include "updater/updater.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

using namespace kemra;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int RUNS = 3;
// Decides only the wording of the last line; a ratio above it does not change the exit code.
constexpr double GOAL = 1.3;

// Each run returns its own seconds, so whatever it does outside its clock, such as removing files,
// is not counted. The minimum is kept because other load on the machine can only add time.
double best_of(const std::function<double()>& run)
{
    double best = 1e300;
    for (int i = 0; i < RUNS; ++i)
        best = std::min(best, run());
    return best;
}

// A file that cannot be read gives an empty text.
std::string text_of(const std::filesystem::path& path)
{
    return read_file_bytes(path).value_or(std::string {});
}

}

int main()
{
    kemra::log::init({ .level = spdlog::level::warn });
    bench::ScratchDir scratch;
    std::uint64_t mib = 100;
    // The value counts units of 1,000,000 bytes. Text that is not a number is read as 0 and raised
    // to 1, so the package is not empty.
    if (const char* given = std::getenv("KEMRA_BENCH_UPDATE_MIB"))
        mib = std::max<std::uint64_t>(1, std::strtoull(given, nullptr, 10));
    std::string package(mib * 1'000'000, '\0');
    // The fixed seed gives the same package bytes on each start, so runs of the same size can be
    // compared.
    std::mt19937_64 random(7);
    // Filled eight bytes at a time. The size is a multiple of 1,000,000, which divides by 8, so no
    // tail is left as zeros.
    for (std::size_t i = 0; i + 8 <= package.size(); i += 8) {
        auto word = random();
        std::memcpy(package.data() + i, &word, 8);
    }
    auto package_file = scratch.path() / "kemra";
    bench::write_file(package_file, package);
    auto key_file = scratch.path() / "update.pub";
    auto secret_file = scratch.path() / "update.key";
    auto signature_file = scratch.path() / "kemra.minisig";
    // The -W flag makes a key without a password, so neither call stops to ask for one. Signing
    // happens only if the key pair was made.
    if (bench::run_program({ "minisign", "-G", "-f", "-W", "-p", key_file.string(), "-s", secret_file.string() }).status != 0
        || bench::run_program({ "minisign", "-S", "-s", secret_file.string(), "-m", package_file.string(), "-x",
               signature_file.string() }).status != 0) {
        fmt::print("updater: minisign could not sign, skipped\n");
        return 1;
    }
    // Key and signature are passed on as base64 of the whole minisign files, not just of the key
    // line inside them.
    auto key = base64_encode(text_of(key_file));
    auto signature = base64_encode(text_of(signature_file));

    fakes::FakeHttpServer server;
    Json document { { "version", "9.0.0" },
        { "platforms", { { "linux-x86_64", { { "url", server.url("/kemra") }, { "signature", signature } } } } } };
    server.route("/releases/latest/download/latest.json",
        [text = document.dump()](const fakes::FakeRequest&) { return fakes::FakeResponse { 200, {}, text }; });
    // The package is captured by reference and copied into each response. The updater and curl
    // both fetch from this route, so both sides bear that cost.
    server.route("/kemra", [&package](const fakes::FakeRequest&) { return fakes::FakeResponse { 200, {}, package }; });

    updater::UpdaterConfig config;
    config.feed_base = server.url("/");
    // Lower than the 9.0.0 in the release document, so the check has an update to offer.
    config.current_version = "2.5.6";
    config.updates_folder = scratch.path() / "updates";
    config.executable = scratch.path() / "bin" / "kemra";
    config.public_key = [key] { return std::optional(key); };

    double ours = best_of([&] {
        updater::Updater updater(config);
        auto started = Clock::now();
        auto handle = updater.check();
        // A failed check is turned into the same result type as a failed download, so one test
        // below reports either.
        auto done = handle ? updater.download(handle.value()["rid"], [](const Json&) {}) : Result<void>(handle.error());
        double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        if (!done)
            fmt::print("  the update failed: {}\n", done.error().message);
        // Done after the time is taken, so each run starts without the previous download and the
        // removal is not counted.
        std::filesystem::remove_all(config.updates_folder);
        return seconds;
    });
    auto fetched = scratch.path() / "fetched";
    // Starting the two programs is part of the time, as it would be for a user running them.
    double alone = best_of([&] {
        auto started = Clock::now();
        auto curl = bench::run_program({ "curl", "-s", "-o", fetched.string(), server.url("/kemra") });
        auto check = bench::run_program({ "minisign", "-Vm", fetched.string(), "-x", signature_file.string(), "-p",
            key_file.string(), "-q" });
        double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        if (curl.status != 0 || check.status != 0)
            fmt::print("  curl or minisign failed ({}, {})\n", curl.status, check.status);
        std::filesystem::remove(fetched);
        return seconds;
    });
    // Below 1 the updater is faster: 1.2 s against 1.0 s gives 1.20 and counts as within the goal.
    double ratio = ours / alone;
    fmt::print("update of {} MB fetched and verified: Kemra {:.3f} s, curl + minisign {:.3f} s, ratio {:.2f} ({})\n",
        mib, ours, alone, ratio, ratio <= GOAL ? "within 1.3x" : "ABOVE 1.3x");
    return 0;
}
