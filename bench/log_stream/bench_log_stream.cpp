// What the log stream costs a line: 200,000 lines logged from 4 threads into
// kemra.log, as the program configures its log,
//  - with no stream output at all (the floor),
//  - with the stream output detached (the goal: within 1.2x of the floor),
//  - attached while a page listens, its batches delivered by a main thread
//    of the benchmark's own every 100 ms (the goal: within 1.5x of detached).
// Each is run three times and the best wall time kept.
#include "bench/support/bench_support.h"
#include "core/log.h"
#include "shell/event_hub.h"
#include "shell/log_stream.h"
#include "shell/main_thread.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace kemra;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int RUNS = 3;
constexpr int THREADS = 4;
constexpr int LINES = 200'000;

// A main thread of the benchmark's own: posted and delayed work run in turn
// on one thread.
class BenchMainThread final : public shell::MainThread {
public:
    BenchMainThread()
        : m_thread([this] { run(); })
    {
    }
    ~BenchMainThread() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_ready.notify_all();
        m_thread.join();
    }
    void post(std::function<void()> work) override { post_after(std::chrono::milliseconds(0), std::move(work)); }
    void post_after(std::chrono::milliseconds delay, std::function<void()> work) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back({ Clock::now() + delay, std::move(work) });
        }
        m_ready.notify_all();
    }
    bool is_current() const override { return std::this_thread::get_id() == m_thread.get_id(); }

    // Waits until everything posted so far has run.
    void settle()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_running; });
    }

private:
    struct Item {
        Clock::time_point due;
        std::function<void()> work;
    };

    void run()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            if (m_stopping && m_queue.empty())
                return;
            if (m_queue.empty()) {
                m_idle.notify_all();
                m_ready.wait(lock);
                continue;
            }
            auto next = std::min_element(m_queue.begin(), m_queue.end(), [](const Item& a, const Item& b) { return a.due < b.due; });
            if (next->due > Clock::now()) {
                m_ready.wait_until(lock, next->due);
                continue;
            }
            auto work = std::move(next->work);
            m_queue.erase(next);
            m_running = true;
            lock.unlock();
            work();
            lock.lock();
            m_running = false;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_idle;
    std::deque<Item> m_queue;
    bool m_running { false };
    bool m_stopping { false };
    std::thread m_thread;
};

class CountingPage final : public shell::PageSink {
public:
    const std::string& label() const override { return m_label; }
    void deliver(std::int64_t, const std::string& text) override { bytes += text.size(); ++batches; }
    void deliver_bytes(std::int64_t, const std::string&) override { }
    std::size_t bytes { 0 };
    std::size_t batches { 0 };

private:
    std::string m_label { "main" };
};

double log_lines_seconds()
{
    auto started = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t] {
            auto logger = log::logger(fmt::format("kemra::bench{}", t));
            for (int i = 0; i < LINES / THREADS; ++i)
                logger->info("[Bench] line {} of thread {}: a message about as long as most", i, t);
        });
    }
    for (auto& thread : threads)
        thread.join();
    return std::chrono::duration<double>(Clock::now() - started).count();
}

double best_of(const std::function<double()>& run)
{
    double best = 1e300;
    for (int i = 0; i < RUNS; ++i)
        best = std::min(best, run());
    return best;
}

}

int main()
{
    bench::ScratchDir scratch;
    auto configure = [&](bool stream) {
        log::init({ .folder = scratch.path() / "logs", .to_stdout = false, .stream = stream });
    };

    configure(false);
    // One round first: the log file and the allocator's first growth are not
    // the floor's to pay.
    (void)log_lines_seconds();
    double floor = best_of(log_lines_seconds);
    configure(true);
    double detached = best_of(log_lines_seconds);

    BenchMainThread main_thread;
    shell::EventHub events(main_thread);
    auto forwarder = shell::LogStreamForwarder::start(events, main_thread, "main");
    auto page = std::make_shared<CountingPage>();
    main_thread.run_sync([&] { return events.listen(page, shell::LOG_STREAM_EVENT, {}, 1); });
    double attached = best_of([&] {
        auto seconds = log_lines_seconds();
        main_thread.settle();
        return seconds;
    });
    main_thread.run_sync([&] {
        events.forget_page(page.get());
        return 0;
    });
    forwarder.reset();
    log::init({});

    double detached_ratio = detached / floor;
    double attached_ratio = attached / detached;
    fmt::print("log stream, {} lines from {} threads: no stream {:.3f} s, detached {:.3f} s (ratio {:.2f}, {}), "
               "attached {:.3f} s (ratio {:.2f} to detached, {}); {} batches reached the page\n",
        LINES, THREADS, floor, detached, detached_ratio, detached_ratio <= 1.2 ? "within 1.2x" : "ABOVE 1.2x",
        attached, attached_ratio, attached_ratio <= 1.5 ? "within 1.5x" : "ABOVE 1.5x", page->batches);
    return 0;
}
