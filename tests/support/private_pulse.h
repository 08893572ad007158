/*
 * Runs a script as a child process to get a PulseAudio server, and waits until the server's
 * address is known. The constructor spawns the script, whose output callback picks the address out
 * of a stdout line and stores it under a mutex; a condition variable holds the constructor until
 * then. Callers pass env() to the programs they start, and the destructor kills the script.
 */
#pragma once

#include "platform/child_process.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef KEMRA_TESTS_DIR
#error "KEMRA_TESTS_DIR must name the tests folder"
#endif

namespace kemra::testing {

// A private PulseAudio server for one test (tests/support/private-pulse.sh),
// ended with the object. Programs that should play into it get env().
class PrivatePulse {
public:
    PrivatePulse()
    {
        auto child = platform::ChildProcess::spawn({ .argv = { KEMRA_TESTS_DIR "/support/private-pulse.sh" },
                                                        .environment = { std::string("PATH=") + path(), std::string("TMPDIR=") + temp() } },
            [this](const platform::ChildOutput& output) {
                std::lock_guard lock(m_mutex);
                constexpr std::string_view PREFIX = "PULSE_SERVER=";
                if (output.kind == platform::ChildOutput::Kind::Stdout && output.text.starts_with(PREFIX))
                    m_server = output.text.substr(PREFIX.size());
                // Signals on every output, not just on the address, so that the wait below also
                // rechecks whether the child is still alive.
                m_ready.notify_all();
            });
        if (!child)
            throw std::runtime_error("private pulse: " + child.error().message);
        m_child = child.release_value();
        std::unique_lock lock(m_mutex);
        // The wait ends at the address, at the child's death or after 20 seconds. The second test
        // of m_server turns a death without an address into the same error as a timeout.
        if (!m_ready.wait_for(lock, std::chrono::seconds(20), [this] { return !m_server.empty() || !m_child->alive(); })
            || m_server.empty())
            throw std::runtime_error("private pulse: the server did not start");
    }
    ~PrivatePulse()
    {
        if (m_child)
            m_child->kill();
    }
    // The output callback holds `this`, so a copied or moved object would leave it writing into
    // the wrong one.
    PrivatePulse(const PrivatePulse&) = delete;
    PrivatePulse& operator=(const PrivatePulse&) = delete;

    // "unix:<socket>", as PULSE_SERVER takes it.
    std::string server() const
    {
        std::lock_guard lock(m_mutex);
        return m_server;
    }
    // An environment for a player child: this server and nothing of the session's.
    std::vector<std::string> env() const { return { "PATH=" + path(), "HOME=" + temp(), "PULSE_SERVER=" + server() }; }

private:
    static std::string path()
    {
        const char* value = std::getenv("PATH");
        return value ? value : "/usr/bin:/bin";
    }
    static std::string temp()
    {
        const char* value = std::getenv("TMPDIR");
        return value ? value : "/tmp";
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::string m_server;
    std::shared_ptr<platform::ChildProcess> m_child;
};

}
