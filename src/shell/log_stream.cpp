/*
 * Sends batches of log records to one page as events, at a limited rate. A change in the page's
 * listeners attaches or detaches the log stream. While it is attached, each wake posts schedule()
 * to the main thread, which delivers at once or waits out the rest of the interval, and deliver()
 * then takes the batch and emits it. The callbacks hold weak pointers, so they neither keep a
 * forwarder alive nor touch one that is gone.
 */
#include "shell/log_stream.h"

#include "shell/event_hub.h"
#include "shell/main_thread.h"

namespace kemra::shell {

Json log_stream_payload(const log::StreamBatch& batch)
{
    Json records = Json::array();
    for (const auto& record : batch.records) {
        auto level = spdlog::level::to_string_view(record.level);
        records.push_back({ { "level", std::string(level.data(), level.size()) }, { "target", record.target },
            { "message", record.message } });
    }
    return Json { { "records", std::move(records) }, { "dropped", batch.dropped } };
}

std::shared_ptr<LogStreamForwarder> LogStreamForwarder::start(
    EventHub& events, MainThread& main_thread, std::string page_label, Clock now)
{
    std::shared_ptr<LogStreamForwarder> forwarder(
        new LogStreamForwarder(events, main_thread, std::move(page_label), std::move(now)));
    events.observe_listeners(LOG_STREAM_EVENT, [weak = std::weak_ptr(forwarder)] {
        if (auto held = weak.lock())
            held->listeners_changed();
    });
    // The page may already be listening. This call waits until the shared pointer exists, because
    // attaching needs weak_from_this().
    forwarder->listeners_changed();
    return forwarder;
}

LogStreamForwarder::LogStreamForwarder(EventHub& events, MainThread& main_thread, std::string page_label, Clock now)
    : m_events(events)
    , m_main_thread(main_thread)
    , m_page_label(std::move(page_label))
    , m_now(std::move(now))
{
}

LogStreamForwarder::~LogStreamForwarder()
{
    if (m_attached)
        log::detach_stream();
}

void LogStreamForwarder::listeners_changed()
{
    bool listening = m_events.page_listener_count(LOG_STREAM_EVENT, m_page_label) > 0;
    // A second listener, taking the count from 1 to 2, must not attach again.
    if (listening == m_attached)
        return;
    m_attached = listening;
    if (!listening) {
        log::detach_stream();
        return;
    }
    // The wake runs on whichever thread logged, inside the log's own locks:
    // it only hands the work over, never running it then and there.
    log::attach_stream([weak = weak_from_this(), &main_thread = m_main_thread] {
        main_thread.post_after(std::chrono::milliseconds(0), [weak] {
            if (auto held = weak.lock())
                held->schedule();
        });
    });
}

void LogStreamForwarder::schedule()
{
    auto due = m_last_delivery + LOG_STREAM_INTERVAL;
    auto now = m_now();
    auto deliver_later = [weak = weak_from_this()] {
        if (auto held = weak.lock())
            held->deliver();
    };
    // With the last delivery at 1000 ms, a wake at 1030 ms waits 70 ms. Rounding up keeps the
    // timer from firing before `due`.
    if (m_last_delivery == std::chrono::steady_clock::time_point {} || now >= due)
        deliver();
    else
        m_main_thread.post_after(std::chrono::ceil<std::chrono::milliseconds>(due - now), std::move(deliver_later));
}

void LogStreamForwarder::deliver()
{
    // What this delivery logs itself stays out of the stream.
    log::StreamSilence silence;
    auto batch = log::take_stream_batch();
    m_last_delivery = m_now();
    // The page may have stopped listening since this was scheduled; the batch taken is then
    // discarded. A batch with only a dropped count is still sent.
    if (!m_attached || (batch.records.empty() && batch.dropped == 0))
        return;
    (void)m_events.emit_to_page(m_page_label, LOG_STREAM_EVENT, log_stream_payload(batch));
}

}
