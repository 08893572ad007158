/*
 * Stands in for the desktop in service tests with dialogs, an opener and a credential vault that
 * work in memory. Each keeps what it is given in public members, which a test can fill before a
 * call and read after it. Callbacks run before the method returns, so an answer needs no event
 * loop.
 */
#pragma once

#include "platform/credential_vault.h"
#include "platform/dialogs.h"
#include "platform/opener.h"

#include <deque>
#include <map>
#include <mutex>

namespace kemra::testing {

// Dialogs that answer at once with what the test queued.
class FakeDialogs final : public platform::Dialogs {
public:
    void open(platform::OpenDialogOptions options,
        std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) override
    {
        opened.push_back(options);
        // An empty queue answers like a cancelled dialog, with nullopt.
        auto answer = next_paths.empty() ? std::nullopt : next_paths.front();
        if (!next_paths.empty())
            next_paths.pop_front();
        done(answer);
    }
    void save(platform::SaveDialogOptions options, std::function<void(std::optional<std::filesystem::path>)> done) override
    {
        saved.push_back(options);
        std::optional<std::filesystem::path> answer;
        // Only the first path of the queued answer counts, and the entry is used up even when it
        // holds none. open and save share one queue, so answers must be pushed in the order the
        // dialogs will come.
        if (!next_paths.empty() && next_paths.front() && !next_paths.front()->empty())
            answer = next_paths.front()->front();
        if (!next_paths.empty())
            next_paths.pop_front();
        done(answer);
    }
    void message(platform::MessageDialogOptions options, std::function<void(platform::MessageAnswer)> done) override
    {
        messages.push_back(options);
        // Unlike the queued paths, this answer stays until the test changes it.
        done(next_answer);
    }

    std::deque<std::optional<std::vector<std::filesystem::path>>> next_paths;
    platform::MessageAnswer next_answer { platform::MessageAnswer::Ok };
    std::vector<platform::OpenDialogOptions> opened;
    std::vector<platform::SaveDialogOptions> saved;
    std::vector<platform::MessageDialogOptions> messages;
};

class FakeOpener final : public platform::Opener {
public:
    Result<void> open(const std::string& target) override
    {
        // A test that reads opened while a service may still be running takes this mutex too.
        std::lock_guard lock(mutex);
        opened.push_back(target);
        return {};
    }
    std::mutex mutex;
    std::vector<std::string> opened;
};

// A vault in memory, in a state the test sets.
class FakeVault final : public platform::CredentialVault {
public:
    void state(std::function<void(platform::VaultState)> done) override { done(current); }
    void get(std::string key, std::function<void(Result<std::optional<std::string>>)> done) override
    {
        if (current != platform::VaultState::Available)
            return done(platform::vault_unavailable(current));
        // Held while done runs, so the callback must not call back into the vault.
        std::lock_guard lock(mutex);
        auto found = entries.find(key);
        // A missing key is a success that holds nullopt, not an error.
        done(found == entries.end() ? std::nullopt : std::optional<std::string>(found->second));
    }
    void set(std::string key, std::string secret, std::function<void(Result<void>)> done) override
    {
        if (current != platform::VaultState::Available)
            return done(platform::vault_unavailable(current));
        std::lock_guard lock(mutex);
        entries[key] = secret;
        done({});
    }
    void remove(std::string key, std::function<void(Result<void>)> done) override
    {
        if (current != platform::VaultState::Available)
            return done(platform::vault_unavailable(current));
        std::lock_guard lock(mutex);
        entries.erase(key);
        done({});
    }

    platform::VaultState current { platform::VaultState::Available };
    std::mutex mutex;
    std::map<std::string, std::string> entries;
};

}
