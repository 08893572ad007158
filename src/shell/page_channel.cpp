/*
 * Turns a channel argument from the page into an object that sends messages back to that page's
 * callback. The text is prepared on the sending thread and handed over to the main thread, where
 * the weak page pointer is locked just before delivery.
 */
#include "shell/page_channel.h"

#include "core/base64.h"
#include "shell/event_hub.h"
#include "shell/main_thread.h"

#include <charconv>

namespace kemra::shell {

namespace {
constexpr std::string_view CHANNEL_PREFIX = "__CHANNEL__:";
}

Result<PageChannel> PageChannel::from_argument(
    std::string_view value, const std::shared_ptr<PageSink>& page, MainThread& main_thread)
{
    if (!value.starts_with(CHANNEL_PREFIX))
        return Error::format("invalid channel `{}`: expected {}<id>", value, CHANNEL_PREFIX);
    auto digits = value.substr(CHANNEL_PREFIX.size());
    std::int64_t id = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // The whole rest must be a number: `__CHANNEL__:12` gives id 12, while `__CHANNEL__:12a` stops
    // at the `a` and is refused.
    if (error != std::errc {} || end != digits.data() + digits.size() || digits.empty())
        return Error::format("invalid channel `{}`: expected {}<id>", value, CHANNEL_PREFIX);
    if (!page)
        return Error { "invalid channel: no page to deliver to" };
    return PageChannel(id, page, main_thread);
}

PageChannel::PageChannel(std::int64_t id, std::weak_ptr<PageSink> page, MainThread& main_thread)
    : m_id(id)
    , m_page(std::move(page))
    , m_main_thread(&main_thread)
{
}

void PageChannel::send(const Json& message) const
{
    // Bytes that aren't valid UTF-8 are replaced, as dump() would otherwise throw on them.
    auto text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    m_main_thread->post([page = m_page, id = m_id, text = std::move(text)] {
        if (auto target = page.lock())
            target->deliver(id, text);
    });
}

void PageChannel::send_bytes(std::string_view bytes) const
{
    // Encoded before posting, since the view may not outlive this call.
    auto text = base64_encode(bytes);
    m_main_thread->post([page = m_page, id = m_id, text = std::move(text)] {
        if (auto target = page.lock())
            target->deliver_bytes(id, text);
    });
}

}
