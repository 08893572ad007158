/*
 * Checks that the build runs on another thread with the promised stack and name, and that an
 * exception thrown in it comes back as a failure. The callback writes to the test's locals by
 * reference, and they are read once the call has returned.
 */
#include "app/context_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace kemra::app {
namespace {

TEST(ContextThread, BuildsOnItsOwnLargeStack)
{
    std::size_t stack = 0;
    std::string name;
    std::thread::id thread;
    auto outcome = build_on_context_thread([&] {
        pthread_attr_t attributes;
        // This glibc call reports the running thread's actual attributes, where a freshly
        // initialised object would hold defaults. What it fills in has to be destroyed afterwards.
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        // Linux limits a thread name to 16 bytes, the closing null included.
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
        thread = std::this_thread::get_id();
    });
    EXPECT_EQ(outcome, ContextBuild::Built);
    EXPECT_GE(stack, CONTEXT_STACK_BYTES);
    EXPECT_EQ(name, CONTEXT_THREAD_NAME);
    EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(ContextThread, ABuildThatThrowsFails)
{
    EXPECT_EQ(build_on_context_thread([] { throw std::runtime_error("no memory"); }), ContextBuild::Failed);
}

}
}
