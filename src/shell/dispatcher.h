#pragma once

#include "core/json.h"
#include "core/result.h"
#include "shell/args.h"
#include "shell/capability.h"
#include "shell/errors.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kemra::shell {

class AppHandle;
class PageSink;

enum class RunMode : std::uint8_t {
    Sync, // on the main thread, at once; must not block
    Task, // on the task runtime
};

// Settles the page's promise; called exactly once, from any thread.
using Responder = std::function<void(Result<Json>)>;

// One page call as the shell hands it over.
struct Invocation {
    std::string command;
    Json args = Json::object();
    std::string window_label;
    std::shared_ptr<PageSink> page; // the calling page; empty for native callers and tests
    Responder respond;
};

// What a handler gets: the app, its arguments, the calling window.
class CommandContext {
public:
    CommandContext(AppHandle& app, const Invocation& invocation)
        : m_app(app)
        , m_invocation(invocation)
        , m_args(invocation.command, invocation.args)
    {
    }

    AppHandle& app() { return m_app; }
    const Args& args() const { return m_args; }
    const std::string& command() const { return m_invocation.command; }
    const std::string& window_label() const { return m_invocation.window_label; }
    const std::shared_ptr<PageSink>& page() const { return m_invocation.page; }

    // A managed state the handler borrows; fails with the bridge's state error.
    template <typename T>
    Result<std::shared_ptr<T>> state(std::string_view field);

private:
    AppHandle& m_app;
    const Invocation& m_invocation;
    Args m_args;
};

using Handler = std::function<Result<Json>(CommandContext&)>;

// A handler that answers later: it runs at once on the main thread, so calls
// reach it in the order the page made them, reads its arguments there, and
// hands the responder to whatever finishes the work. The responder answers the
// first time it is called; later calls are ignored.
using DeferredHandler = std::function<void(CommandContext&, Responder)>;

// Runs part of a command's work: its handler, or what a deferred handler left
// for a worker thread or a callback. An exception the work lets out becomes the
// command's error (texts::COMMAND_FAILED), so the call is still answered and
// no exception ends the thread or the process.
Result<Json> run_guarded(std::string_view command, const std::function<Result<Json>()>& work);
// The same for deferred work that answers through `respond` itself: an
// exception answers the failure there instead (ignored when it already answered).
void run_guarded(std::string_view command, const Responder& respond, const std::function<void()>& work);

// A feature module's handler for one program command; whether it runs on the
// main thread or as a task comes from the command table.
struct CommandBinding {
    std::string name;
    Handler handler;
    // Set instead of `handler` for a command that answers later.
    DeferredHandler deferred {};
};

// Routes each page call to its handler: capability check, then the exact-name
// lookup, then the handler on the main thread or the task runtime.
class Dispatcher {
public:
    explicit Dispatcher(AppHandle& app);

    // Registers one command or service operation. A name registered twice is refused.
    Result<void> add(std::string name, RunMode mode, Handler handler);
    Result<void> add_deferred(std::string name, DeferredHandler handler);
    bool contains(std::string_view name) const;

    void set_capability(Capability capability);

    void dispatch(Invocation invocation);

private:
    struct Entry {
        RunMode mode;
        Handler handler;
        DeferredHandler deferred;
    };

    void run(const Entry& entry, Invocation& invocation);
    void run_deferred(const Entry& entry, Invocation& invocation);

    AppHandle& m_app;
    std::unordered_map<std::string, std::shared_ptr<const Entry>> m_entries;
    std::unordered_map<std::string, Capability> m_capabilities;
};

}

#include "shell/app_handle.h"

namespace kemra::shell {

template <typename T>
Result<std::shared_ptr<T>> CommandContext::state(std::string_view field)
{
    if (auto found = m_app.state<T>())
        return found;
    return Error::format(fmt::runtime(texts::STATE_NOT_MANAGED), field, command());
}

}
