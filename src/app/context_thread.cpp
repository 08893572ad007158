/*
 * Runs a caller's set-up function on a new pthread and reports the outcome as a ContextBuild
 * value; the caller blocks until that thread has ended.
 */
#include "app/context_thread.h"

#include <pthread.h>

#include <exception>

namespace kemra::app {

namespace {

struct Job {
    const std::function<void()>* build;
    bool built { false };
};

void* run_job(void* argument)
{
    auto* job = static_cast<Job*>(argument);
    pthread_setname_np(pthread_self(), CONTEXT_THREAD_NAME);
    try {
        (*job->build)();
        job->built = true;
    } catch (...) {
        // An exception that left the thread's start routine would end the whole process, so it
        // becomes a flag.
        job->built = false;
    }
    return nullptr;
}

}

ContextBuild build_on_context_thread(const std::function<void()>& build)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return ContextBuild::ThreadUnavailable;
    // Lent to the thread by address; the join below keeps this frame alive for as long as the
    // thread uses it.
    Job job { &build };
    pthread_t thread;
    bool started = pthread_attr_setstacksize(&attributes, CONTEXT_STACK_BYTES) == 0
        && pthread_create(&thread, &attributes, run_job, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
        return ContextBuild::ThreadUnavailable;
    pthread_join(thread, nullptr);
    return job.built ? ContextBuild::Built : ContextBuild::Failed;
}

}
