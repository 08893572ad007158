/*
 * Exercises the exit guard's decision on whether the program may end, with a fake DVR, fake
 * dialogs and a fake main thread around it. The DVR, the window-state callback and the exit
 * handler write to one journal under one mutex, so a test compares a single ordered list of
 * effects. `judge` says whether an exit goes ahead now. While recording it refuses and asks the
 * user; choosing to quit then leads to a stop, a save and a fresh exit request, which tests see
 * after draining the main thread.
 */
#include "exit_guard/exit_guard.h"

#include "services/fake_platform.h"
#include "services/relaunch.h"
#include "shell/fake_main_thread.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <mutex>

namespace kemra::exit_guard {
namespace {

// The DVR as the guard sees it; every call lands in one shared journal.
class FakeDvr final : public DvrShutdown {
public:
    explicit FakeDvr(std::vector<std::string>& journal, std::mutex& mutex)
        : m_journal(journal)
        , m_mutex(mutex)
    {
    }
    void checkpoint() override { note("checkpoint"); }
    bool recording_in_progress() override { return recording; }
    void stop() override
    {
        note("stop");
        // Clearing the flag lets the exit request that follows a stop find no recording, so it
        // goes ahead without a second dialog.
        recording = false;
    }
    // Atomic, as the journal has its mutex, so the guard may call the DVR from a thread other than
    // the test's.
    std::atomic<bool> recording { false };

private:
    void note(const char* what)
    {
        std::lock_guard lock(m_mutex);
        m_journal.emplace_back(what);
    }
    // References to the fixture's members, so the fake must not be called once the fixture is
    // gone.
    std::vector<std::string>& m_journal;
    std::mutex& m_mutex;
};

class ExitGuardTest : public ::testing::Test {
protected:
    ExitGuardTest()
    {
        platform::AppPaths paths;
        paths.data = folder / "data";
        app.emplace(paths, main_thread, 2);
        // Replaces a real exit with a journal entry, so the test process lives on and the entry's
        // place in the order can be checked.
        app->set_exit_handler([this](int code) { note(fmt::format("exit {}", code)); });
        guard.emplace(*app, dvr, dialogs, [this] { note("save window state"); });
    }
    // The relaunch request is not held by the fixture, so one left set would carry over into the
    // next test.
    ~ExitGuardTest() override { services::cancel_relaunch(); }

    void note(std::string what)
    {
        std::lock_guard lock(mutex);
        journal.push_back(std::move(what));
    }
    std::vector<std::string> entries()
    {
        std::lock_guard lock(mutex);
        return journal;
    }

    kemra::testing::TempDir folder;
    kemra::testing::FakeMainThread main_thread;
    std::mutex mutex;
    std::vector<std::string> journal;
    // Needs `journal` and `mutex` declared above it, since members are initialized in declaration
    // order.
    std::shared_ptr<FakeDvr> dvr { std::make_shared<FakeDvr>(journal, mutex) };
    std::shared_ptr<kemra::testing::FakeDialogs> dialogs { std::make_shared<kemra::testing::FakeDialogs>() };
    std::optional<shell::AppHandle> app;
    // Declared after `app`, so it is destroyed first, while the app it was built from still
    // exists.
    std::optional<ExitGuard> guard;
};

TEST_F(ExitGuardTest, WithoutARecordingEveryExitGoesAheadAfterOneCheckpoint)
{
    EXPECT_TRUE(guard->judge(0, shell::ExitCause::Request));
    // False means the window may close without a question. This call adds no second checkpoint to
    // the journal.
    EXPECT_FALSE(guard->ask_before_close());
    EXPECT_EQ(entries(), (std::vector<std::string> { "checkpoint" }));
    EXPECT_TRUE(dialogs->messages.empty());
}

TEST_F(ExitGuardTest, WhileRecordingTheExitWaitsForTheUsersAnswer)
{
    using platform::MessageAnswer;
    struct Case {
        const char* what;
        MessageAnswer answer;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        { "keep recording", MessageAnswer::Ok, { "checkpoint" } },
        { "dialog dismissed", MessageAnswer::Dismissed, { "checkpoint" } },
        // The quit chosen is a new request: checked again, then it goes ahead.
        { "stop and quit", MessageAnswer::Cancel, { "checkpoint", "stop", "save window state", "exit 0" } },
    };
    for (const auto& c : cases) {
        journal.clear();
        dialogs->messages.clear();
        dvr->recording = true;
        dialogs->next_answer = c.answer;
        // False even for "stop and quit": this request is refused, and the quit comes back as a
        // new one.
        ASSERT_FALSE(guard->judge(0, shell::ExitCause::Request)) << c.what;

        ASSERT_EQ(dialogs->messages.size(), 1U) << c.what;
        const auto& asked = dialogs->messages.front();
        EXPECT_EQ(asked.title, "Recording in progress");
        EXPECT_EQ(asked.message, DIALOG_TEXT);
        EXPECT_EQ(asked.kind, platform::MessageKind::Warning);
        EXPECT_EQ(asked.buttons, platform::MessageButtons::OkCancel);
        EXPECT_EQ(asked.ok_label, "Keep recording & stay open");
        EXPECT_EQ(asked.cancel_label, "Stop recording & quit");

        main_thread.drain_until([&] { return entries().size() >= c.after.size(); }, std::chrono::seconds(5));
        // Gives surplus work a chance to run, so an unwanted stop or second exit would show up in
        // the comparison below.
        main_thread.drain();
        EXPECT_EQ(entries(), c.after) << c.what;
    }
}

TEST_F(ExitGuardTest, TheQuitChosenAfterwardsIsJudgedAgainAndEndsTheProgram)
{
    dvr->recording = true;
    dialogs->next_answer = platform::MessageAnswer::Cancel;
    app->set_exit_handler([this](int code) {
        note(fmt::format("exit request {}", code));
        // Judging again inside the handler closes the loop: the second round checkpoints, finds
        // the recording stopped and lets the exit through.
        if (guard->judge(code, shell::ExitCause::Request))
            note("ended");
    });
    ASSERT_FALSE(guard->judge(0, shell::ExitCause::Request));
    main_thread.drain_until([&] { return entries().back() == "ended"; });
    EXPECT_EQ(entries(),
        (std::vector<std::string> { "checkpoint", "stop", "save window state", "exit request 0", "checkpoint", "ended" }));
    EXPECT_EQ(dialogs->messages.size(), 1U);
}

TEST_F(ExitGuardTest, ACancelledRestartNeverRelaunchesLater)
{
    dvr->recording = true;
    dialogs->next_answer = platform::MessageAnswer::Ok;
    services::request_relaunch();
    EXPECT_FALSE(guard->judge(0, shell::ExitCause::Request));
    // Refusing the exit also withdrew the relaunch; otherwise a later ordinary quit would start
    // the program again.
    EXPECT_FALSE(services::relaunch_requested());

    // Without a recording a restart stays a restart.
    dvr->recording = false;
    services::request_relaunch();
    EXPECT_TRUE(guard->judge(0, shell::ExitCause::Request));
    EXPECT_TRUE(services::relaunch_requested());
}

TEST_F(ExitGuardTest, TwoRequestsWhileRecordingAskTwice)
{
    dvr->recording = true;
    dialogs->next_answer = platform::MessageAnswer::Dismissed;
    EXPECT_FALSE(guard->judge(0, shell::ExitCause::Request));
    EXPECT_TRUE(guard->ask_before_close()) << "the window's close asks too";
    EXPECT_EQ(dialogs->messages.size(), 2U);
}

TEST_F(ExitGuardTest, ASignalCheckpointsAndStopsTheDvrWithoutAsking)
{
    dvr->recording = true;
    EXPECT_TRUE(guard->judge(0, shell::ExitCause::Signal));
    // No draining is needed here: the stop has already happened when `judge` returns.
    EXPECT_EQ(entries(), (std::vector<std::string> { "checkpoint", "stop" }));
    EXPECT_TRUE(dialogs->messages.empty());
}

}
}
