#pragma once

#include "fakes/fake_http_server.h"
#include "fakes/fake_tls_front.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace kemra::fakes {

// yt-dlp's two release hosts in one loopback HTTPS server (a test authority
// of its own, written to `ca_file`):
//   /repos/yt-dlp/yt-dlp/releases/latest                    {"tag_name": tag}
//   /yt-dlp/yt-dlp/releases/download/<tag>/yt-dlp           the asset
//   /yt-dlp/yt-dlp/releases/download/<tag>/SHA2-256SUMS     its digest list
//   /yt-dlp/yt-dlp/releases/latest/download/<file>          the same two files
// The asset is a shell script printing `version`; the faults below change it.
class FakeYtdlpRelease {
public:
    enum class Asset { Runs, ExitsOne, Empty, Missing };
    enum class Sums { Right, Wrong, NoEntry, Missing };
    struct Release {
        std::string tag { "2099.01.01" };
        std::string version { "2099.01.01" };
        Asset asset { Asset::Runs };
        Sums sums { Sums::Right };
        bool api_answers { true };
    };

    explicit FakeYtdlpRelease(std::filesystem::path ca_file);

    void set(Release release);
    // https://127.0.0.1:<port>: the base of both hosts.
    std::string base_url() const;
    const std::filesystem::path& ca_file() const { return m_tls->ca_file(); }
    std::vector<FakeRequest> requests() const { return m_http.requests(); }

    // The asset's body for a release.
    static std::string asset_body(const Release& release);

private:
    FakeResponse file(const std::string& name) const;

    mutable std::mutex m_mutex;
    Release m_release;
    FakeHttpServer m_http;
    std::unique_ptr<FakeTlsFront> m_tls;
};

}
