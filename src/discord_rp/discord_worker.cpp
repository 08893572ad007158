/*
 * Runs the thread that mirrors DiscordState to Discord. Each pass compares the switch, the
 * connection and the generation last sent with the current state, brings Discord into line and
 * then pauses, so changes are noticed by polling and not by a signal. The commands write the
 * state, this thread reads it, and the connection belongs to the thread alone. Stopping is
 * cooperative: a requested stop cuts a pause short, while an exchange with Discord under way is
 * finished first.
 */
#include "discord_rp/discord_worker.h"

#include "core/log.h"
#include "discord_rp/discord_ipc.h"
#include "discord_rp/discord_state.h"
#include "settings/read_setting.h"
#include "shell/app_handle.h"

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include <unistd.h>

#ifndef KEMRA_DISCORD_APPLICATION_ID
#define KEMRA_DISCORD_APPLICATION_ID ""
#endif

namespace kemra::discord_rp {

namespace {

using Clock = std::chrono::steady_clock;

std::shared_ptr<spdlog::logger> logger()
{
    static auto named = log::logger("kemra::discord_rp");
    return named;
}

// Sleeps unless a stop is requested first; answers whether to go on.
bool pause_for(std::chrono::milliseconds duration, const std::stop_token& stop)
{
    // No other thread takes this mutex; it is here because the condition variable needs a lock.
    // The predicate stays false, so a spurious wake-up resumes the wait and just the time or a
    // stop ends it.
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

class Worker {
public:
    Worker(DiscordState& state, const WorkerEnvironment& environment)
        : m_state(state)
        , m_environment(environment)
    {
    }

    void run(const std::stop_token& stop)
    {
        while (!stop.stop_requested()) {
            // Leaving here skips the close below, but the client's destructor says the same
            // goodbye when the Worker goes.
            if (!pass(stop))
                return;
        }
        // Leaving: Discord drops the activity of a closed connection itself,
        // so no answer is awaited on the way out.
        if (m_client)
            m_client->close();
    }

private:
    // One pass of the loop; false once a stop came during one of its pauses.
    bool pass(const std::stop_token& stop)
    {
        const auto& timings = m_environment.timings;
        if (!m_state.enabled.load()) {
            if (m_client && !disconnect(stop))
                return false;
            // Forgotten while off, so turning on again sends the record even if the counter has
            // not moved.
            m_last_sent.reset();
            return pause_for(timings.poll, stop);
        }
        if (!m_client) {
            // Read on each pass that has no client, so an id entered in the settings is picked up
            // without a restart. While a client exists, a changed id has no effect until the
            // presence is turned off and on.
            auto id = m_environment.application_id();
            if (id.empty()) {
                if (!m_told_no_id)
                    logger()->info("[Discord] No Discord application id is set; rich presence stays idle");
                m_told_no_id = true;
                return pause_for(timings.poll, stop);
            }
            auto client = std::make_unique<DiscordIpcClient>(IpcOptions { id, m_environment.folders(),
                m_environment.expected_uid, timings.reply_limit, m_environment.pid });
            // The failed client is thrown away; the next try reads the id and the folders afresh.
            if (!client->connect())
                return pause_for(timings.retry, stop);
            m_client = std::move(client);
            m_last_sent.reset();
            m_told_refusal = false;
        }
        // The counter must be read before the record. If a command stores a record and moves 4 to
        // 5 in between, the new record goes out marked as 4 and is sent once more as 5. The other
        // way round, an old record could be marked as 5 and the new one never sent.
        auto generation = m_state.generation.load();
        // An empty m_last_sent equals no generation, so the first pass after connecting sends even
        // at 0.
        if (m_last_sent == generation)
            return pause_for(timings.poll, stop);
        // Copied so that the lock is not held while waiting for Discord, which would block the
        // commands for up to reply_limit.
        StoredPresence copy;
        {
            std::lock_guard lock(m_state.mutex);
            copy = m_state.presence;
        }
        auto answer = copy.has_presence ? m_client->set_activity(activity_json(copy)) : m_client->clear_activity();
        // m_client is kept even if reconnecting fails: the next pass then gets a "not connected"
        // error from its command and tries again.
        if (!answer) {
            // The same state goes again on the next pass.
            (void)m_client->reconnect();
        } else {
            // Discord keeps a refused record refused: sending it again
            // would only repeat the refusal.
            if (answer.value().refused && !m_told_refusal) {
                logger()->warn("[Discord] Discord refused the activity: {}", answer.value().message);
                m_told_refusal = true;
            }
            m_last_sent = generation;
        }
        return pause_for(timings.poll, stop);
    }

    // The client is closed and dropped even when a stop cuts the pause short; the result only
    // tells pass() whether to go on.
    bool disconnect(const std::stop_token& stop)
    {
        (void)m_client->clear_activity();
        bool go_on = pause_for(m_environment.timings.disconnect_pause, stop);
        m_client->close();
        m_client.reset();
        return go_on;
    }

    DiscordState& m_state;
    // Must outlive the loop; start_discord_worker keeps it inside the thread's own closure.
    const WorkerEnvironment& m_environment;
    std::unique_ptr<DiscordIpcClient> m_client;
    std::optional<std::uint64_t> m_last_sent;
    bool m_told_no_id { false };
    bool m_told_refusal { false };
};

std::optional<std::string> environment_variable(const char* name)
{
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

}

std::string discord_application_id(shell::AppHandle& app)
{
    auto setting = settings::read_setting(app, APPLICATION_ID_SETTING);
    if (setting && setting->is_string()) {
        auto text = setting->get<std::string>();
        if (!text.empty())
            return text;
    }
    return KEMRA_DISCORD_APPLICATION_ID;
}

void discord_worker_loop(DiscordState& state, const WorkerEnvironment& environment, std::stop_token stop)
{
    Worker(state, environment).run(stop);
}

Result<void> start_discord_worker(DiscordState& state, WorkerEnvironment environment)
{
    // A second start succeeds without changing anything: the running worker keeps the environment
    // it has.
    if (state.worker.joinable())
        return {};
    try {
        state.worker = std::jthread([&state, environment = std::move(environment)](std::stop_token stop) {
            discord_worker_loop(state, environment, std::move(stop));
        });
    } catch (const std::system_error&) {
        return Error { "failed to spawn the Discord worker thread" };
    }
    return {};
}

Result<void> start_discord_worker(shell::AppHandle& app)
{
    auto state = app.state<DiscordState>();
    if (!state)
        return Error { "no DiscordState" };
    // The callbacks run on the worker thread and hold `app` by reference, so it must live until
    // that thread is joined.
    WorkerEnvironment environment {
        .application_id = [&app] { return discord_application_id(app); },
        .folders = [] { return discord_socket_folders(environment_variable); },
        .expected_uid = ::getuid(),
        .pid = ::getpid(),
    };
    return start_discord_worker(*state, std::move(environment));
}

void stop_discord_worker(shell::AppHandle& app)
{
    auto state = app.state<DiscordState>();
    if (!state || !state->worker.joinable())
        return;
    state->worker.request_stop();
    state->worker.join();
}

// The counter stays as it is, because the worker looks at the switch on each pass before it
// compares generations.
void clear_discord_presence(shell::AppHandle& app)
{
    auto state = app.state<DiscordState>();
    if (!state)
        return;
    std::lock_guard lock(state->mutex);
    state->enabled = false;
    state->presence = StoredPresence {};
}

}
