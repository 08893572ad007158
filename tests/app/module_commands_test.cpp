/*
 * Tests how command handlers are bound to the table and run by a real dispatcher. The fixture's
 * call() turns the respond callback into a blocking result and notes the thread that answered,
 * which is how the tests tell synchronous commands from tasks. Further tests compare the modules'
 * bindings with the table in both directions and check that wrong registrations abort.
 */
#include "app/command_table.h"
#include "app/module_commands.h"

#include "shell/app_handle.h"
#include "shell/dispatcher.h"
#include "shell/fake_main_thread.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <thread>

namespace kemra::app {
namespace {

// Shared by the thread that calls and the one that responds, so value and thread are read and
// written under the mutex. An empty value means that no answer has come yet.
struct Answer {
    std::mutex mutex;
    std::optional<Result<Json>> value;
    std::thread::id thread;
};

class ModuleCommandsTest : public ::testing::Test {
protected:
    ModuleCommandsTest()
        : app(platform::AppPaths::from_environment(), main_thread, 2)
        , dispatcher(app)
    {
        dispatcher.set_capability(shell::main_window_capability());
    }

    // Dispatches one call; `answered_at_once` tells whether the answer came
    // before dispatch returned.
    Result<Json> call(const std::string& command, bool* answered_at_once = nullptr)
    {
        // Shared ownership keeps the answer alive for a responder that fires after this call has
        // given up waiting.
        auto answer = std::make_shared<Answer>();
        shell::Invocation invocation;
        invocation.command = command;
        invocation.window_label = shell::MAIN_WINDOW_LABEL;
        invocation.respond = [this, answer](Result<Json> result) {
            {
                std::lock_guard lock(answer->mutex);
                answer->value = std::move(result);
                answer->thread = std::this_thread::get_id();
            }
            // Posted after the lock is released, so the draining thread can take the mutex in its
            // predicate without waiting for this one.
            main_thread.post([] {});
        };
        dispatcher.dispatch(std::move(invocation));
        // This is read before the main thread is drained, so an answer that depends on posted work
        // does not count as immediate.
        if (answered_at_once) {
            std::lock_guard lock(answer->mutex);
            *answered_at_once = answer->value.has_value();
        }
        main_thread.drain_until([&] {
            std::lock_guard lock(answer->mutex);
            return answer->value.has_value();
        });
        std::lock_guard lock(answer->mutex);
        answer_thread = answer->thread;
        if (!answer->value)
            return Error { "no answer" };
        return *answer->value;
    }

    kemra::testing::FakeMainThread main_thread;
    shell::AppHandle app;
    shell::Dispatcher dispatcher;
    std::thread::id answer_thread;
};

// The handler keeps its own copy of the value and returns it on each call.
shell::CommandBinding answering(std::string name, Json value)
{
    return { std::move(name), [value](shell::CommandContext&) -> Result<Json> { return value; } };
}

TEST_F(ModuleCommandsTest, BindingsRunInTheTablesMode)
{
    // The bindings carry no run mode; it comes from the table by name, where popout_is_running is
    // synchronous and mpv_get_log is a task.
    register_bindings(dispatcher, { answering("popout_is_running", false), answering("mpv_get_log", "lines") });

    bool at_once = false;
    auto sync = call("popout_is_running", &at_once);
    ASSERT_TRUE(sync) << sync.error().message;
    EXPECT_EQ(sync.value(), Json(false));
    EXPECT_TRUE(at_once);
    EXPECT_EQ(answer_thread, std::this_thread::get_id());

    // The flag is not checked for the task, because a worker may finish before dispatch returns.
    // The answering thread is the dependable sign.
    auto task = call("mpv_get_log", &at_once);
    ASSERT_TRUE(task) << task.error().message;
    EXPECT_EQ(task.value(), Json("lines"));
    EXPECT_NE(answer_thread, std::this_thread::get_id());
}

TEST_F(ModuleCommandsTest, DeferredBindingAnswersWhenItsWorkEnds)
{
    std::thread worker;
    // The ordinary handler stays null, and the deferred one is set in its place.
    shell::CommandBinding later { "cast_play", nullptr };
    later.deferred = [&worker](shell::CommandContext&, shell::Responder respond) {
        // The responder moves into the worker because the handler returns before there is an
        // answer to give.
        worker = std::thread([respond = std::move(respond)] { respond(Json("played")); });
    };
    register_bindings(dispatcher, { std::move(later) });

    auto answer = call("cast_play");
    // Joined before the assertions: a failing ASSERT returns from the test, and destroying a
    // joinable thread would terminate the process.
    worker.join();
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer.value(), Json("played"));
    EXPECT_NE(answer_thread, std::this_thread::get_id());
}

TEST_F(ModuleCommandsTest, EveryTableCommandHasABinding)
{
    // A row added without its handler would answer "not found" to the page.
    std::set<std::string> bound;
    for (const auto& binding : module_bindings())
        bound.insert(binding.name);
    for (const auto& entry : command_table())
        EXPECT_TRUE(bound.contains(std::string(entry.name))) << entry.name;
}

// With the test above, this makes the names bound by the modules and the names in the table the
// same set.
TEST_F(ModuleCommandsTest, EveryModuleBindingIsInTheTable)
{
    for (const auto& binding : module_bindings())
        EXPECT_NE(find_command(binding.name), nullptr) << binding.name;
}

using ModuleCommandsDeathTest = ModuleCommandsTest;

// GoogleTest runs suites whose names end in DeathTest ahead of the others.
TEST_F(ModuleCommandsDeathTest, BindingOutsideTheTableAborts)
{
    // The fixture's app has worker threads, which a plain fork would not carry over. The
    // "threadsafe" style starts the test binary anew for the child instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(register_bindings(dispatcher, { answering("mpv_unknown_thing", 1) }),
        "command binding mpv_unknown_thing is not in the command table");
}

// The name is in the table, so both bindings pass that check and the second one reaches the check
// for duplicates.
TEST_F(ModuleCommandsDeathTest, NameBoundTwiceAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(register_bindings(dispatcher, { answering("mpv_stop", 1), answering("mpv_stop", 2) }),
        "command mpv_stop is already registered");
}

}
}
