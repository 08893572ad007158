#pragma once

#include "shell/main_thread.h"

#include <thread>

namespace kemra::shell {

// The GLib default main context, which GTK runs on the process's main thread.
class GlibMainThread final : public MainThread {
public:
    GlibMainThread();
    void post(std::function<void()> work) override;
    void post_after(std::chrono::milliseconds delay, std::function<void()> work) override;
    bool is_current() const override;

private:
    std::thread::id m_owner;
};

}
