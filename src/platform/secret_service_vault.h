#pragma once

#include "platform/credential_vault.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace kemra::platform {

inline constexpr const char* CREDENTIAL_SCHEMA = "com.kemra.app.Credential";

// The vault on the freedesktop Secret Service (GNOME Keyring, KWallet) through
// libsecret: one item per key in the default collection, with the schema
// CREDENTIAL_SCHEMA and the key in its attribute "key". Every call runs on the
// vault's own thread with a GLib context of its own, through libsecret's
// asynchronous API and a time-out, so a keyring that never answers (or wants
// to show a prompt) cannot hold anyone up. A locked keyring is never unlocked
// from here: that would prompt.
class SecretServiceVault final : public CredentialVault {
public:
    explicit SecretServiceVault(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~SecretServiceVault() override;

    void state(std::function<void(VaultState)> done) override;
    void get(std::string key, std::function<void(Result<std::optional<std::string>>)> done) override;
    void set(std::string key, std::string secret, std::function<void(Result<void>)> done) override;
    void remove(std::string key, std::function<void(Result<void>)> done) override;

    struct Worker;

private:
    void post(std::function<void(Worker&)> job);
    void loop();

    std::chrono::milliseconds m_timeout;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void(Worker&)>> m_jobs;
    bool m_stopping { false };
    std::thread m_thread;
};

}
