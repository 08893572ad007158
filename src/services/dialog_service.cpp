/*
 * Serves the page's file choosers and message boxes, plus a test command that sets the next
 * dialog's answer in advance. Each handler first turns the page's arguments into an options struct
 * and answers with an error if one is malformed, so no dialog opens for a bad call. The dialog
 * then reports to a callback, which answers the page. Paths chosen in the open and save dialogs
 * are added to the file scope before the page learns them, which is what lets later file commands
 * reach them.
 */
#include "core/nul_byte.h"
#include "platform/dialogs.h"
#include "services/fs_scope.h"
#include "services/preset_dialogs.h"
#include "services/service_ops.h"
#include "services/service_set.h"

namespace kemra::services {

namespace {

using platform::MessageButtons;
using platform::MessageKind;

// No `filters` argument gives an empty list. One malformed entry refuses the whole list, so a
// filter is not dropped silently.
Result<std::vector<platform::FileFilter>> filters_arg(shell::CommandContext& ctx)
{
    auto value = KEMRA_TRY(ctx.args().optional<Json>("filters"));
    std::vector<platform::FileFilter> filters;
    if (!value)
        return filters;
    auto invalid = [&] {
        return Error::format("invalid args `filters` for command `{}`: expected a list of {{name, extensions}}",
            ctx.command());
    };
    if (!value->is_array())
        return invalid();
    for (const auto& item : *value) {
        // The order matters: `contains` must come before the subscript, since reading a missing
        // key of a constant JSON object is undefined.
        if (!item.is_object() || !item.contains("name") || !item["name"].is_string() || !item.contains("extensions")
            || !item["extensions"].is_array())
            return invalid();
        platform::FileFilter filter { item["name"].get<std::string>(), {} };
        for (const auto& extension : item["extensions"]) {
            // An empty extension list passes, but a single item that is not a string fails the
            // call.
            if (!extension.is_string())
                return invalid();
            filter.extensions.push_back(extension.get<std::string>());
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

// The arguments the open and the save dialog share.
template <typename Options>
Result<void> chooser_args(shell::CommandContext& ctx, Options& options)
{
    // Works for any options type with filters, default_path and title. The first bad argument
    // returns its error and leaves the later members unset.
    options.filters = KEMRA_TRY(filters_arg(ctx));
    options.default_path = KEMRA_TRY(ctx.args().optional<std::string>("defaultPath")).value_or("");
    // A path handed to the system as a C string would end at a NUL byte and name something else.
    KEMRA_TRY(refuse_nul_byte(options.default_path.native(), "path"));
    options.title = KEMRA_TRY(ctx.args().optional<std::string>("title")).value_or("");
    return {};
}

Result<MessageKind> kind_arg(shell::CommandContext& ctx)
{
    // A missing kind counts as info, while an unknown one, such as "question", is an error and not
    // a fallback.
    auto kind = KEMRA_TRY(ctx.args().optional<std::string>("kind")).value_or("info");
    if (kind == "info")
        return MessageKind::Info;
    if (kind == "warning")
        return MessageKind::Warning;
    if (kind == "error")
        return MessageKind::Error;
    return Error::format("invalid args `kind` for command `{}`: expected info, warning or error", ctx.command());
}

Result<platform::MessageDialogOptions> message_args(shell::CommandContext& ctx, MessageButtons buttons)
{
    platform::MessageDialogOptions options;
    options.message = KEMRA_TRY(ctx.args().required<std::string>("message"));
    options.title = KEMRA_TRY(ctx.args().optional<std::string>("title")).value_or("");
    options.kind = KEMRA_TRY(kind_arg(ctx));
    options.buttons = buttons;
    // An empty label means the page gave none; the dialog implementation receives it as it is.
    options.ok_label = KEMRA_TRY(ctx.args().optional<std::string>("okLabel")).value_or("");
    options.cancel_label = KEMRA_TRY(ctx.args().optional<std::string>("cancelLabel")).value_or("");
    return options;
}

void add_message_op(shell::Dispatcher& dispatcher, const char* name, MessageButtons buttons,
    std::shared_ptr<platform::Dialogs> dialogs)
{
    add_deferred_op(dispatcher, std::string("plugin:dialog|") + name,
        [dialogs, buttons](shell::CommandContext& ctx, shell::Responder respond) {
            auto options = message_args(ctx, buttons);
            if (!options)
                return respond(options.release_error());
            dialogs->message(options.release_value(),
                guarded_finish(ctx, respond, [buttons](const shell::Responder& respond, platform::MessageAnswer answer) {
                    // A plain message has nothing to decide and answers null. The two-button forms
                    // answer true for Ok and false for every other answer.
                    if (buttons == MessageButtons::Ok)
                        respond(Json {});
                    else
                        respond(answer == platform::MessageAnswer::Ok);
                }));
        });
}

// Accepts exactly one of two forms: a list of absolute paths, or `cancel: true`. An answer without
// paths stands for a cancelled dialog, which is why an empty list is refused instead of being
// taken as a cancel.
Result<PresetAnswer> preset_answer_args(shell::CommandContext& ctx)
{
    auto paths = KEMRA_TRY(ctx.args().optional<std::vector<std::string>>("paths"));
    auto cancel = KEMRA_TRY(ctx.args().optional<bool>("cancel"));
    auto invalid = [&](std::string_view key, std::string_view expected) {
        return Error::format(fmt::runtime(shell::texts::INVALID_ARGS), key, ctx.command(), expected);
    };
    // Tests whether the arguments are present, not their values, so `paths` together with `cancel:
    // false` is refused too.
    if (paths && cancel)
        return invalid("paths", "give either `paths` or `cancel`, not both");
    if (cancel) {
        if (!*cancel)
            return invalid("cancel", "expected true (a cancelled dialog)");
        return PresetAnswer {};
    }
    if (!paths || paths->empty())
        return invalid("paths", "expected a list of one or more absolute paths, or `cancel: true`");
    PresetAnswer answer;
    for (const auto& text : *paths) {
        KEMRA_TRY(refuse_nul_byte(text, "path"));
        std::filesystem::path path(text);
        // Checked one by one, so the message names the offending entry; no partial answer is kept
        // when a later path fails.
        if (!path.is_absolute())
            return invalid("paths", fmt::format("`{}` is not an absolute path", text));
        answer.paths.push_back(std::move(path));
    }
    return answer;
}

}

void register_dialog_test_command(shell::Dispatcher& dispatcher, std::shared_ptr<PresetDialogs> dialogs)
{
    add_op(dispatcher, "e2e_set_next_dialog_answer", shell::RunMode::Sync,
        [dialogs](shell::CommandContext& ctx) -> Result<Json> {
            // The inner try returns an argument error before the preset is touched; the outer one
            // passes on a refusal from the preset dialogs themselves.
            KEMRA_TRY(dialogs->set_next_answer(KEMRA_TRY(preset_answer_args(ctx))));
            return Json {};
        });
}

void register_dialog_service(
    shell::Dispatcher& dispatcher, std::shared_ptr<platform::Dialogs> dialogs, std::shared_ptr<FsScope> scope)
{
    add_deferred_op(dispatcher, "plugin:dialog|open",
        [dialogs, scope](shell::CommandContext& ctx, shell::Responder respond) {
            // A lambda called on the spot, because the try macro returns a Result from the
            // function around it and the handler itself returns nothing.
            auto options = [&]() -> Result<platform::OpenDialogOptions> {
                platform::OpenDialogOptions options;
                options.multiple = KEMRA_TRY(ctx.args().optional<bool>("multiple")).value_or(false);
                options.directory = KEMRA_TRY(ctx.args().optional<bool>("directory")).value_or(false);
                KEMRA_TRY(chooser_args(ctx, options));
                return options;
            }();
            if (!options)
                return respond(options.release_error());
            // Copied now, since the options are given away in the next call and the callback still
            // needs both flags.
            bool multiple = options.value().multiple;
            bool directory = options.value().directory;
            dialogs->open(options.release_value(),
                guarded_finish(ctx, respond,
                    [scope, multiple, directory](
                        const shell::Responder& respond, std::optional<std::vector<std::filesystem::path>> chosen) {
                        // A cancelled dialog is not an error: the page gets null.
                        if (!chosen || chosen->empty())
                            return respond(Json {});
                        Json paths = Json::array();
                        for (const auto& path : *chosen) {
                            // The `directory` flag decides how far the grant reaches: a folder
                            // opens everything below it, a file only itself.
                            scope->allow_chosen(path, directory);
                            paths.push_back(path.string());
                        }
                        // The shape follows the request, not the count: with `multiple` set, one
                        // chosen file still comes back as a list of one.
                        respond(multiple ? paths : paths[0]);
                    }));
        });

    add_deferred_op(dispatcher, "plugin:dialog|save",
        [dialogs, scope](shell::CommandContext& ctx, shell::Responder respond) {
            auto options = [&]() -> Result<platform::SaveDialogOptions> {
                platform::SaveDialogOptions options;
                KEMRA_TRY(chooser_args(ctx, options));
                return options;
            }();
            if (!options)
                return respond(options.release_error());
            dialogs->save(options.release_value(),
                guarded_finish(ctx, respond,
                    [scope](const shell::Responder& respond, std::optional<std::filesystem::path> chosen) {
                        if (!chosen)
                            return respond(Json {});
                        // The file need not exist yet, as the scope resolves the part of the path
                        // that does and keeps the rest.
                        scope->allow_chosen(*chosen, false);
                        respond(chosen->string());
                    }));
        });

    // The three commands share one handler and differ only in their buttons, which also decide
    // whether the answer is null or a boolean.
    add_message_op(dispatcher, "message", MessageButtons::Ok, dialogs);
    add_message_op(dispatcher, "ask", MessageButtons::YesNo, dialogs);
    add_message_op(dispatcher, "confirm", MessageButtons::OkCancel, dialogs);
}

}
