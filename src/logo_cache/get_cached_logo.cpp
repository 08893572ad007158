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
    if (lease.client().last_failure() == net::TransferFailure::TooLarge)
        return Error::format("logo larger than {} bytes", MAX_LOGO_BYTES);
    if (!response)
        return response.release_error();
    if (!response.value().ok())
        return Error::format("HTTP status {}", response.value().status);
    return std::move(response.value().body);
}

// Runs one statement on the shared connection; failures are dropped, since
// the logo is answered whatever the bookkeeping does.
template <typename Bind>
void write_ignoring_failure(LogoCacheState& state, const char* sql, Bind bind)
{
    (void)with_shared_logo_db(state, [&](SharedLogoDb& db) -> Result<void> {
        auto* statement = KEMRA_TRY(db.statement(sql));
        bind(*statement);
        return statement->run();
    });
}

constexpr const char* RECORD_FAILURE
    = "INSERT INTO logo_cache_meta (url_hash, original_url, fail_count, last_failed_at, file_ext, file_size)\n"
      "VALUES (?1, ?2, 1, ?3, ?4, 0)\n"
      "ON CONFLICT(url_hash) DO UPDATE SET\n"
      "fail_count = logo_cache_meta.fail_count + 1,\n"
      "last_failed_at = excluded.last_failed_at;";

constexpr const char* RECORD_SUCCESS
    = "INSERT INTO logo_cache_meta (url_hash, original_url, last_fetched, fail_count, last_failed_at, file_ext, file_size)\n"
      "VALUES (?1, ?2, ?3, 0, NULL, ?4, ?5)\n"
      "ON CONFLICT(url_hash) DO UPDATE SET\n"
      "last_fetched = excluded.last_fetched,\n"
      "fail_count = 0,\n"
      "last_failed_at = NULL,\n"
      "file_ext = excluded.file_ext,\n"
      "file_size = excluded.file_size;";

void record_failure(LogoCacheState& state, const std::string& hash, std::string_view url, std::string_view extension, std::int64_t now)
{
    write_ignoring_failure(state, RECORD_FAILURE,
        [&](db::Statement& statement) {
            statement.bind(1, hash);
            statement.bind(2, url);
            statement.bind(3, now);
            statement.bind(4, extension);
        });
}

void record_success(LogoCacheState& state, const std::string& hash, std::string_view url, std::string_view extension,
    std::int64_t now, std::int64_t size)
{
    write_ignoring_failure(state, RECORD_SUCCESS,
        [&](db::Statement& statement) {
            statement.bind(1, hash);
            statement.bind(2, url);
            statement.bind(3, now);
            statement.bind(4, extension);
            statement.bind(5, size);
        });
}

}

Result<std::string> get_cached_logo(LogoCacheState& state, std::string_view url, std::int64_t now)
{
    if (url.find_first_not_of(WHITE_SPACE) == std::string_view::npos)
        return Error { EMPTY_URL };
    KEMRA_TRY(init_logo_cache_db(state));
    const std::string hash = logo_url_hash(url);
    const std::string extension = logo_extension_from_url(url);

    if (auto row = KEMRA_TRY(read_row(state, hash))) {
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
        record_failure(state, hash, url, extension, now);
        return Error { DOWNLOAD_FAILED };
    }
    if (auto written = shell::write_file_atomically(logo_file_path(state, hash, extension), body.value(), 0644, shell::WriteSync::Replace); !written)
        log::logger("kemra::logo_cache")->warn("[LogoCache] {}", written.error().message);
    record_success(state, hash, url, extension, now, static_cast<std::int64_t>(body.value().size()));
    return logo_data_url(extension, body.value());
}

}
