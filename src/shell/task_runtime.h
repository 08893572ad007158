#pragma once

#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <functional>

namespace kemra::shell {

// The asynchronous runtime: task commands and spawned work run on its worker
// threads. Nobody waits for a spawned task.
class TaskRuntime {
public:
    explicit TaskRuntime(unsigned threads = 0);
    ~TaskRuntime();

    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    void spawn(std::function<void()> task);
    static void sleep(std::chrono::milliseconds duration);

    // Waits for queued tasks to finish; no new task starts afterwards.
    void shutdown();

private:
    boost::asio::thread_pool m_pool;
};

}
