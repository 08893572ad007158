/*
 * Binds the local library's commands: scanning a folder, checking a path, and reading, saving and
 * deleting the OpenSubtitles credentials. The scan and the path check return their result
 * directly. The credential commands answer later through a Responder, and all three go through
 * with_vault, which checks the vault's state before their own work runs. They share one vault
 * entry, named by OPENSUBTITLES_CREDENTIALS_KEY.
 */
#include "local_lib/commands.h"

#include "local_lib/opensubtitles_credentials.h"
#include "local_lib/path_check.h"
#include "local_lib/scan_video_files.h"
#include "platform/credential_vault.h"
#include "shell/app_handle.h"

#include <memory>
#include <utility>

namespace kemra::local_lib {

namespace {

using shell::CommandContext;
using shell::Responder;
using Vault = platform::CredentialVault;

Result<Json> scan_local_folder(CommandContext& ctx)
{
    auto folder = KEMRA_TRY(ctx.args().required<std::string>("folder"));
    auto min_size_mb = KEMRA_TRY(ctx.args().optional<std::uint64_t>("minSizeMb"));
    auto found = KEMRA_TRY(scan_video_files(folder, min_size_mb));
    // Starting from an explicit array makes a scan without matches answer [] and not null.
    Json list = Json::array();
    for (const auto& entry : found)
        list.push_back(to_json(entry));
    return list;
}

// Puts the phrase in front of the cause's message; nothing else of the cause is carried over.
Error prefixed(std::string_view phrase, const Error& cause)
{
    return Error { std::string(phrase) + cause.message };
}

// Runs `work(vault, respond)` once the vault is known to be usable; an unusable
// vault (no bus, no service, locked) answers the keyring error instead. Every
// callback runs under the dispatcher's catch-all.
template <typename Work>
void with_vault(CommandContext& ctx, Responder respond, Work work)
{
    auto vault = ctx.state<Vault>("vault");
    if (!vault)
        return respond(vault.release_error());
    // The callback below may run after this function has returned and ctx is gone, so it holds the
    // vault pointer, the command name, the responder and the work itself.
    std::shared_ptr<Vault> shared = vault.release_value();
    std::string command = ctx.command();
    shared->state([shared, command, respond = std::move(respond), work = std::move(work)](platform::VaultState state) {
        shell::run_guarded(command, respond, [&] {
            if (state != platform::VaultState::Available)
                return respond(prefixed("Keyring error: ", platform::vault_unavailable(state)));
            // The work gets a wrapped responder, because its vault callbacks may run after the
            // outer guard has ended. Work must answer through it and not through the original
            // responder.
            work(*shared, [command, respond](Result<Json> answer) {
                shell::run_guarded(command, respond, [&] { respond(std::move(answer)); });
            });
        });
    });
}

// Answers [username, password]. An entry that does not exist and a secret that cannot be split
// both answer null, so the caller sees "no credentials" and not an error; a failed read is an
// error.
void get_credentials(CommandContext& ctx, Responder respond)
{
    with_vault(ctx, std::move(respond), [](Vault& vault, Responder answer) {
        vault.get(std::string(OPENSUBTITLES_CREDENTIALS_KEY), [answer](Result<std::optional<std::string>> secret) {
            if (!secret)
                return answer(prefixed("Failed to retrieve credentials: ", secret.error()));
            auto parts = secret.value() ? split_credentials_secret(*secret.value()) : std::nullopt;
            answer(parts ? Json::array({ parts->first, parts->second }) : Json {});
        });
    });
}

void save_credentials(CommandContext& ctx, Responder respond)
{
    // Arguments are checked and the secret is built before the vault is asked, so bad input is
    // answered without touching it.
    auto username = ctx.args().required<std::string>("username");
    if (!username)
        return respond(username.release_error());
    auto password = ctx.args().required<std::string>("password");
    if (!password)
        return respond(password.release_error());
    auto secret = credentials_secret(username.value(), password.value());
    if (!secret)
        return respond(secret.release_error());
    with_vault(ctx, std::move(respond), [secret = secret.release_value()](Vault& vault, Responder answer) {
        vault.set(std::string(OPENSUBTITLES_CREDENTIALS_KEY), secret, [answer](Result<void> stored) {
            // Both branches name Result<Json> because the conditional operator needs a common
            // type. Success answers null.
            answer(stored ? Result<Json>(Json {}) : Result<Json>(prefixed("Failed to save credentials to OS vault: ", stored.error())));
        });
    });
}

void delete_credentials(CommandContext& ctx, Responder respond)
{
    with_vault(ctx, std::move(respond), [](Vault& vault, Responder answer) {
        vault.remove(std::string(OPENSUBTITLES_CREDENTIALS_KEY), [answer](Result<void> removed) {
            answer(removed ? Result<Json>(Json {}) : Result<Json>(prefixed("Failed to delete credentials: ", removed.error())));
        });
    });
}

// A path that does not exist is a normal answer of false; a missing argument is an error.
Result<Json> check_path_exists(shell::CommandContext& ctx)
{
    auto path = KEMRA_TRY(ctx.args().required<std::string>("path"));
    return Json(path_exists(path));
}

}

std::vector<shell::CommandBinding> commands()
{
    // Entries with two fields return their result from the handler. Those with an empty second
    // field have a handler that takes a Responder and may answer later.
    return {
        { "scan_local_folder", scan_local_folder },
        { "get_opensubtitles_credentials", {}, get_credentials },
        { "save_opensubtitles_credentials", {}, save_credentials },
        { "delete_opensubtitles_credentials", {}, delete_credentials },
        { "check_path_exists", check_path_exists },
    };
}

}
