#include "platform/child_process.h"

#include "core/nul_byte.h"
#include "core/unique_fd.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sched.h>
#include <pthread.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

namespace kemra::platform {

struct ChildProcess::Shared {
    pid_t pid { 0 };
    UniqueFd pidfd;
    // Started as the leader of a process group of its own.
    bool own_group { false };

    mutable std::mutex mutex;
    mutable std::condition_variable reaped;
    std::optional<ChildExit> exit;

    std::atomic<bool> output_stopped { false };
    std::mutex handler_mutex;
    ChildOutputHandler handler;

    // The child whose report this thread is handing on right now, if any.
    static thread_local const Shared* delivering;

    void deliver(const ChildOutput& report)
    {
        if (output_stopped)
            return;
        std::lock_guard lock(handler_mutex);
        if (output_stopped || !handler)
            return;
        delivering = this;
        handler(report);
        delivering = nullptr;
    }
};

thread_local const ChildProcess::Shared* ChildProcess::Shared::delivering = nullptr;

namespace {

// Raw calls: this C library's pidfd header declares its wrappers without C linkage.
int pidfd_open(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U));
}

int pidfd_send_signal(int pidfd, int number)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0U));
}

// A line longer than this is handed on in pieces, so a child that never
// writes a line feed cannot make the watcher's buffer grow without end.
constexpr std::size_t MAX_LINE_BYTES = 64 * 1024;

std::vector<char*> pointers(const std::vector<std::string>& texts)
{
    std::vector<char*> list;
    list.reserve(texts.size() + 1);
    for (const auto& text : texts)
        list.push_back(const_cast<char*>(text.c_str()));
    list.push_back(nullptr);
    return list;
}

// The exec takes C strings: an argument holding a NUL byte would reach the
// program cut short there, so it is refused instead.
Result<void> refuse_nul_bytes(const ChildOptions& options)
{
    for (std::size_t i = 0; i < options.argv.size(); ++i)
        KEMRA_TRY(refuse_nul_byte(options.argv[i], i == 0 ? std::string("program") : fmt::format("argument {}", i)));
    for (const auto& entry : options.environment)
        KEMRA_TRY(refuse_nul_byte(entry, "environment entry"));
    return {};
}

std::string_view path_variable(const std::vector<std::string>& environment)
{
    for (const auto& entry : environment) {
        if (entry.starts_with("PATH="))
            return std::string_view(entry).substr(5);
    }
    const char* own = std::getenv("PATH");
    return own ? own : "/usr/local/bin:/usr/bin:/bin";
}

Result<std::string> resolve_program(const std::string& program, const std::vector<std::string>& environment)
{
    if (program.empty())
        return Error { "no program given" };
    if (program.find('/') != std::string::npos)
        return program;
    std::string_view path = path_variable(environment);
    while (true) {
        auto colon = path.find(':');
        std::string folder(path.substr(0, colon));
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            break;
        path.remove_prefix(colon + 1);
    }
    return Error { std::strerror(ENOENT) };
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Result<Pipe> make_pipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return Error { std::strerror(errno) };
    return Pipe { UniqueFd(fds[0]), UniqueFd(fds[1]) };
}

// Runs in the child, which shares this process's memory until its exec:
// only async-signal-safe calls, and no writes the parent would see. Every
// signal is blocked when it starts, so none of our handlers runs in it.
[[noreturn]] void become_child(const std::string& program, char* const* argv, char* const* envp,
    const ChildOptions& options, pid_t parent, int input, int output, int error_output, int report)
{
    // Ignored signals would stay ignored across the exec (this process ignores SIGPIPE).
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number) {
        if (number != SIGKILL && number != SIGSTOP)
            sigaction(number, &fallback, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.parent_death_signal) {
        prctl(PR_SET_PDEATHSIG, *options.parent_death_signal);
        // The spawning thread may have ended before the request took hold.
        if (getppid() != parent)
            _exit(127);
    }
    if (options.umask)
        ::umask(*options.umask);
    if (options.new_process_group)
        setpgid(0, 0);
    if (dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(error_output, STDERR_FILENO) < 0) {
        int code = errno;
        (void)!write(report, &code, sizeof code);
        _exit(127);
    }
    // Nothing else of this process reaches the program.
    syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    execve(program.c_str(), argv, envp);
    int code = errno;
    (void)!write(report, &code, sizeof code);
    _exit(127);
}

ChildExit exit_of(const siginfo_t& info)
{
    if (info.si_code == CLD_EXITED)
        return { info.si_status, std::nullopt };
    return { std::nullopt, info.si_status };
}

ChildExit reap(ChildProcess::Shared& shared)
{
    siginfo_t info {};
    while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(shared.pidfd.get()), &info, WEXITED) != 0
        && errno == EINTR) {
    }
    auto exit = exit_of(info);
    {
        std::lock_guard lock(shared.mutex);
        shared.exit = exit;
    }
    shared.reaped.notify_all();
    return exit;
}

// Hands on the complete lines of one output stream; at its end the rest.
class LineSplitter {
public:
    LineSplitter(ChildProcess::Shared& shared, ChildOutput::Kind kind, bool raw)
        : m_shared(shared)
        , m_kind(kind)
        , m_raw(raw)
    {
    }

    void add(std::string_view bytes)
    {
        if (m_raw) {
            emit(std::string(bytes));
            return;
        }
        m_buffer.append(bytes);
        std::size_t start = 0;
        for (auto end = m_buffer.find('\n'); end != std::string::npos; end = m_buffer.find('\n', start)) {
            emit(m_buffer.substr(start, end - start));
            start = end + 1;
        }
        m_buffer.erase(0, start);
        if (m_buffer.size() >= MAX_LINE_BYTES) {
            emit(m_buffer);
            m_buffer.clear();
        }
    }

    void finish()
    {
        if (!m_buffer.empty())
            emit(m_buffer);
        m_buffer.clear();
    }

private:
    void emit(std::string line) { m_shared.deliver({ m_kind, std::move(line), {} }); }

    ChildProcess::Shared& m_shared;
    ChildOutput::Kind m_kind;
    bool m_raw;
    std::string m_buffer;
};

void watch(std::shared_ptr<ChildProcess::Shared> shared, UniqueFd out, UniqueFd err, bool raw)
{
    LineSplitter out_lines(*shared, ChildOutput::Kind::Stdout, raw);
    LineSplitter err_lines(*shared, ChildOutput::Kind::Stderr, raw);
    bool exited = false;
    std::array<char, 8192> buffer {};
    while (!exited || out || err) {
        std::array<pollfd, 3> watched {};
        std::size_t count = 0;
        auto add = [&](int fd) {
            watched[count++] = { fd, POLLIN, 0 };
        };
        if (!exited)
            add(shared->pidfd.get());
        if (out)
            add(out.get());
        if (err)
            add(err.get());
        if (::poll(watched.data(), count, -1) < 0) {
            if (errno == EINTR)
                continue;
            shared->deliver({ ChildOutput::Kind::Error, std::string("poll: ") + std::strerror(errno), {} });
            out.reset();
            err.reset();
            continue;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (watched[i].revents == 0)
                continue;
            int fd = watched[i].fd;
            if (!exited && fd == shared->pidfd.get())
                continue; // reaped below, once the output read so far has been handed on
            auto& stream = fd == out.get() ? out : err;
            auto& lines = fd == out.get() ? out_lines : err_lines;
            ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got > 0) {
                lines.add(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
            } else if (got == 0 || errno != EINTR) {
                if (got < 0)
                    shared->deliver({ ChildOutput::Kind::Error, std::string("read: ") + std::strerror(errno), {} });
                lines.finish();
                stream.reset();
            }
        }
        if (!exited && (watched[0].revents & POLLIN)) {
            exited = true;
            shared->deliver({ ChildOutput::Kind::Terminated, {}, reap(*shared) });
        }
    }
    shared->deliver({ ChildOutput::Kind::End, {}, {} });
}

}

ChildProcess::ChildProcess(std::shared_ptr<Shared> shared)
    : m_shared(std::move(shared))
{
}

ChildProcess::~ChildProcess() = default;

namespace {

struct Launched {
    pid_t pid { 0 };
    UniqueFd pidfd;
};

// Forks and execs the program with the given ends as its standard streams;
// answers once the exec has succeeded or failed. The caller closes its copies
// of the child's ends afterwards.
Result<Launched> launch(const ChildOptions& options, int input, int output, int error_output)
{
    if (options.argv.empty())
        return Error { "no program given" };
    KEMRA_TRY(refuse_nul_bytes(options));
    auto program = KEMRA_TRY(resolve_program(options.argv[0], options.environment));
    auto arguments = pointers(options.argv);
    auto variables = pointers(options.environment);
    auto report = KEMRA_TRY(make_pipe());

    // Like posix_spawn: the child borrows this process's memory until its exec
    // instead of copying it, which in a large multi-threaded process costs
    // page-table copies and a copy-on-write fault per page touched afterwards.
    struct Start {
        const std::string* program;
        char* const* argv;
        char* const* envp;
        const ChildOptions* options;
        pid_t parent;
        int input, output, error_output, report;
    } start { &program, arguments.data(), variables.data(), &options, ::getpid(), input, output, error_output,
        report.write.get() };
    auto entry = [](void* raw) -> int {
        auto* s = static_cast<Start*>(raw);
        become_child(*s->program, s->argv, s->envp, *s->options, s->parent, s->input, s->output, s->error_output, s->report);
    };
    std::vector<char> stack(64 * 1024);
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pid_t pid = ::clone(entry, stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    int clone_error = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0)
        return Error { std::strerror(clone_error) };

    // Nothing reaps the child before this pidfd exists, so it names this child.
    Launched launched { pid, UniqueFd(pidfd_open(pid)) };
    int open_error = errno;
    report.write.reset();

    int exec_error = 0;
    ssize_t got = 0;
    while ((got = ::read(report.read.get(), &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
    }
    if (!launched.pidfd) {
        // Cannot happen on a kernel with pidfds; the child is left to init's care only if it outlives us.
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return Error::format("pidfd_open: {}", std::strerror(open_error));
    }
    if (got > 0) {
        siginfo_t info {};
        while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(launched.pidfd.get()), &info, WEXITED) != 0
            && errno == EINTR) {
        }
        return Error { std::strerror(exec_error) };
    }
    return launched;
}

}

Result<std::shared_ptr<ChildProcess>> ChildProcess::spawn(ChildOptions options, ChildOutputHandler on_output)
{
    UniqueFd null_input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!null_input)
        return Error { std::strerror(errno) };
    Pipe out, err;
    if (options.capture_output) {
        out = KEMRA_TRY(make_pipe());
        err = KEMRA_TRY(make_pipe());
    } else {
        out.write = UniqueFd(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        err.write = UniqueFd(::dup(out.write.get()));
        if (!out.write || !err.write)
            return Error { std::strerror(errno) };
    }
    auto launched = KEMRA_TRY(launch(options, null_input.get(), out.write.get(), err.write.get()));
    out.write.reset();
    err.write.reset();

    auto shared = std::make_shared<Shared>();
    shared->pid = launched.pid;
    shared->pidfd = std::move(launched.pidfd);
    shared->own_group = options.new_process_group;
    shared->handler = std::move(on_output);
    std::thread(watch, shared, std::move(out.read), std::move(err.read), options.raw_output).detach();
    return std::shared_ptr<ChildProcess>(new ChildProcess(std::move(shared)));
}

pid_t ChildProcess::pid() const
{
    return m_shared->pid;
}

bool ChildProcess::alive() const
{
    pollfd watched { m_shared->pidfd.get(), POLLIN, 0 };
    int ready = 0;
    while ((ready = ::poll(&watched, 1, 0)) < 0 && errno == EINTR) {
    }
    return ready == 0;
}

Result<void> ChildProcess::signal(int number)
{
    if (pidfd_send_signal(m_shared->pidfd.get(), number) != 0)
        return Error { std::strerror(errno) };
    return {};
}

Result<void> ChildProcess::signal_group(int number)
{
    // A child sharing our group has no group of its own to signal: -pid would
    // name someone else's, and -0 our own, this process included.
    if (!m_shared->own_group || m_shared->pid <= 1)
        return signal(number);
    if (::kill(-m_shared->pid, number) != 0)
        return Error { std::strerror(errno) };
    return {};
}

void ChildProcess::kill(std::chrono::milliseconds grace)
{
    if (!alive())
        return;
    (void)signal(SIGTERM);
    pollfd watched { m_shared->pidfd.get(), POLLIN, 0 };
    if (::poll(&watched, 1, static_cast<int>(grace.count())) == 1)
        return;
    (void)signal(SIGKILL);
    watched.revents = 0;
    ::poll(&watched, 1, 5000);
}

std::optional<ChildExit> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->reaped.wait_for(lock, timeout, [&] { return m_shared->exit.has_value(); });
    return m_shared->exit;
}

void ChildProcess::stop_output()
{
    m_shared->output_stopped = true;
    if (Shared::delivering != m_shared.get())
        std::lock_guard wait_for_delivery(m_shared->handler_mutex);
}

}

namespace kemra::platform {

namespace {

std::optional<ChildExit> reap_pidfd(int pidfd, int options)
{
    siginfo_t info {};
    while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED | options) != 0) {
        if (errno != EINTR)
            return std::nullopt;
    }
    if (info.si_pid == 0)
        return std::nullopt; // WNOHANG and still running
    return exit_of(info);
}

}

Result<std::unique_ptr<PipedChild>> PipedChild::spawn(const ChildOptions& options)
{
    static std::once_flag sigpipe_off;
    std::call_once(sigpipe_off, [] { ::signal(SIGPIPE, SIG_IGN); });

    auto in = KEMRA_TRY(make_pipe());
    auto out = KEMRA_TRY(make_pipe());
    auto err = KEMRA_TRY(make_pipe());
    auto launched = KEMRA_TRY(launch(options, in.read.get(), out.write.get(), err.write.get()));

    std::unique_ptr<PipedChild> child(new PipedChild());
    child->m_pid = launched.pid;
    child->m_pidfd = std::move(launched.pidfd);
    child->m_stdin = std::move(in.write);
    child->m_stdout = std::move(out.read);
    child->m_stderr = std::move(err.read);
    return child;
}

PipedChild::~PipedChild()
{
    if (m_exit || !m_pidfd)
        return;
    // Not waited for: a thread of its own reaps it whenever it ends.
    std::thread([pidfd = std::move(m_pidfd)] { (void)reap_pidfd(pidfd.get(), 0); }).detach();
}

bool PipedChild::alive() const
{
    if (m_exit)
        return false;
    pollfd watched { m_pidfd.get(), POLLIN, 0 };
    int ready = 0;
    while ((ready = ::poll(&watched, 1, 0)) < 0 && errno == EINTR) {
    }
    return ready == 0;
}

Result<void> PipedChild::signal(int number)
{
    if (m_exit)
        return Error { std::strerror(ESRCH) };
    if (pidfd_send_signal(m_pidfd.get(), number) != 0)
        return Error { std::strerror(errno) };
    return {};
}

std::optional<ChildExit> PipedChild::wait(std::optional<std::chrono::milliseconds> timeout)
{
    if (m_exit)
        return m_exit;
    if (timeout) {
        pollfd watched { m_pidfd.get(), POLLIN, 0 };
        auto deadline = std::chrono::steady_clock::now() + *timeout;
        while (true) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            int ready = ::poll(&watched, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
            if (ready > 0)
                break;
            if (ready == 0 || errno != EINTR)
                return std::nullopt;
        }
    }
    m_exit = reap_pidfd(m_pidfd.get(), 0);
    return m_exit;
}

}
