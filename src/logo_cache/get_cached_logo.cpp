/*
 * Answers a logo as a data: URL, from disk when the stored file agrees with its database row and
 * from the network otherwise. get_cached_logo first makes sure the database is ready, then reads
 * the row by the URL's hash, tries the file, applies the back-off and only then downloads. The
 * outcome is recorded as a success or failure row, which steers the next lookup. Reads use the
 * shared connection, while row changes go through write_logo_row.
 */
#include "logo_cache/get_cached_logo.h"

#include "core/log.h"
#include "core/redact.h"
#include "db/statement.h"
#include "logo_cache/logo_cache_db.h"
#include "logo_cache/logo_files.h"
#include "logo_cache/logo_keys.h"
#include "shell/store.h"

#include <optional>

namespace kemra::logo_cache {

namespace {

constexpr const char* WHITE_SPACE = " \t\n\r\f\v";

// The part of a row that a lookup needs. A file_size of 0 means no logo is stored, and
// last_failed_at is empty when the column is NULL.
struct MetaRow {
    std::string file_ext;
    std::int64_t file_size = 0;
    std::int64_t fail_count = 0;
    std::optional<std::int64_t> last_failed_at;
};

constexpr const char* SELECT_ROW = "SELECT file_ext, file_size, fail_count, last_failed_at FROM logo_cache_meta WHERE url_hash = ?1";

Result<std::optional<MetaRow>> read_row(LogoCacheState& state, const std::string& hash)
{
    return with_shared_logo_db(state, [&](SharedLogoDb& db) -> Result<std::optional<MetaRow>> {
        // The statement belongs to the shared database, so the row is copied out and the pointer
        // stays inside this callback.
        auto* statement = KEMRA_TRY(db.statement(SELECT_ROW));
        statement->bind(1, hash);
        if (!KEMRA_TRY(statement->step()))
            return std::optional<MetaRow> {};
        MetaRow row;
        row.file_ext = statement->column_text(0);
        row.file_size = statement->column_int64(1);
        row.fail_count = statement->column_int64(2);
        if (!statement->column_is_null(3))
            row.last_failed_at = statement->column_int64(3);
        // Ends the read at once; a cached statement left on its row would keep a read transaction
        // open.
        statement->reset();
        return std::optional<MetaRow> { std::move(row) };
    });
}

bool is_dead(const MetaRow& row, std::int64_t now)
{
    // A failure stamped in the future (the clock went back) counts as recent.
    return row.fail_count >= DEAD_AFTER_FAILURES && row.last_failed_at
        && now - *row.last_failed_at < DEAD_WINDOW_SECONDS;
}

Result<std::string> download(LogoCacheState& state, std::string_view url)
{
    auto lease = KEMRA_TRY(state.clients->borrow());
    net::HttpRequest request;
    // URL parsers drop surrounding white space; the row and file keep the URL as given.
    const auto first = url.find_first_not_of(WHITE_SPACE);
    request.url = std::string(url.substr(first, url.find_last_not_of(WHITE_SPACE) - first + 1));
    request.total_timeout = LOGO_DOWNLOAD_TIMEOUT;
    request.max_body_bytes = MAX_LOGO_BYTES;
    auto response = lease.client().perform(request);
    // Asked before the response is looked at, so an oversized body is reported with its limit.
    if (lease.client().last_failure() == net::TransferFailure::TooLarge)
        return Error::format("logo larger than {} bytes", MAX_LOGO_BYTES);
    if (!response)
        return response.release_error();
    // Keeps the body of an error page from being stored as a logo.
    if (!response.value().ok())
        return Error::format("HTTP status {}", response.value().status);
    return std::move(response.value().body);
}

// The logo is answered whatever its bookkeeping does; a row that could not be
// written is only logged.
void record(LogoCacheState& state, LogoRowChange change, std::string_view url)
{
    if (auto written = write_logo_row(state, std::move(change)); !written)
        log::logger("kemra::logo_cache")->warn("[LogoCache] Row for {} not recorded: {}", redact_url(url), written.error().message);
}

}

Result<std::string> get_cached_logo(LogoCacheState& state, std::string_view url, std::int64_t now)
{
    if (url.find_first_not_of(WHITE_SPACE) == std::string_view::npos)
        return Error { EMPTY_URL };
    KEMRA_TRY(init_logo_cache_db(state));
    const std::string hash = logo_url_hash(url);
    const std::string extension = logo_extension_from_url(url);

    // A missing row leads on to the download, but a failed read ends the lookup with its error.
    if (auto row = KEMRA_TRY(read_row(state, hash))) {
        // The stored file is tried before the back-off, so a logo on disk is still answered after
        // repeated failures. Its name uses the row's extension, not the one derived from the URL
        // now.
        if (row->file_size != 0) {
            // Files are renamed into place whole, so a read sees an old or a new
            // logo; one cut short by a power loss has the wrong size and is fetched again.
            auto bytes = read_logo_file(logo_file_path(state, hash, row->file_ext));
            if (bytes && static_cast<std::int64_t>(bytes->size()) == row->file_size)
                return logo_data_url(row->file_ext, *bytes);
        }
        if (is_dead(*row, now))
            return Error { MARKED_DEAD };
    }

    auto body = download(state, url);
    if (!body) {
        log::logger("kemra::logo_cache")->debug("[LogoCache] Download of {} failed: {}", redact_url(url), body.error().message);
        record(state, { .kind = LogoRowChange::Kind::Failure, .url_hash = hash, .url = std::string(url), .extension = extension, .now = now }, url);
        // The caller gets this fixed message; the cause goes only to the debug log.
        return Error { DOWNLOAD_FAILED };
    }
    // The file is written before its row, so a new row does not announce a file still to come. A
    // failed write does not stop the answer: a later lookup that finds the file absent or of
    // another size downloads it again.
    if (auto written = shell::write_file_atomically(logo_file_path(state, hash, extension), body.value(), 0644, shell::WriteSync::Replace); !written)
        log::logger("kemra::logo_cache")->warn("[LogoCache] {}", written.error().message);
    record(state,
        { .kind = LogoRowChange::Kind::Success,
            .url_hash = hash,
            .url = std::string(url),
            .extension = extension,
            .now = now,
            .size = static_cast<std::int64_t>(body.value().size()) },
        url);
    return logo_data_url(extension, body.value());
}

}
