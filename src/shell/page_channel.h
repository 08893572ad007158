#pragma once

#include "core/json.h"
#include "core/result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kemra::shell {

class MainThread;
class PageSink;

// The native end of a page `Channel`: the page passes it as an argument value
// "__CHANNEL__:<id>", and messages sent here reach that page's callback in the
// order they were sent. Sending is allowed from any thread; delivery happens on
// the main thread. A page that has gone away receives nothing.
class PageChannel {
public:
    static Result<PageChannel> from_argument(
        std::string_view value, const std::shared_ptr<PageSink>& page, MainThread& main_thread);

    void send(const Json& message) const;
    // Bytes arrive on the page as a Uint8Array.
    void send_bytes(std::string_view bytes) const;

    std::int64_t id() const { return m_id; }

private:
    PageChannel(std::int64_t id, std::weak_ptr<PageSink> page, MainThread& main_thread);

    std::int64_t m_id;
    std::weak_ptr<PageSink> m_page;
    MainThread* m_main_thread;
};

}
