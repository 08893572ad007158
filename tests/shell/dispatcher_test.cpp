/*
 * Sends invocations through a real Dispatcher and checks the answers: values, exact error texts,
 * the thread a handler ran on and the order of replies. The fixture grants rights to two windows,
 * registers a few small commands and offers call(), which dispatches one command and pumps the
 * fake main thread until the answer arrives. Tests that need several calls in flight, or replies
 * held back, build their invocations by hand instead. Commands have to be registered before they
 * are dispatched, and a name can be registered once.
 */
#include "shell/fake_main_thread.h"
#include "shell/app_handle.h"
#include "shell/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace kemra::shell {
namespace {

// One answer and the thread that gave it. Task commands answer from another thread, so both fields
// are read and written under the mutex.
struct Recorded {
    std::mutex mutex;
    std::optional<Result<Json>> answer;
    std::thread::id thread;
};

class DispatcherTest : public ::testing::Test {
protected:
    DispatcherTest()
        : app(platform::AppPaths::from_environment(), main_thread, 2)
        , dispatcher(app)
    {
        // Two windows get rights. "main" has the program's own capability, while "jellyfin" may
        // call one program command and the event service. The refusal table below depends on this
        // difference, and on no other label having a capability.
        dispatcher.set_capability(main_window_capability());
        Capability remote;
        remote.label = "jellyfin";
        remote.program_commands = { "jellyfin_confirm_playback" };
        remote.services = { "event" };
        dispatcher.set_capability(remote);

        (void)dispatcher.add("mpv_seek", RunMode::Task, [](CommandContext& ctx) -> Result<Json> {
            // A missing or mistyped argument leaves the handler here, and the error becomes the
            // command's answer.
            auto seconds = KEMRA_TRY(ctx.args().required<double>("seconds"));
            return seconds;
        });
        (void)dispatcher.add("mpv_set_volume", RunMode::Sync, [](CommandContext& ctx) -> Result<Json> {
            // The range comes from the type asked for: 300 does not fit std::uint8_t, so it is
            // refused without a check in the handler.
            auto volume = KEMRA_TRY(ctx.args().required<std::uint8_t>("volume"));
            // A missing key and an explicit null both count as no value and end as false below. A
            // value of the wrong type, such as "yes", is still an error.
            auto fade = KEMRA_TRY(ctx.args().optional<bool>("fade"));
            return Json { { "volume", volume }, { "fade", fade.value_or(false) } };
        });
        (void)dispatcher.add("mpv_play", RunMode::Task, [](CommandContext&) -> Result<Json> { return true; });
        (void)dispatcher.add("jellyfin_confirm_playback", RunMode::Sync,
            [](CommandContext&) -> Result<Json> { return "ok"; });
        (void)dispatcher.add("get_tracked_shows", RunMode::Task, [](CommandContext& ctx) -> Result<Json> {
            // The object is looked up by its type, std::string. The name "tvmaze" is not part of
            // the lookup and shows up in the error text when nothing of that type is managed.
            auto state = KEMRA_TRY(ctx.state<std::string>("tvmaze"));
            return *state;
        });
    }

    // Runs one command to its answer, whether it is synchronous or a task, and leaves the
    // answering thread in last_thread. It waits for up to the five seconds drain_until allows by
    // default, then returns the error "no answer".
    Result<Json> call(const std::string& command, Json args = Json::object(), const std::string& label = "main")
    {
        // Shared with the respond callback, so an answer that comes after the wait has run out
        // still has somewhere to go.
        auto recorded = std::make_shared<Recorded>();
        Invocation invocation;
        invocation.command = command;
        invocation.args = std::move(args);
        invocation.window_label = label;
        invocation.respond = [this, recorded](Result<Json> answer) {
            {
                // The answer has to be stored before the post below. drain_until tests its
                // condition again only after work has been queued, so a wake sent first could find
                // no answer and then sleep until the limit.
                std::lock_guard lock(recorded->mutex);
                recorded->answer = std::move(answer);
                recorded->thread = std::this_thread::get_id();
            }
            main_thread.post([] {}); // wakes the test's drain loop
        };
        dispatcher.dispatch(std::move(invocation));
        main_thread.drain_until([&] {
            std::lock_guard lock(recorded->mutex);
            return recorded->answer.has_value();
        });
        std::lock_guard lock(recorded->mutex);
        last_thread = recorded->thread;
        if (!recorded->answer)
            return Error { "no answer" };
        return *recorded->answer;
    }

    // The order of these members matters: app is built on main_thread and dispatcher on app, and
    // they are destroyed in reverse.
    testing::FakeMainThread main_thread;
    AppHandle app;
    Dispatcher dispatcher;
    std::thread::id last_thread;
};

TEST_F(DispatcherTest, RefusalsCarryTheBridgeTexts)
{
    struct Case {
        const char* command;
        Json args;
        const char* label;
        const char* expected;
    };
    // Names match exactly, so a different case or a trailing space is "not found". For plugins the
    // two refusals differ: an unknown plugin is stopped by the access rules, while an unknown
    // operation of the permitted event plugin is "not found". The jellyfin and unknown-window rows
    // name commands that do exist, which shows that the refusal comes from the window's rights.
    const Case cases[] = {
        { "mpv_seeq", Json::object(), "main", "Command mpv_seeq not found" },
        { "MPV_SEEK", Json::object(), "main", "Command MPV_SEEK not found" },
        { "mpv_seek ", Json::object(), "main", "Command mpv_seek  not found" },
        { "mpv_seek", Json::object(), "main", "command mpv_seek missing required key seconds" },
        { "mpv_seek", { { "seconds", "ten" } }, "main",
            "invalid args `seconds` for command `mpv_seek`: invalid type: string, expected a number" },
        { "mpv_seek", { { "seconds", nullptr } }, "main",
            "invalid args `seconds` for command `mpv_seek`: invalid type: null, expected a number" },
        { "mpv_set_volume", { { "volume", 300 } }, "main",
            "invalid args `volume` for command `mpv_set_volume`: invalid value: integer `300`, out of range" },
        { "mpv_set_volume", { { "volume", 1.5 } }, "main",
            "invalid args `volume` for command `mpv_set_volume`: invalid type: number, expected an integer" },
        { "mpv_set_volume", { { "volume", 5 }, { "fade", "yes" } }, "main",
            "invalid args `fade` for command `mpv_set_volume`: invalid type: string, expected a boolean" },
        { "mpv_seek", { { "seconds", 3 } }, "jellyfin", "Command mpv_seek not allowed by ACL" },
        { "plugin:store|get", { { "path", ".settings.dat" } }, "jellyfin", "Command plugin:store|get not allowed by ACL" },
        { "plugin:nothing|get", Json::object(), "main", "Command plugin:nothing|get not allowed by ACL" },
        { "plugin:event|nothing", Json::object(), "main", "Command plugin:event|nothing not found" },
        { "mpv_play", Json::object(), "unknown-window", "Command mpv_play not allowed by ACL" },
        { "get_tracked_shows", Json::object(), "main",
            "state not managed for field `tvmaze` on command `get_tracked_shows`. The state must be managed before "
            "the command is used" },
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, c.args, c.label);
        ASSERT_FALSE(answer.has_value()) << c.command;
        EXPECT_EQ(answer.error().message, c.expected) << c.command;
    }
}

TEST_F(DispatcherTest, AnswersValuesAndIgnoresUnreadKeys)
{
    // The handler asks for "seconds" alone, so "extra" is not looked at and does no harm.
    auto seek = call("mpv_seek", { { "seconds", 12.5 }, { "extra", "ignored" } });
    ASSERT_TRUE(seek.has_value());
    EXPECT_EQ(seek.value(), 12.5);
    EXPECT_NE(last_thread, std::this_thread::get_id()) << "task commands run on the runtime";

    auto volume = call("mpv_set_volume", { { "volume", 40 }, { "fade", nullptr } });
    ASSERT_TRUE(volume.has_value());
    EXPECT_EQ(volume.value(), (Json { { "volume", 40 }, { "fade", false } }));
    EXPECT_EQ(last_thread, std::this_thread::get_id()) << "synchronous commands run on the calling thread";

    auto play = call("mpv_play", { { "anything", 1 } });
    ASSERT_TRUE(play.has_value());

    // The permitted side of the jellyfin capability: the one program command it lists does go
    // through.
    EXPECT_TRUE(call("jellyfin_confirm_playback", Json::object(), "jellyfin").has_value());
}

TEST_F(DispatcherTest, ManagedStateIsFoundByTypeAndASecondObjectIsDropped)
{
    // There is room for one object of a type. The second std::string is turned down with false,
    // and the command goes on seeing "first".
    EXPECT_TRUE(app.manage(std::make_shared<std::string>("first")));
    EXPECT_FALSE(app.manage(std::make_shared<std::string>("second")));
    auto answer = call("get_tracked_shows");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer.value(), "first");
}

TEST_F(DispatcherTest, OverlappingTaskCallsBothAnswer)
{
    std::atomic<int> running { 0 };
    std::atomic<int> peak { 0 };
    (void)dispatcher.add("slow_task_cmd", RunMode::Task, [&](CommandContext&) -> Result<Json> {
        // Each call waits until the other one runs too: they must overlap.
        int now = ++running;
        peak = std::max(peak.load(), now);
        // Bounds the wait, so a call that is left alone ends after five seconds instead of looping
        // for good.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (peak.load() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return now;
    });
    std::atomic<int> answered { 0 };
    for (int i = 0; i < 2; ++i) {
        Invocation invocation;
        invocation.command = "slow_task_cmd";
        invocation.window_label = "main";
        invocation.respond = [&](Result<Json> answer) {
            EXPECT_TRUE(answer.has_value());
            // Counted before the empty work is posted, so the loop that the post wakes sees the
            // new count.
            ++answered;
            main_thread.post([] {});
        };
        dispatcher.dispatch(std::move(invocation));
    }
    main_thread.drain_until([&] { return answered == 2; });
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(peak, 2);
}

TEST_F(DispatcherTest, DeferredHandlersRunInCallOrderAndAnswerOnce)
{
    // Neither vector needs a lock: deferred handlers run inside dispatch() on this thread, and the
    // test calls the responders from here too.
    std::vector<int> seen;
    std::vector<Responder> held;
    // The handler reads its arguments during the call and keeps just the responder. Returning does
    // not answer the command; calling the responder does.
    ASSERT_TRUE(dispatcher.add_deferred("later_cmd", [&](CommandContext& ctx, Responder respond) {
        seen.push_back(ctx.args().required<int>("n").value());
        held.push_back(std::move(respond));
    }));
    std::vector<Result<Json>> answers;
    for (int n = 0; n < 3; ++n) {
        Invocation invocation;
        invocation.command = "later_cmd";
        invocation.args = { { "n", n } };
        invocation.window_label = "main";
        invocation.respond = [&answers](Result<Json> answer) { answers.push_back(std::move(answer)); };
        dispatcher.dispatch(std::move(invocation));
    }
    // Each ran at once, on this thread, in the order of the calls; none answered yet.
    EXPECT_EQ(seen, (std::vector<int> { 0, 1, 2 }));
    EXPECT_TRUE(answers.empty());
    // Replies may come in another order than the calls. Call 2 is answered first, then call 0, and
    // the second use of held[0] has no effect. Call 1 stays open, so three calls give two answers,
    // with "third" at index 0.
    held[2](Json("third"));
    held[0](Json("first"));
    held[0](Json("again")); // ignored
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].value(), "third");
    EXPECT_EQ(answers[1].value(), "first");

    // An exception from a deferred handler does not escape dispatch(). It becomes an error answer
    // that names the command, even though the responder was not used.
    ASSERT_TRUE(dispatcher.add_deferred("throwing_cmd", [](CommandContext&, Responder) {
        throw std::runtime_error("boom");
    }));
    EXPECT_EQ(call("throwing_cmd").error().message, "command throwing_cmd failed: boom");
    EXPECT_FALSE(dispatcher.add_deferred("later_cmd", [](CommandContext&, Responder) {}));
}

TEST_F(DispatcherTest, ANameRegisteredTwiceIsRefused)
{
    // "mpv_play" was already registered by the fixture's constructor, so this is the second
    // registration.
    auto again = dispatcher.add("mpv_play", RunMode::Task, [](CommandContext&) -> Result<Json> { return 1; });
    EXPECT_FALSE(again.has_value());
}

}
}
