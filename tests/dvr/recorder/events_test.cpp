#include "dvr/recorder/dvr_event.h"
#include "dvr/recorder/fake_recorder_shell.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kemra::dvr {
namespace {

DvrSchedule schedule_seven()
{
    DvrSchedule schedule;
    schedule.id = 7;
    schedule.channel_id = "12345";
    schedule.source_id = "3f1c-uuid";
    schedule.channel_name = "One";
    schedule.program_title = "News";
    return schedule;
}

TEST(DvrEventPayload, SixKeysAlwaysPresent)
{
    auto schedule = schedule_seven();
    EXPECT_EQ(dvr_event_to_json(DvrEvent::started(schedule, 4)),
        Json::parse(R"({"event_type":"started","schedule_id":7,"recording_id":4,"channel_name":"One","program_title":"News","message":null})"));
    EXPECT_EQ(dvr_event_to_json(DvrEvent::completed(schedule, 4)),
        Json::parse(R"({"event_type":"completed","schedule_id":7,"recording_id":4,"channel_name":"One","program_title":"News","message":null})"));
    EXPECT_EQ(dvr_event_to_json(DvrEvent::failed(schedule, "FFmpeg exited with code 1: boom")),
        Json::parse(R"({"event_type":"failed","schedule_id":7,"recording_id":null,"channel_name":"One","program_title":"News","message":"FFmpeg exited with code 1: boom"})"));
    // Digits-only channel ids stay texts.
    EXPECT_EQ(resolve_url_now_payload(schedule), Json::parse(R"({"channel_id":"12345","schedule_id":7,"source_id":"3f1c-uuid"})"));
}

TEST(DvrEventQueue, ASenderWaitsWhileTheQueueIsFullAndOrderIsKept)
{
    DvrEventQueue queue { DVR_EVENT_QUEUE_CAPACITY };
    auto schedule = schedule_seven();
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(queue.send(DvrEvent::started(schedule, i)));
    std::atomic<bool> sent { false };
    std::thread sender([&] {
        EXPECT_TRUE(queue.send(DvrEvent::started(schedule, 100)));
        sent = true;
    });
    // The 101st waits for room; only taking an event lets it in.
    EXPECT_EQ(queue.size(), 100U);
    EXPECT_EQ(queue.receive()->recording_id, 0);
    sender.join();
    EXPECT_TRUE(sent.load());
    EXPECT_EQ(queue.size(), 100U);
    for (int i = 1; i <= 100; ++i)
        EXPECT_EQ(queue.receive()->recording_id, i);
}

TEST(DvrEventQueue, ClosingEndsTheEmitterAfterTheQueuedEvents)
{
    DvrEventQueue queue { DVR_EVENT_QUEUE_CAPACITY };
    testing::FakeRecorderShell shell;
    shell.fail_emits = true;
    auto schedule = schedule_seven();
    ASSERT_TRUE(queue.send(DvrEvent::started(schedule, 1)));
    ASSERT_TRUE(queue.send(DvrEvent::completed(schedule, 1)));
    queue.close_sender();
    kemra::testing::CapturedLog log({ "kemra::dvr" });
    emit_dvr_events(queue, shell); // returns: closed and drained
    auto events = shell.events();
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].second["event_type"], "started");
    EXPECT_EQ(events[1].second["event_type"], "completed");
    EXPECT_NE(log.text().find("Failed to emit DVR event: no page"), std::string::npos);
}

}
}
