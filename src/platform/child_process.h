#pragma once

#include "core/result.h"
#include "core/unique_fd.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kemra::platform {

// How a child ended: its exit code, or the signal that ended it.
struct ChildExit {
    std::optional<int> code;
    std::optional<int> signal;

    bool operator==(const ChildExit&) const = default;
};

// One report of a child's watcher. For one child they come in this order:
// output lines and errors as they occur, the exit once (output that was
// still buffered may follow it), and last the end, after which nothing comes.
struct ChildOutput {
    enum class Kind {
        Stdout,     // one line of standard output, without its line feed (raw: one read's bytes)
        Stderr,     // one line of standard error, likewise
        Error,      // the watcher could not read the child's output
        Terminated, // the child has exited; `exit` says how
        End,        // both output streams are closed and the child is reaped
    };
    Kind kind { Kind::End };
    std::string text; // the line's bytes as the child wrote them, or the error text
    ChildExit exit;
};

// Called on the child's watcher thread, one report at a time.
using ChildOutputHandler = std::function<void(const ChildOutput&)>;

struct ChildOptions {
    // The program and its arguments, never run through a shell. A program
    // name without a slash is looked up on the PATH of `environment` (or of
    // this process when it has none). A NUL byte in any of them, or in the
    // environment, is refused ("invalid argument 2: contains a NUL byte").
    std::vector<std::string> argv;
    // Exactly the child's environment, as "NAME=value" entries.
    std::vector<std::string> environment;
    // The file-creation mask the child starts with; this process's own when none.
    std::optional<mode_t> umask;
    // The signal the child receives when the thread that spawned it ends (the
    // kernel ties this to the thread, not the process): spawn from a thread
    // that lives as long as the child should, such as a runtime worker.
    std::optional<int> parent_death_signal;
    // Starts the child as the leader of a process group of its own, so that
    // signal_group() reaches whatever it starts in turn (a downloader's
    // FFmpeg, for one).
    bool new_process_group { false };
    // Pipes standard output and standard error to the handler as lines;
    // otherwise both go to /dev/null. Standard input is always /dev/null.
    bool capture_output { true };
    // With capture: each report holds the bytes of one read as they came,
    // line feeds included, instead of one line.
    bool raw_output { false };
};

// A started child process. Liveness, signals and the wait all go through a
// pidfd opened before anything could reap the child, so a process id reused by
// the system is never signalled. A zombie counts as dead. A watcher thread
// delivers the output and reaps the child; dropping the last handle neither
// kills nor waits for it.
class ChildProcess {
public:
    static Result<std::shared_ptr<ChildProcess>> spawn(ChildOptions options, ChildOutputHandler on_output = {});

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const;
    // False once the child has exited, whether or not it has been reaped yet.
    bool alive() const;
    // Fails when the child has already exited.
    Result<void> signal(int number);
    // Signals every process of the child's group (new_process_group only).
    // Members it started may outlive the child itself, so this is also sent
    // after the child has exited: its pid stays reserved while any member
    // of the group lives.
    Result<void> signal_group(int number);
    // SIGTERM, then SIGKILL when the child has not exited within `grace`;
    // returns once it has exited (at most a few seconds after the SIGKILL).
    void kill(std::chrono::milliseconds grace = std::chrono::seconds(2));
    // Waits until the child has been reaped or `timeout` has passed.
    std::optional<ChildExit> wait_for_exit(std::chrono::milliseconds timeout) const;
    // No further reports reach the handler once this returns (a report being
    // delivered on the watcher thread right now finishes first, unless this
    // is called from within the handler).
    void stop_output();

    struct Shared;

private:
    explicit ChildProcess(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> m_shared;
};

// A child whose three standard streams are pipes the caller drives itself
// (for a poll loop of its own over pidfd(), the output pipes and whatever
// else it waits on). The pipes are O_CLOEXEC on this side, so no other child
// inherits them; SIGPIPE is ignored in this process from the first spawn on,
// so writing to a child that has gone answers EPIPE instead of ending us.
// Dropping it neither kills nor waits: a child still running is reaped by a
// thread of its own once it exits.
class PipedChild {
public:
    // `capture_output` is ignored: all three streams are pipes.
    static Result<std::unique_ptr<PipedChild>> spawn(const ChildOptions& options);

    ~PipedChild();
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;

    pid_t pid() const { return m_pid; }
    // Readable once the child has exited.
    int pidfd() const { return m_pidfd.get(); }
    // Each stream can be taken once; later calls answer an empty descriptor.
    UniqueFd take_stdin() { return std::move(m_stdin); }
    UniqueFd take_stdout() { return std::move(m_stdout); }
    UniqueFd take_stderr() { return std::move(m_stderr); }

    // False once the child has exited, whether or not it has been reaped yet.
    bool alive() const;
    // Fails when the child has already been reaped.
    Result<void> signal(int number);
    // Reaps the child once it has exited, waiting at most `timeout` (none:
    // without limit). Answers how it ended, also on later calls.
    std::optional<ChildExit> wait(std::optional<std::chrono::milliseconds> timeout);
    std::optional<ChildExit> exit_status() const { return m_exit; }

private:
    PipedChild() = default;

    pid_t m_pid { 0 };
    UniqueFd m_pidfd;
    UniqueFd m_stdin;
    UniqueFd m_stdout;
    UniqueFd m_stderr;
    std::optional<ChildExit> m_exit;
};

}
