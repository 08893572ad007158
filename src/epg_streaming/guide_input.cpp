/*
 * Fetches a guide over HTTP, lets its format be checked before the whole of it is read, and words
 * the reasons for not storing it. fetch_guide yields a running download, SampledGuide wraps the
 * body for the parser, and download_failure and document_failure judge the end state afterwards.
 * send_spooled_batches belongs after those checks, because it passes parsed programmes on for
 * storing.
 */
#include "epg_streaming/guide_input.h"

#include "core/byte_count.h"
#include "core/log.h"
#include "core/redact.h"
#include "core/unicode_text.h"

#include <fmt/format.h>

#include <string_view>

namespace kemra::epg_streaming {

std::string guide_user_agent(const std::optional<std::string>& asked)
{
    // Trimming only decides whether the text is blank; a text that is not blank is used with its
    // own spaces.
    return asked && !trim_unicode(*asked).empty() ? *asked : std::string(DEFAULT_GUIDE_USER_AGENT);
}

std::string content_encoding_of(const ResponseHead& head)
{
    auto value = net::find_header(head.headers, "content-encoding");
    if (!value)
        return "none";
    // One byte other than a tab or 32 to 126 discards the whole value, so no control character
    // reaches a log line.
    for (char c : *value) {
        auto byte = static_cast<unsigned char>(c);
        if (!(byte == '\t' || (byte >= 32 && byte <= 126)))
            return "none";
    }
    return std::string(*value);
}

std::string optional_debug(const std::optional<std::uint64_t>& value)
{
    return value ? fmt::format("Some({})", *value) : std::string("None");
}

SampledGuide::SampledGuide(ByteSource& body)
{
    auto first = collect_bytes(body, 2);
    m_probe_error = std::move(first.error);
    m_gzip = is_gzip_signature(first.bytes);
    // The probe has already taken these bytes out of `body`. Putting them in front again lets the
    // inflater, or the parser, start at the first byte. A body shorter than two bytes counts as
    // not gzipped.
    m_raw.emplace(std::move(first.bytes), body);
    ByteSource* decoded = &*m_raw;
    if (m_gzip) {
        m_inflater.emplace(*m_raw);
        decoded = &*m_inflater;
    }
    auto sample = collect_bytes(*decoded, GUIDE_SAMPLE_BYTES);
    m_sample_error = std::move(sample.error);
    // Markup is ASCII, so looking in the raw bytes finds what a lossy text would.
    std::string_view text(sample.bytes.data(), sample.bytes.size());
    // Markup that first appears after 262,144 decoded bytes is not seen here.
    m_has_markup = text.find("<programme") != std::string_view::npos || text.find("<tv") != std::string_view::npos;
    // This source reads through `decoded`, which points at m_inflater or m_raw inside this object,
    // and those read from `body`. So the object cannot be copied, and `body` must outlive it.
    m_input.emplace(std::move(sample.bytes), *decoded);
}

Result<std::size_t> SampledGuide::read(std::span<char> buffer)
{
    return m_input->read(buffer);
}

GuideResponse fetch_guide(const std::string& url, const std::string& user_agent,
    std::chrono::milliseconds connect_timeout, std::chrono::milliseconds total_timeout)
{
    GuideResponse response;
    auto client = net::HttpClient::create({ user_agent });
    if (!client) {
        response.failure = GuideResponse::Failure::Client;
        response.cause = redact_text(client.error().message);
        return response;
    }
    response.download = GuideDownload::start(
        client.release_value(), GuideRequest { url, user_agent, connect_timeout, total_timeout });
    auto head = response.download->wait_head();
    if (!head) {
        response.failure = GuideResponse::Failure::Request;
        response.cause = redact_text(head.error().message);
        response.download.reset();
        return response;
    }
    response.head = head.release_value();
    // Only a 2xx status keeps the download; each failure leaves `download` null, so callers must
    // look at `failure` before using it.
    if (response.head.status < 200 || response.head.status >= 300) {
        response.failure = GuideResponse::Failure::Status;
        response.cause = response.head.status_text.empty()
            ? fmt::format("HTTP status {}", response.head.status)
            : fmt::format("HTTP status {} {}", response.head.status, response.head.status_text);
        response.download.reset();
    }
    return response;
}

std::optional<Error> download_failure(const DownloadCells& cells, std::optional<std::uint64_t> content_length,
    std::string_view label, std::string_view keeping)
{
    // A limit of 0 means that none was exceeded. The checks run in order and the first that
    // applies gives the text.
    if (auto limit = cells.exceeded_limit.load())
        return Error::format("EPG download for {} exceeds the limit of {}; {}", label, byte_count_text(limit), keeping);
    if (cells.network_error)
        return Error::format("EPG download for {} was interrupted by a network error; {}", label, keeping);
    if (!cells.download_complete)
        return Error::format("EPG download for {} did not complete; {}", label, keeping);
    std::uint64_t received = cells.bytes_received;
    // Without an announced length this check is skipped. Only a shortfall counts: 900 bytes of
    // 1000 fail, 1100 of 1000 pass.
    if (content_length && received < *content_length)
        return Error::format("Incomplete EPG download: expected {} bytes but got {}; {}", *content_length, received, keeping);
    return std::nullopt;
}

std::optional<Error> document_failure(
    bool complete, const std::optional<std::string>& xml_error, std::string_view label, std::string_view keeping)
{
    // A document that is complete passes even when `xml_error` holds a text.
    if (complete)
        return std::nullopt;
    return Error::format("EPG data from {} is incomplete or malformed ({}); {}", label,
        redact_text(xml_error.value_or("the document ended early")), keeping);
}

Result<void> send_spooled_batches(
    const std::shared_ptr<ProgramSpool>& spool, BatchChannel& channel, const std::string& source_id)
{
    // Writing has to be finished before batches are read back; if that fails, nothing has been
    // sent yet.
    KEMRA_TRY(spool->finish_writing());
    for (std::size_t index = 0; index < spool->batch_count(); ++index) {
        // A batch names the spool and an index and leaves its first field empty. A refusal does
        // not end the loop.
        if (!channel.send(PendingBatch { {}, spool, index }))
            log::logger("kemra::epg_streaming")
                ->warn("[EPG] Inserter channel closed while draining spool for source {}", source_id);
    }
    return {};
}

}
