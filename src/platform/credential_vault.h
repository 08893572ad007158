#pragma once

#include "core/result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kemra::platform {

// Why the vault can or cannot be used. The three failures are told apart
// because they need different help: no session bus at all, a bus without a
// Secret Service, or a keyring the user has to unlock (a lookup in a locked
// keyring would otherwise just find nothing).
enum class VaultState : std::uint8_t { Available, NoBus, NoService, Locked };

// "available", "no-bus", "no-service", "locked"
std::string_view vault_state_name(VaultState state);
// The error an operation answers when the vault is in that state.
Error vault_unavailable(VaultState state);

// The OS credential vault: one secret text per key. Requests run one after
// another in the order they were made; each callback runs once, on the vault's
// own thread. Secrets never reach a log line.
class CredentialVault {
public:
    virtual ~CredentialVault() = default;

    virtual void state(std::function<void(VaultState)> done) = 0;
    // Nothing when no entry has that key.
    virtual void get(std::string key, std::function<void(Result<std::optional<std::string>>)> done) = 0;
    virtual void set(std::string key, std::string secret, std::function<void(Result<void>)> done) = 0;
    // Removing a key that has no entry succeeds.
    virtual void remove(std::string key, std::function<void(Result<void>)> done) = 0;

    // Waiting forms for native callers. Never call them on the main thread.
    VaultState state_now();
    Result<std::optional<std::string>> get_now(std::string key);
    Result<void> set_now(std::string key, std::string secret);
    Result<void> remove_now(std::string key);
};

}
