/*
 * Serves a made-up yt-dlp release: the latest-tag API, the asset and its digest list. A plain HTTP
 * server holds the handlers, and a TLS front made after it, since it needs that server's port,
 * passes requests on. The handlers read the current release under the mutex when asked, so set()
 * changes what the `latest` paths answer; paths with a tag exist only once set() has registered
 * them.
 */
#include "fakes/fake_ytdlp_release.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <array>
#include <cstdio>

namespace kemra::fakes {

namespace {

// Each byte gives two lowercase digits with a leading zero, 10 as `0a`, so the 32-byte digest
// becomes 64 characters.
std::string sha256_hex(const std::string& bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

}

FakeYtdlpRelease::FakeYtdlpRelease(std::filesystem::path ca_file)
{
    m_http.route("/repos/yt-dlp/yt-dlp/releases/latest", [this](const FakeRequest&) {
        std::lock_guard lock(m_mutex);
        if (!m_release.api_answers)
            return FakeResponse { .status = 503, .body = "down" };
        return FakeResponse { .headers = { { "Content-Type", "application/json" } },
            .body = nlohmann::json { { "tag_name", m_release.tag } }.dump() };
    });
    for (const char* name : { "yt-dlp", "SHA2-256SUMS" }) {
        m_http.route(std::string("/yt-dlp/yt-dlp/releases/latest/download/") + name, [this, name](const FakeRequest&) { return file(name); });
    }
    m_tls = std::make_unique<FakeTlsFront>(m_http.port(), std::vector<std::string> { "localhost" }, std::move(ca_file));
}

void FakeYtdlpRelease::set(Release release)
{
    std::lock_guard lock(m_mutex);
    m_release = std::move(release);
    // The tag comes from m_release because `release` has been moved from. The handlers keep `name`
    // by value; it points to a string literal and so outlives the loop.
    for (const char* name : { "yt-dlp", "SHA2-256SUMS" }) {
        m_http.route("/yt-dlp/yt-dlp/releases/download/" + m_release.tag + "/" + name, [this, name](const FakeRequest&) { return file(name); });
    }
}

std::string FakeYtdlpRelease::base_url() const
{
    return "https://127.0.0.1:" + std::to_string(m_tls->port());
}

std::string FakeYtdlpRelease::asset_body(const Release& release)
{
    switch (release.asset) {
    case Asset::Runs: return "#!/bin/sh\necho '" + release.version + "'\n";
    case Asset::ExitsOne: return "#!/bin/sh\nexit 1\n";
    // Neither has any bytes; file() tells them apart by answering 404 for Missing.
    case Asset::Empty:
    case Asset::Missing: return {};
    }
    return {};
}

FakeResponse FakeYtdlpRelease::file(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto body = asset_body(m_release);
    if (name == "yt-dlp") {
        if (m_release.asset == Asset::Missing)
            return FakeResponse { .status = 404, .body = "Not Found" };
        return FakeResponse { .headers = { { "Content-Type", "application/octet-stream" } }, .body = body };
    }
    // Hashed from the body the asset path serves, so the list follows whatever asset is set.
    std::string digest = sha256_hex(body);
    switch (m_release.sums) {
    case Sums::Missing: return FakeResponse { .status = 404, .body = "Not Found" };
    case Sums::Wrong: digest = sha256_hex(body + "changed"); break;
    // Both names begin with `yt-dlp` but neither equals it, so a client has to compare whole names
    // to notice that its entry is absent.
    case Sums::NoEntry: return FakeResponse { .body = digest + "  yt-dlp.exe\n" + digest + "  yt-dlp_linux\n" };
    case Sums::Right: break;
    }
    return FakeResponse { .body = digest + "  yt-dlp.exe\n" + digest + "  yt-dlp\n" };
}

}
