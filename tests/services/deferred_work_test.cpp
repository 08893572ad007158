/*
 * Checks that an operation that throws still answers its caller and leaves its thread running. One
 * test posts its work to a SerialWorker through guarded_finish, one registers an operation in Task
 * mode, and one posts bare jobs to a worker with no guard around them. In the first two the
 * harness hands back the answer as a Result, where the error text can be compared.
 */
#include "services/serial_worker.h"
#include "services/service_harness.h"
#include "services/service_ops.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

namespace kemra::services {
namespace {

// A deferred operation built the way the services build theirs: arguments read
// at once, the work finished on the service's own thread.
TEST(DeferredWork, AnExceptionOnTheWorkThreadAnswersTheCallAndTheThreadServesTheNext)
{
    testing::ServiceHarness harness;
    // The handler keeps a copy of this pointer, so the worker lives as long as the handler stays
    // registered.
    auto worker = std::make_shared<SerialWorker>();
    add_deferred_op(harness.dispatcher, "plugin:fs|probe", [worker](shell::CommandContext& ctx, shell::Responder respond) {
        auto how = ctx.args().required<std::string>("how").value();
        worker->post(guarded_finish(ctx, std::move(respond), [how](const shell::Responder& respond) {
            if (how == "std")
                throw std::runtime_error("boom");
            if (how == "other")
                throw 42;
            respond(Json(how));
        }));
    });

    struct Case {
        const char* how;
        Result<Json> expected;
    };
    // A std::exception has a text to pass on, the thrown int has none. "fine" comes last, so its
    // answer shows that the thread outlived both throws.
    const Case cases[] = {
        { "std", Error { "command plugin:fs|probe failed: boom" } },
        { "other", Error { "command plugin:fs|probe failed: unknown exception" } },
        { "fine", Json("fine") },
    };
    for (const auto& c : cases) {
        auto answer = harness.call("plugin:fs|probe", { { "how", c.how } });
        ASSERT_EQ(answer.has_value(), c.expected.has_value()) << c.how;
        if (answer)
            EXPECT_EQ(answer.value(), c.expected.value()) << c.how;
        else
            EXPECT_EQ(answer.error().message, c.expected.error().message) << c.how;
    }
}

TEST(DeferredWork, ATaskThatThrowsSomethingElseThanAStdExceptionIsAnswered)
{
    testing::ServiceHarness harness;
    add_op(harness.dispatcher, "plugin:fs|task_probe", shell::RunMode::Task, [](shell::CommandContext&) -> Result<Json> {
        throw 7;
    });
    auto answer = harness.call("plugin:fs|task_probe");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "command plugin:fs|task_probe failed: unknown exception");
}

TEST(SerialWorker, AJobThatThrowsDoesNotEndTheThreadNorTheJobsBehindIt)
{
    SerialWorker worker;
    std::promise<std::vector<int>> done;
    auto ran = std::make_shared<std::vector<int>>();
    worker.post([ran] { ran->push_back(1); });
    worker.post([] { throw std::runtime_error("not guarded"); });
    worker.post([] { throw 0; });
    worker.post([ran, &done] {
        ran->push_back(2);
        done.set_value(*ran);
    });
    auto future = done.get_future();
    // The wait has a limit, so a thread ended by either throw fails the test here instead of
    // hanging it.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(future.get(), (std::vector<int> { 1, 2 }));
}

}
}
