/*
 * Loads the completed and partial recordings into one list for the clean-up.
 * list_finished_recordings runs the query and hands each row to read_finished, which fills the
 * plain fields and lets add store the texts and their offsets.
 */
#include "dvr/cleanup/finished_recordings.h"

#include "core/nul_byte.h"
#include "dvr/store_support.h"

namespace kemra::dvr {

namespace {

Result<void> read_finished(const db::RowReader& row, FinishedRecordings& list)
{
    FinishedRecording recording;
    recording.id = KEMRA_TRY(row.get<std::int64_t>("id"));
    recording.size_bytes = KEMRA_TRY(row.get<std::optional<std::int64_t>>("size_bytes"));
    auto actual_end = KEMRA_TRY(row.get<std::optional<std::int64_t>>("actual_end"));
    auto created_at = KEMRA_TRY(row.get<std::int64_t>("created_at"));
    recording.ended = actual_end.value_or(created_at);
    recording.kept_by_user = KEMRA_TRY(row.get<std::string_view>("auto_delete_policy")) == "never";
    auto path = KEMRA_TRY(row.get<std::string_view>("file_path"));
    KEMRA_TRY(refuse_nul_byte(path, "file_path"));
    auto title = KEMRA_TRY(row.get<std::string_view>("program_title"));
    // The last step, so a row that fails any read or the NUL check above leaves nothing behind in
    // the list.
    list.add(recording, path, title);
    return {};
}

}

std::size_t FinishedRecordings::keep(std::string_view text)
{
    // An offset stays right when the buffer grows and moves, where a pointer would not. In an
    // empty list a 7-byte path is kept at 0 and its NUL at 7, so the title starts at 8.
    std::size_t at = m_texts.size();
    m_texts.append(text);
    m_texts.push_back('\0');
    return at;
}

void FinishedRecordings::add(FinishedRecording row, std::string_view path, std::string_view title)
{
    // Whatever offsets the caller's row carried are overwritten here.
    row.path_at = keep(path);
    row.title_at = keep(title);
    row.title_size = title.size();
    rows.push_back(row);
}

Result<FinishedRecordings> list_finished_recordings(const DvrDatabase& database)
{
    auto connection = KEMRA_TRY(database.get_connection());
    auto statement = KEMRA_TRY(db::Statement::prepare(connection.handle(),
        "SELECT id, file_path, program_title, size_bytes, actual_end, created_at, auto_delete_policy FROM dvr_recordings "
        "WHERE status IN ('completed', 'partial') ORDER BY actual_end DESC"));
    FinishedRecordings list;
    KEMRA_TRY(store::for_each_readable(statement, [&](const db::RowReader& row) { return read_finished(row, list); },
        "recording"));
    return list;
}

}
