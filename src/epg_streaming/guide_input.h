#pragma once

#include "core/result.h"
#include "epg_streaming/byte_source.h"
#include "epg_streaming/download_stream.h"
#include "epg_streaming/gzip_source.h"
#include "epg_streaming/program_inserter.h"
#include "epg_streaming/program_spool.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kemra::epg_streaming {

inline constexpr const char* DEFAULT_GUIDE_USER_AGENT = "VLC/3.0.18 LibVLC/3.0.18";
inline constexpr std::size_t GUIDE_SAMPLE_BYTES = 262'144;
// How the failure texts of the imports end.
inline constexpr std::string_view KEEPING_EPG_DATA = "keeping existing EPG data";
inline constexpr std::string_view PRESERVING_CACHE = "preserving existing cache";

// The user agent asked for unless it is blank; then the default one.
std::string guide_user_agent(const std::optional<std::string>& asked);

// The response's Content-Encoding for log lines; "none" when absent or not plain visible ASCII.
std::string content_encoding_of(const ResponseHead& head);

// An optional size the way the logs write it: "Some(1234)" or "None".
std::string optional_debug(const std::optional<std::uint64_t>& value);

// A guide's bytes with the gzip signature looked for in its first two bytes
// and its first 256 KiB (decoded) kept as a sample; reading it yields the
// whole decoded document from its first byte.
class SampledGuide final : public ByteSource {
public:
    explicit SampledGuide(ByteSource& body);
    SampledGuide(const SampledGuide&) = delete;
    SampledGuide& operator=(const SampledGuide&) = delete;

    bool gzip() const { return m_gzip; }
    // A read failure while the two first bytes were taken, or while sampling.
    const std::optional<Error>& probe_error() const { return m_probe_error; }
    const std::optional<Error>& sample_error() const { return m_sample_error; }
    // Whether the sample holds "<programme" or "<tv".
    bool has_xmltv_markup() const { return m_has_markup; }

    Result<std::size_t> read(std::span<char> buffer) override;

private:
    bool m_gzip = false;
    std::optional<Error> m_probe_error;
    std::optional<Error> m_sample_error;
    std::optional<PrefixedSource> m_raw;
    std::optional<GzipSource> m_inflater;
    bool m_has_markup = false;
    std::optional<PrefixedSource> m_input;
};

struct GuideResponse {
    enum class Failure { None, Client, Request, Status };
    std::unique_ptr<GuideDownload> download;
    ResponseHead head;
    Failure failure = Failure::None;
    std::string cause; // the client's error, or the status, with URLs redacted
};

// Sends the GET and waits for the response head; the body then streams in.
GuideResponse fetch_guide(const std::string& url, const std::string& user_agent,
    std::chrono::milliseconds connect_timeout, std::chrono::milliseconds total_timeout);

// Why a finished download must not replace stored data: past its limit, cut
// by the network, not ended, or shorter than announced. `keeping` ends each text.
std::optional<Error> download_failure(const DownloadCells& cells, std::optional<std::uint64_t> content_length,
    std::string_view label, std::string_view keeping);

// Why a parsed guide must not replace stored data: it broke off or went wrong
// before its root element closed.
std::optional<Error> document_failure(
    bool complete, const std::optional<std::string>& xml_error, std::string_view label, std::string_view keeping);

// Hands a spool's batches to an inserter in order, waiting while its channel
// is full; batches the closed channel refuses are dropped with a warning each.
Result<void> send_spooled_batches(
    const std::shared_ptr<ProgramSpool>& spool, BatchChannel& channel, const std::string& source_id);

}
