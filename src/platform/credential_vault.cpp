/*
 * Turns vault states into short names and error texts, and builds the waiting calls on top of the
 * callback ones. Each waiting call hands its callback counterpart a function that fills a promise,
 * then blocks its own thread until the value arrives. Results come back unchanged, errors
 * included.
 */
#include "platform/credential_vault.h"

#include <future>

namespace kemra::platform {

std::string_view vault_state_name(VaultState state)
{
    switch (state) {
    case VaultState::Available: return "available";
    case VaultState::NoBus: return "no-bus";
    case VaultState::NoService: return "no-service";
    case VaultState::Locked: return "locked";
    }
    // Reached only by a value outside the enumerators.
    return "no-service";
}

Error vault_unavailable(VaultState state)
{
    switch (state) {
    case VaultState::NoBus: return Error { "Credential vault unavailable: no session bus" };
    case VaultState::NoService: return Error { "Credential vault unavailable: no Secret Service on the session bus" };
    case VaultState::Locked: return Error { "Credential vault unavailable: the keyring is locked" };
    case VaultState::Available: break;
    }
    return Error { "Credential vault unavailable" };
}

namespace {

template <typename T, typename Start>
T wait_for(Start start)
{
    // The callback borrows this local promise by reference, which holds because the wait below
    // keeps the frame alive until a value is set. It must run exactly once: without a call the
    // caller blocks for good, and a second set_value throws.
    std::promise<T> promise;
    auto future = promise.get_future();
    start([&promise](T value) { promise.set_value(std::move(value)); });
    return future.get();
}

}

VaultState CredentialVault::state_now()
{
    return wait_for<VaultState>([this](auto done) { state(done); });
}

Result<std::optional<std::string>> CredentialVault::get_now(std::string key)
{
    return wait_for<Result<std::optional<std::string>>>([&](auto done) { get(std::move(key), done); });
}

Result<void> CredentialVault::set_now(std::string key, std::string secret)
{
    return wait_for<Result<void>>([&](auto done) { set(std::move(key), std::move(secret), done); });
}

Result<void> CredentialVault::remove_now(std::string key)
{
    return wait_for<Result<void>>([&](auto done) { remove(std::move(key), done); });
}

}
