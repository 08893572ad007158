/*
 * Gives the page access to the credential vault through four commands: get, set, delete and
 * available. The first three check the key against the list of allowed ones before they call the
 * vault, and a refused key is answered at once. The vault delivers its result to a callback, which
 * turns it into the page's answer. Each handler holds the vault by shared pointer, so it lives as
 * long as the commands do.
 */
#include "platform/credential_vault.h"
#include "services/credential_keys.h"
#include "services/service_ops.h"
#include "services/service_set.h"

namespace kemra::services {

namespace {

// The key is checked before anything reaches the vault. Its name may be shown;
// the value never is.
Result<std::string> key_arg(shell::CommandContext& ctx)
{
    // A missing or mistyped key returns from here with the argument error, before the list is
    // consulted.
    auto key = KEMRA_TRY(ctx.args().required<std::string>("key"));
    if (!is_allowed_credential_key(key))
        return Error::format("Credential key `{}` is not allowed", key);
    return key;
}

}

void register_credentials_service(shell::Dispatcher& dispatcher, std::shared_ptr<platform::CredentialVault> vault)
{
    add_deferred_op(dispatcher, "plugin:credentials|get", [vault](shell::CommandContext& ctx, shell::Responder respond) {
        auto key = key_arg(ctx);
        if (!key)
            return respond(key.release_error());
        vault->get(key.release_value(),
            guarded_finish(ctx, respond, [](const shell::Responder& respond, Result<std::optional<std::string>> secret) {
                if (!secret)
                    return respond(secret.release_error());
                // An entry that does not exist is no error: the page gets null, which differs from
                // a stored empty string.
                respond(secret.value() ? Json(*secret.value()) : Json {});
            }));
    });
    add_deferred_op(dispatcher, "plugin:credentials|set", [vault](shell::CommandContext& ctx, shell::Responder respond) {
        auto key = key_arg(ctx);
        if (!key)
            return respond(key.release_error());
        // Read after the key, so a call with both a refused key and a missing value reports the
        // key.
        auto value = ctx.args().required<std::string>("value");
        if (!value)
            return respond(value.release_error());
        vault->set(key.release_value(), value.release_value(),
            guarded_finish(ctx, respond, [](const shell::Responder& respond, Result<void> stored) {
                respond(stored ? Result<Json>(Json {}) : Result<Json>(stored.release_error()));
            }));
    });
    add_deferred_op(dispatcher, "plugin:credentials|delete", [vault](shell::CommandContext& ctx, shell::Responder respond) {
        auto key = key_arg(ctx);
        if (!key)
            return respond(key.release_error());
        vault->remove(key.release_value(),
            guarded_finish(ctx, respond, [](const shell::Responder& respond, Result<void> removed) {
                respond(removed ? Result<Json>(Json {}) : Result<Json>(removed.release_error()));
            }));
    });
    add_deferred_op(dispatcher, "plugin:credentials|available", [vault](shell::CommandContext& ctx, shell::Responder respond) {
        vault->state(guarded_finish(ctx, respond, [](const shell::Responder& respond, platform::VaultState state) {
            // The flag is true for one state only; the name beside it lets the page tell the
            // others apart.
            respond(Json { { "available", state == platform::VaultState::Available },
                { "state", std::string(platform::vault_state_name(state)) } });
        }));
    });
}

}
