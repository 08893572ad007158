/*
 * Checks which listeners hear an emitted event, on which thread and in what form. Native listeners
 * are called straight away on the emitting thread, while deliveries to pages are queued and reach
 * them when the test drains the fake main thread. A recording page keeps what it was given, so a
 * test can look before and after the drain. Event names are checked first, and a bad one makes
 * emit fail.
 */
#include "shell/fake_main_thread.h"
#include "shell/event_hub.h"

#include <gtest/gtest.h>

#include <thread>

namespace kemra::shell {
namespace {

// A page that keeps each JSON delivery together with the callback id it was sent to, in order of
// arrival. Byte deliveries are dropped.
class RecordingPage final : public PageSink {
public:
    explicit RecordingPage(std::string label)
        : m_label(std::move(label))
    {
    }
    const std::string& label() const override { return m_label; }
    void deliver(std::int64_t callback_id, const std::string& json_text) override
    {
        delivered.push_back({ callback_id, Json::parse(json_text) });
    }
    void deliver_bytes(std::int64_t, const std::string&) override { }

    std::vector<std::pair<std::int64_t, Json>> delivered;

private:
    std::string m_label;
};

TEST(EventNames, OnlyLettersDigitsAndFourMarks)
{
    // The marks allowed beside letters and digits are "-", ":", "_" and "/". A dot, a space, a
    // line break, angle brackets and the non-ASCII letter in "naïve" are refused, and so is the
    // empty name.
    for (const char* good : { "mpv-status", "epg:parse_progress", "remote://cmd", "kemra://gamepad", "A1" })
        EXPECT_TRUE(is_valid_event_name(good)) << good;
    for (const char* bad : { "", "mpv status", "dvr.event", "naïve", "x<y>", "a\nb" })
        EXPECT_FALSE(is_valid_event_name(bad)) << bad;
}

TEST(EventHub, NativeListenersHearTheirEventOnTheEmittingThread)
{
    testing::FakeMainThread main_thread;
    EventHub hub(main_thread);
    auto page = std::make_shared<RecordingPage>("main");
    // A page listens to the same event, so that one emit shows both routes: the native call at
    // once and the page's delivery later.
    hub.listen(page, "mpv-status", {}, 7);
    std::vector<std::pair<Json, std::thread::id>> heard;
    hub.listen_native("mpv-status", [&](const Json& payload) { heard.emplace_back(payload, std::this_thread::get_id()); });
    std::thread worker([&] {
        ASSERT_TRUE(hub.emit("mpv-status", Json { { "playing", true } }));
        ASSERT_TRUE(hub.emit("other", Json(1)));
    });
    // The join makes it right to read `heard` without a lock. It holds one entry, because "other"
    // was emitted as well but has no native listener.
    worker.join();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, (Json { { "playing", true } }));
    EXPECT_NE(heard[0].second, std::this_thread::get_id());
    EXPECT_TRUE(page->delivered.empty()); // the page still hears it on the main thread
    main_thread.drain();
    EXPECT_EQ(page->delivered.size(), 1u);
    // Two listeners exist for this event, but the count covers the page's and leaves the native
    // one out.
    EXPECT_EQ(hub.listener_count("mpv-status"), 1u);
}

TEST(EventHub, EmitReachesListenersOnTheMainThreadOnly)
{
    testing::FakeMainThread main_thread;
    EventHub hub(main_thread);
    auto main_page = std::make_shared<RecordingPage>("main");
    auto other_page = std::make_shared<RecordingPage>("jellyfin");
    auto status_id = hub.listen(main_page, "mpv-status", {}, 11);
    // This listener is tied to the label "jellyfin". A plain emit still reaches it, but emit_to
    // with "main" does not.
    hub.listen(other_page, "mpv-status", { EventTarget::Kind::AnyLabel, "jellyfin" }, 21);
    hub.listen(main_page, "dvr:event", {}, 12);

    std::thread worker([&] { ASSERT_TRUE(hub.emit("mpv-status", Json { { "pos", 3 } })); });
    worker.join();
    EXPECT_TRUE(main_page->delivered.empty()) << "nothing is delivered off the main thread";
    main_thread.drain();
    ASSERT_EQ(main_page->delivered.size(), 1u);
    EXPECT_EQ(main_page->delivered[0].first, 11);
    // The page gets an envelope with the event name, the id that listen returned and the payload.
    // The callback id, 11 here, is not part of it and travels as a separate argument.
    EXPECT_EQ(main_page->delivered[0].second,
        (Json { { "event", "mpv-status" }, { "id", status_id }, { "payload", { { "pos", 3 } } } }));
    EXPECT_EQ(other_page->delivered.size(), 1u);

    // emit_to reaches Any listeners and those of the named label only.
    ASSERT_TRUE(hub.emit_to("main", "mpv-status", 1));
    // The main page goes from one delivery to two through its untargeted listener, while the other
    // page stays at one.
    main_thread.drain();
    EXPECT_EQ(main_page->delivered.size(), 2u);
    EXPECT_EQ(other_page->delivered.size(), 1u);

    // Removing a listener takes both the event name and the id from listen. The emit that follows
    // still succeeds with nobody on the main page to hear it.
    hub.unlisten("mpv-status", status_id);
    ASSERT_TRUE(hub.emit("mpv-status", 2));
    main_thread.drain();
    EXPECT_EQ(main_page->delivered.size(), 2u);

    auto refused = hub.emit("bad name", 1);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().message.find("bad name"), std::string::npos);
}

TEST(EventHub, ForgettingAPageDropsItsListeners)
{
    testing::FakeMainThread main_thread;
    EventHub hub(main_thread);
    auto page = std::make_shared<RecordingPage>("main");
    hub.listen(page, "dvr:event", {}, 1);
    // The page object is still alive here. Its listeners go because the hub is told to forget it,
    // not because the pointer has expired.
    hub.forget_page(page.get());
    EXPECT_EQ(hub.listener_count("dvr:event"), 0u);
}

}
}
