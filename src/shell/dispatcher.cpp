/*
 * Takes a page call through the capability check and the name lookup to its handler, and sends the
 * result or error back through the call's responder. Deferred and Sync handlers run on the calling
 * thread, Task handlers on the task runtime. The two maps have no lock, so registration and
 * capability changes must not overlap with a dispatch on another thread.
 */
#include "shell/dispatcher.h"

#include "core/catch_all.h"
#include "shell/app_handle.h"

#include <atomic>

namespace kemra::shell {

Result<Json> run_guarded(std::string_view command, const std::function<Result<Json>()>& work)
{
    Result<Json> answer = Json {};
    // Work that returns an error passes through as it is; only an exception is rewrapped with the
    // command's name.
    auto ran = catch_all([&] { answer = work(); });
    if (!ran)
        return Error::format(fmt::runtime(texts::COMMAND_FAILED), command, ran.error().message);
    return answer;
}

void run_guarded(std::string_view command, const Responder& respond, const std::function<void()>& work)
{
    auto ran = run_guarded(command, [&]() -> Result<Json> {
        work();
        return Json {};
    });
    // Answers only after an exception. On success the work has answered itself or will do so
    // later, so nothing is sent here.
    if (!ran)
        respond(ran.release_error());
}

Dispatcher::Dispatcher(AppHandle& app)
    : m_app(app)
{
}

Result<void> Dispatcher::add(std::string name, RunMode mode, Handler handler)
{
    if (m_entries.contains(name))
        return Error::format("command {} is already registered", name);
    m_entries.emplace(std::move(name), std::make_shared<const Entry>(Entry { mode, std::move(handler) }));
    return {};
}

Result<void> Dispatcher::add_deferred(std::string name, DeferredHandler handler)
{
    if (m_entries.contains(name))
        return Error::format("command {} is already registered", name);
    // The mode is only a filler: dispatch tests for a deferred handler before it looks at the
    // mode.
    m_entries.emplace(std::move(name), std::make_shared<const Entry>(Entry { RunMode::Sync, nullptr, std::move(handler) }));
    return {};
}

bool Dispatcher::contains(std::string_view name) const
{
    return m_entries.contains(std::string(name));
}

void Dispatcher::set_capability(Capability capability)
{
    auto label = capability.label;
    m_capabilities[label] = std::move(capability);
}

void Dispatcher::dispatch(Invocation invocation)
{
    auto capability = m_capabilities.find(invocation.window_label);
    if (capability == m_capabilities.end() || !capability->second.allows(invocation.command)) {
        // An unknown program command is "not found" rather than "not allowed",
        // so the page cannot tell which names exist by probing.
        bool known = m_entries.contains(invocation.command);
        if (!known && service_of(invocation.command).empty())
            invocation.respond(Error::format(fmt::runtime(texts::COMMAND_NOT_FOUND), invocation.command));
        else
            invocation.respond(Error::format(fmt::runtime(texts::NOT_ALLOWED_BY_ACL), invocation.command));
        return;
    }

    auto found = m_entries.find(invocation.command);
    if (found == m_entries.end()) {
        invocation.respond(Error::format(fmt::runtime(texts::COMMAND_NOT_FOUND), invocation.command));
        return;
    }

    auto entry = found->second;
    if (entry->deferred) {
        run_deferred(*entry, invocation);
        return;
    }
    if (entry->mode == RunMode::Sync) {
        run(*entry, invocation);
        return;
    }
    // The task owns its entry and its invocation, since the caller's stack is gone by the time it
    // runs. The lambda is mutable because run takes the invocation by non-const reference.
    m_app.runtime().spawn(
        [this, entry = std::move(entry), invocation = std::move(invocation)]() mutable { run(*entry, invocation); });
}

void Dispatcher::run(const Entry& entry, Invocation& invocation)
{
    // The context refers to the invocation and does not copy it, so a handler must not keep the
    // context after it returns.
    CommandContext context(m_app, invocation);
    invocation.respond(run_guarded(invocation.command, [&] { return entry.handler(context); }));
}

void Dispatcher::run_deferred(const Entry& entry, Invocation& invocation)
{
    // Shared by every copy of the responder, whichever thread holds it. The atomic exchange lets
    // exactly one caller see false and answer, even when two finish at the same moment.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    Responder once = [answered, respond = std::move(invocation.respond)](Result<Json> answer) {
        if (!answered->exchange(true))
            respond(std::move(answer));
    };
    CommandContext context(m_app, invocation);
    // The context dies when this call returns, so the handler has to copy whatever its later work
    // needs. The same responder serves the handler and the exception path, so a throw after an
    // answer sends nothing more.
    run_guarded(invocation.command, once, [&] { entry.deferred(context, once); });
}

}
