/*
 * Runs callables on a Boost.Asio thread pool and logs an exception that ends one, since spawn
 * hands its caller nothing to check.
 */
#include "shell/task_runtime.h"

#include "core/catch_all.h"
#include "core/log.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <thread>

namespace kemra::shell {

namespace {

unsigned pool_size(unsigned requested)
{
    if (requested)
        return requested;
    // hardware_concurrency may answer 0 when the count is unknown; the floor covers that too, so 4
    // cores give 8 threads and 16 give 16.
    return std::max(8u, std::thread::hardware_concurrency());
}

}

TaskRuntime::TaskRuntime(unsigned threads)
    : m_pool(pool_size(threads))
{
}

TaskRuntime::~TaskRuntime()
{
    shutdown();
}

void TaskRuntime::spawn(std::function<void()> task)
{
    boost::asio::post(m_pool, [task = std::move(task)] {
        if (auto ran = catch_all(task); !ran)
            log::logger("kemra::shell")->error("task ended with an exception: {}", ran.error().message);
    });
}

void TaskRuntime::sleep(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

void TaskRuntime::shutdown()
{
    m_pool.join();
}

}
