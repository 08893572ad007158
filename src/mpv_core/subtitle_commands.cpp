/*
 * Adds external subtitle files to the player and removes them again, on whichever engine is in
 * use. Adding settles on a path, checks it, sends "sub-add" and returns that path to the page.
 * Removing finds the track by comparing its external file name with the given path, so it needs
 * the path that adding returned, which may differ from the one the page first sent.
 */
#include "mpv_core/command_support.h"
#include "mpv_core/in_process_player.h"
#include "mpv_core/lib_error.h"
#include "mpv_core/mpv_handle.h"
#include "mpv_core/player_engine.h"
#include "mpv_core/sidecar_link.h"
#include "mpv_core/stream_address.h"
#include "mpv_core/subtitles.h"

#include <fmt/format.h>

#include <filesystem>
#include <optional>

namespace kemra::mpv_core {

namespace {

using shell::CommandContext;

// Blank text counts as absent, so a title of spaces behaves like no title; "  English " becomes
// "English".
std::optional<std::string> trimmed_text(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    auto first = text->find_first_not_of(" \t\n\r\f\v");
    if (first == std::string::npos)
        return std::nullopt;
    auto last = text->find_last_not_of(" \t\n\r\f\v");
    return text->substr(first, last - first + 1);
}

// The "sub-add" arguments: path and flag, then the title, then the language
// (which is sent only with a title).
std::vector<std::string> sub_add_arguments(const std::string& path, const std::string& flag,
    const std::optional<std::string>& title, const std::optional<std::string>& lang)
{
    std::vector<std::string> arguments { path, flag };
    // The arguments go by position: without a title, the language would land in the title's place.
    if (title) {
        arguments.push_back(*title);
        if (lang)
            arguments.push_back(*lang);
    }
    return arguments;
}

Result<Json> add_subtitle(CommandContext& ctx)
{
    KEMRA_TRY(require_player_state(ctx));
    auto file_path = KEMRA_TRY(ctx.args().required<std::string>("filePath"));
    auto flag_arg = KEMRA_TRY(ctx.args().optional<std::string>("flag"));
    auto title_arg = KEMRA_TRY(ctx.args().optional<std::string>("title"));
    auto lang_arg = KEMRA_TRY(ctx.args().optional<std::string>("lang"));
    auto& app = ctx.app();

    auto path = download_jellyfin_subtitle(app, file_path);
    // Checks the path that came out of the download step, since that is what the player will open,
    // not the argument as it was sent.
    if (auto allowed = check_subtitle_address(path); !allowed)
        return Error::format("sub-add error: {}", allowed.error().message);
    // An empty flag counts as missing; "select" makes the player switch to the new track at once.
    std::string flag = flag_arg && !flag_arg->empty() ? *flag_arg : "select";
    auto title = trimmed_text(title_arg);
    auto lang = title ? trimmed_text(lang_arg) : std::nullopt;
    auto full = sub_add_arguments(path, flag, title, lang);
    auto plain = sub_add_arguments(path, flag, std::nullopt, std::nullopt);

    if (is_sidecar_engine(app)) {
        auto to_json = [](const std::vector<std::string>& arguments) { return std::vector<Json>(arguments.begin(), arguments.end()); };
        auto added = sidecar::ipc_request(app, "sub-add", to_json(full));
        // A second try without title and language, for a player that refuses the longer form. With
        // no title both lists are equal, so repeating would gain nothing.
        if (!added && title)
            added = sidecar::ipc_request(app, "sub-add", to_json(plain));
        KEMRA_TRY(std::move(added));
        return path;
    }
    auto player = current_player(app);
    // Without an in-process player the command still succeeds and returns the path, though no
    // track was added.
    if (!player)
        return path;
    // libmpv takes C strings, so a NUL would cut the text short and the player would open another
    // path than the one checked.
    if (path.find('\0') != std::string::npos || flag.find('\0') != std::string::npos)
        return Error { "sub-add error: the path or flag contains a NUL character" };
    full.insert(full.begin(), "sub-add");
    plain.insert(plain.begin(), "sub-add");
    int status = player->command_status(full);
    // libmpv reports errors as negative numbers; the status of the last attempt is the one that
    // ends up in the message.
    if (status < 0 && title)
        status = player->command_status(plain);
    if (status < 0)
        return Error::format("sub-add error: {}", status);
    return path;
}

// Returns the first external subtitle track whose file name equals the path exactly and whose id
// is a positive integer. Entries with missing or oddly typed fields are skipped, not treated as
// errors.
std::optional<std::int64_t> external_track_id(const Json& tracks, const std::string& file_path)
{
    if (!tracks.is_array())
        return std::nullopt;
    for (const auto& track : tracks) {
        if (!track.is_object())
            continue;
        auto type = track.find("type");
        auto external = track.find("external");
        auto filename = track.find("external-filename");
        auto id = track.find("id");
        // Each comparison with end() must stay in front of the access to the same field, because a
        // missing key has no value to read.
        if (type == track.end() || *type != "sub" || external == track.end() || *external != true
            || filename == track.end() || !filename->is_string() || *filename != file_path || id == track.end()
            || !id->is_number_integer())
            continue;
        if (auto number = id->get<std::int64_t>(); number > 0)
            return number;
    }
    return std::nullopt;
}

Result<Json> remove_subtitle(CommandContext& ctx)
{
    KEMRA_TRY(require_player_state(ctx));
    auto file_path = KEMRA_TRY(ctx.args().required<std::string>("filePath"));
    auto& app = ctx.app();
    bool sidecar_engine = is_sidecar_engine(app);

    std::optional<std::int64_t> id;
    std::shared_ptr<MpvHandle> player;
    if (sidecar_engine) {
        id = external_track_id(KEMRA_TRY(sidecar::ipc_request(app, "get_property", { "track-list" })), file_path);
    } else if ((player = current_player(app))) {
        id = external_track_id(libmpv_get_track_list(app), file_path);
    }
    // An unknown track is no error, and the file is left alone. Past this point the in-process
    // branch can use player without a test, since an id is found there only when a player exists.
    if (!id)
        return Json {};

    if (sidecar_engine) {
        KEMRA_TRY(sidecar::ipc_request(app, "sub-remove", { *id }));
    } else if (auto removed = player->command({ "sub-remove", std::to_string(*id) }); !removed) {
        return Error::format("sub-remove error: {}", removed.error().message);
    }
    // Runs only after the track is gone, so a failed removal keeps the file for the track still
    // loaded. Paths that is_own_temp_subtitle does not accept are never deleted, and a failed
    // deletion does not fail the command.
    if (is_own_temp_subtitle(app, file_path)) {
        std::error_code ignored;
        std::filesystem::remove(file_path, ignored);
    }
    return Json {};
}

}

void add_subtitle_commands(std::vector<shell::CommandBinding>& out)
{
    out.push_back({ "mpv_add_subtitle", add_subtitle });
    out.push_back({ "mpv_remove_subtitle", remove_subtitle });
}

}
