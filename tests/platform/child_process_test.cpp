#include "platform/child_process.h"
#include "platform/spawn.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace kemra::platform {
namespace {

using namespace std::chrono_literals;
using Kind = ChildOutput::Kind;

// Collects a child's reports and lets the test wait for the last one.
struct Reports {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ChildOutput> seen;

    ChildOutputHandler handler()
    {
        return [this](const ChildOutput& report) {
            std::lock_guard lock(mutex);
            seen.push_back(report);
            changed.notify_all();
        };
    }

    std::vector<ChildOutput> until_end()
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 20s, [&] { return !seen.empty() && seen.back().kind == Kind::End; });
        return seen;
    }

    std::vector<std::string> lines(Kind kind)
    {
        std::vector<std::string> out;
        for (const auto& report : until_end()) {
            if (report.kind == kind)
                out.push_back(report.text);
        }
        return out;
    }
};

std::shared_ptr<ChildProcess> start(const std::string& script, Reports* reports = nullptr, ChildOptions options = {})
{
    options.argv = { "/bin/sh", "-c", script };
    if (options.environment.empty())
        options.environment = { "PATH=/usr/bin:/bin" };
    auto child = ChildProcess::spawn(std::move(options), reports ? reports->handler() : ChildOutputHandler {});
    EXPECT_TRUE(child) << (child ? "" : child.error().message);
    return child ? child.value() : nullptr;
}

TEST(ChildProcessTest, HandsOnLinesOfBothStreamsThenTheExitThenTheEnd)
{
    Reports reports;
    auto child = start("echo one; echo two >&2; printf 'a\\nb'; exit 3", &reports);
    ASSERT_TRUE(child);
    EXPECT_EQ(reports.lines(Kind::Stdout), (std::vector<std::string> { "one", "a", "b" }));
    EXPECT_EQ(reports.lines(Kind::Stderr), std::vector<std::string> { "two" });
    auto all = reports.until_end();
    int terminated = 0;
    for (const auto& report : all) {
        if (report.kind == Kind::Terminated) {
            ++terminated;
            EXPECT_EQ(report.exit, (ChildExit { 3, std::nullopt }));
        }
    }
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(all.back().kind, Kind::End);
    EXPECT_FALSE(child->alive());
    EXPECT_EQ(child->wait_for_exit(1s), (ChildExit { 3, std::nullopt }));
}

TEST(ChildProcessTest, RawOutputKeepsEveryByte)
{
    Reports reports;
    ChildOptions options;
    options.raw_output = true;
    // Line feeds, a NUL and more than one read's worth without any line feed.
    auto child = start("printf 'one\\n\\000two\\n\\n'; head -c 200000 /dev/zero | tr '\\000' x; printf 'e\\n' >&2", &reports, options);
    ASSERT_TRUE(child);
    std::string out, err;
    for (const auto& report : reports.until_end()) {
        if (report.kind == Kind::Stdout)
            out += report.text;
        else if (report.kind == Kind::Stderr)
            err += report.text;
    }
    EXPECT_EQ(out, std::string("one\n\0two\n\n", 10) + std::string(200000, 'x'));
    EXPECT_EQ(err, "e\n");
}

TEST(ChildProcessTest, StartsWithExactlyTheGivenEnvironmentAndMask)
{
    ::setenv("KEMRA_CHILD_SECRET", "from-the-host", 1);
    Reports reports;
    ChildOptions options;
    options.environment = { "PATH=/usr/bin:/bin", "ONLY=this" };
    options.umask = 077;
    auto child = start("echo \"$ONLY|${KEMRA_CHILD_SECRET:-unset}\"; umask", &reports, options);
    ::unsetenv("KEMRA_CHILD_SECRET");
    ASSERT_TRUE(child);
    EXPECT_EQ(reports.lines(Kind::Stdout), (std::vector<std::string> { "this|unset", "0077" }));
}

TEST(ChildProcessTest, ArgumentsReachTheProgramUnchangedWithoutAShell)
{
    Reports reports;
    auto child = ChildProcess::spawn(
        { .argv = { "printf", "%s|", "a b", "$(touch /tmp/kemra-owned)", ";" }, .environment = { "PATH=/usr/bin:/bin" } },
        reports.handler());
    ASSERT_TRUE(child);
    EXPECT_EQ(reports.lines(Kind::Stdout), std::vector<std::string> { "a b|$(touch /tmp/kemra-owned)|;|" });
}

TEST(ChildProcessTest, ReportsWhyAProgramCannotStart)
{
    kemra::testing::TempDir folder("kemra-child");
    auto plain = folder.path() / "not-executable";
    kemra::testing::write_text(plain, "#!/bin/sh\n");
    ::chmod(plain.c_str(), 0644);
    struct Case {
        std::string program;
        std::string error;
    };
    for (const auto& c : std::vector<Case> { { "kemra-no-such-program", "No such file or directory" },
             { (folder.path() / "missing").string(), "No such file or directory" },
             { plain.string(), "Permission denied" }, { "", "no program given" } }) {
        auto child = ChildProcess::spawn({ .argv = { c.program }, .environment = { "PATH=/usr/bin:/bin" } });
        ASSERT_FALSE(child) << c.program;
        EXPECT_EQ(child.error().message, c.error) << c.program;
    }
}

TEST(ChildProcessTest, ANulByteInAnArgumentOrTheEnvironmentIsRefusedBeforeAnythingRuns)
{
    kemra::testing::TempDir folder("kemra-child");
    auto marker = (folder.path() / "ran").string();
    const std::string nul("\0", 1);
    struct Case {
        std::vector<std::string> argv;
        std::vector<std::string> environment;
        std::string error;
    };
    const std::vector<Case> cases {
        { { "/bin/sh" + nul + "x", "-c", "touch " + marker }, { "PATH=/usr/bin:/bin" }, "invalid program: contains a NUL byte" },
        { { "/bin/sh", "-c", "touch " + marker + nul + "; rm -rf x" }, { "PATH=/usr/bin:/bin" },
            "invalid argument 2: contains a NUL byte" },
        { { "/bin/sh", "-c", "touch " + marker, "a" + nul }, { "PATH=/usr/bin:/bin" }, "invalid argument 3: contains a NUL byte" },
        { { "/bin/sh", "-c", "touch " + marker }, { "PATH=/usr/bin:/bin", "HOME=/x" + nul + "y" },
            "invalid environment entry: contains a NUL byte" },
    };
    for (const auto& c : cases) {
        ChildOptions options { .argv = c.argv, .environment = c.environment };
        auto child = ChildProcess::spawn(options);
        ASSERT_FALSE(child) << c.error;
        EXPECT_EQ(child.error().message, c.error);
        auto piped = PipedChild::spawn(options);
        ASSERT_FALSE(piped) << c.error;
        EXPECT_EQ(piped.error().message, c.error);
        auto detached = spawn_detached(c.argv, c.environment);
        ASSERT_FALSE(detached) << c.error;
        EXPECT_EQ(detached.error().message, "spawn: " + c.error);
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ChildProcessTest, KillAsksFirstAndForcesAChildThatIgnoresIt)
{
    struct Case {
        std::string script;
        ChildExit expected;
    };
    for (const auto& c : std::vector<Case> { { "exec sleep 30", { std::nullopt, SIGTERM } },
             { "trap '' TERM; echo ready; while :; do sleep 1; done", { std::nullopt, SIGKILL } } }) {
        Reports reports;
        auto child = start(c.script, &reports);
        ASSERT_TRUE(child);
        if (c.script.find("ready") != std::string::npos) {
            std::unique_lock lock(reports.mutex);
            reports.changed.wait_for(lock, 10s, [&] { return !reports.seen.empty() && reports.seen[0].text == "ready"; });
        }
        child->kill(200ms);
        EXPECT_FALSE(child->alive());
        EXPECT_EQ(child->wait_for_exit(10s), c.expected) << c.script;
        // The process is gone: a signal now fails rather than reaching whatever took its id.
        EXPECT_FALSE(child->signal(SIGTERM));
        child->kill(); // nothing left to do
        reports.until_end(); // the watcher is done with `reports`
    }
}

TEST(ChildProcessTest, EndsWhenTheThreadThatSpawnedItEnds)
{
    std::shared_ptr<ChildProcess> child;
    std::thread spawner([&] {
        ChildOptions options;
        options.parent_death_signal = SIGKILL;
        child = start("exec sleep 30", nullptr, options);
    });
    spawner.join();
    ASSERT_TRUE(child);
    EXPECT_EQ(child->wait_for_exit(10s), (ChildExit { std::nullopt, SIGKILL }));
}

TEST(ChildProcessTest, StoppedOutputReachesTheHandlerNoMore)
{
    kemra::testing::TempDir folder("kemra-child");
    auto gate = folder.path() / "gate";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    Reports reports;
    auto child = start("echo first; cat '" + gate.string() + "'; echo later", &reports);
    ASSERT_TRUE(child);
    {
        std::unique_lock lock(reports.mutex);
        reports.changed.wait_for(lock, 10s, [&] { return !reports.seen.empty(); });
    }
    child->stop_output();
    kemra::testing::write_text(gate, "go\n"); // lets the child write its second line
    ASSERT_TRUE(child->wait_for_exit(10s));
    std::lock_guard lock(reports.mutex);
    ASSERT_EQ(reports.seen.size(), 1u);
    EXPECT_EQ(reports.seen[0].text, "first");
}

}
}

namespace kemra::platform {
namespace {

std::unique_ptr<PipedChild> start_piped(const std::string& script, std::optional<int> death_signal = std::nullopt)
{
    ChildOptions options;
    options.argv = { "/bin/sh", "-c", script };
    options.environment = { "PATH=/usr/bin:/bin" };
    options.parent_death_signal = death_signal;
    auto child = PipedChild::spawn(options);
    EXPECT_TRUE(child) << (child ? "" : child.error().message);
    return child ? child.release_value() : nullptr;
}

std::string read_to_end(int fd)
{
    std::string text;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

TEST(PipedChildTest, ThreeStreamsArePipesOfTheCaller)
{
    auto child = start_piped("read line; echo \"out:$line\"; echo \"err:$line\" >&2; exit 3");
    ASSERT_TRUE(child);
    auto in = child->take_stdin();
    auto out = child->take_stdout();
    auto err = child->take_stderr();
    ASSERT_TRUE(in && out && err);
    EXPECT_FALSE(child->take_stdin()) << "a stream is taken once";
    for (int fd : { in.get(), out.get(), err.get() })
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    ASSERT_EQ(::write(in.get(), "hello\n", 6), 6);
    in.reset();
    EXPECT_EQ(read_to_end(out.get()), "out:hello\n");
    EXPECT_EQ(read_to_end(err.get()), "err:hello\n");
    EXPECT_EQ(child->wait(std::nullopt), (ChildExit { 3, std::nullopt }));
    EXPECT_FALSE(child->alive());
    EXPECT_FALSE(child->signal(SIGTERM)) << "a reaped child is not signalled";
}

TEST(PipedChildTest, WritingToAChildThatHasGoneAnswersAnErrorInsteadOfEndingUs)
{
    auto child = start_piped("exec 0<&-; exit 0");
    ASSERT_TRUE(child);
    auto in = child->take_stdin();
    EXPECT_TRUE(child->wait(10s));
    EXPECT_EQ(::write(in.get(), "q\n", 2), -1);
    EXPECT_EQ(errno, EPIPE);
}

TEST(PipedChildTest, WaitsWithALimitAndEndsWithItsSpawningThread)
{
    std::unique_ptr<PipedChild> child;
    std::thread spawner([&] { child = start_piped("exec sleep 30", SIGTERM); });
    spawner.join();
    ASSERT_TRUE(child);
    EXPECT_EQ(child->wait(10s), (ChildExit { std::nullopt, SIGTERM }));

    auto sleeper = start_piped("exec sleep 30");
    ASSERT_TRUE(sleeper);
    EXPECT_EQ(sleeper->wait(50ms), std::nullopt);
    EXPECT_TRUE(sleeper->alive());
    EXPECT_TRUE(sleeper->signal(SIGKILL));
    EXPECT_EQ(sleeper->wait(std::nullopt), (ChildExit { std::nullopt, SIGKILL }));
}

}
}

namespace kemra::platform {
namespace {

bool running(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

TEST(ChildProcessTest, GroupSignalReachesWhatTheChildStarted)
{
    Reports reports;
    ChildOptions options;
    options.new_process_group = true;
    auto child = start("sleep 30 & echo $!; wait", &reports, options);
    ASSERT_TRUE(child);
    EXPECT_EQ(::getpgid(child->pid()), child->pid());
    pid_t grandchild = 0;
    {
        std::unique_lock lock(reports.mutex);
        reports.changed.wait_for(lock, 20s, [&] { return !reports.seen.empty(); });
        ASSERT_FALSE(reports.seen.empty());
        grandchild = std::stoi(reports.seen.front().text);
    }
    ASSERT_TRUE(running(grandchild));
    ASSERT_TRUE(child->signal_group(SIGKILL));
    EXPECT_TRUE(child->wait_for_exit(20s));
    for (int i = 0; i < 200 && running(grandchild); ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(running(grandchild));
    reports.until_end();
}

TEST(ChildProcessTest, AGroupSignalToAChildInOurGroupReachesOnlyTheChild)
{
    // Its pid names no group, and our own must never be the one signalled.
    auto child = start("sleep 30");
    ASSERT_TRUE(child);
    ASSERT_NE(::getpgid(child->pid()), child->pid());
    ASSERT_TRUE(child->signal_group(SIGTERM));
    EXPECT_EQ(child->wait_for_exit(20s), (ChildExit { std::nullopt, SIGTERM }));
}

}
}
