/*
 * Checks how log lines are forwarded to the main page as events. Lines are collected while that
 * page listens, a wake goes through the fake main thread, and the page receives a batch of records
 * with a count of those dropped. The clock is moved by hand and the fake main thread runs delayed
 * work at once, so the spacing of deliveries is tested without real waiting. The log is global
 * state, so the fixture sets it up and resets it around each test.
 */
#include "core/log.h"
#include "shell/event_hub.h"
#include "shell/fake_main_thread.h"
#include "shell/log_stream.h"

#include <gtest/gtest.h>

namespace kemra::shell {
namespace {

// Keeps the payload of each delivery and discards the envelope, so one entry in batches is one
// delivery.
class Page final : public PageSink {
public:
    explicit Page(std::string label)
        : m_label(std::move(label))
    {
    }
    const std::string& label() const override { return m_label; }
    void deliver(std::int64_t, const std::string& json_text) override { batches.push_back(Json::parse(json_text)["payload"]); }
    void deliver_bytes(std::int64_t, const std::string&) override { }

    std::vector<Json> batches;

private:
    std::string m_label;
};

class LogStreamTest : public ::testing::Test {
protected:
    LogStreamTest() { log::init({ .to_stdout = false }); }
    ~LogStreamTest() override
    {
        // The forwarder goes before the log is initialised again, and while the event hub, main
        // thread and clock it was started with are still alive.
        forwarder.reset();
        log::init({});
    }

    void log_lines(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            log::logger("kemra::stream_test")->info("line {}", i);
    }

    // The forwarder's clock. It reads this field through the lambda below, so time passes for it
    // only when a test changes the value.
    std::chrono::steady_clock::time_point now { std::chrono::seconds(1000) };
    testing::FakeMainThread main_thread;
    EventHub events { main_thread };
    std::shared_ptr<LogStreamForwarder> forwarder
        = LogStreamForwarder::start(events, main_thread, "main", [this] { return now; });
    std::shared_ptr<Page> main_page = std::make_shared<Page>("main");
    std::shared_ptr<Page> remote_page = std::make_shared<Page>("jellyfin");
};

TEST_F(LogStreamTest, NothingIsKeptWhileTheMainPageDoesNotListen)
{
    // A listener on another page does not count: the stream stays detached and the ten lines are
    // not kept.
    auto elsewhere = events.listen(remote_page, LOG_STREAM_EVENT, {}, 7);
    log_lines(10);
    main_thread.drain();
    EXPECT_FALSE(log::stream_attached());
    EXPECT_TRUE(log::take_stream_batch().records.empty());
    EXPECT_TRUE(remote_page->batches.empty());

    auto id = events.listen(main_page, LOG_STREAM_EVENT, {}, 1);
    // The stream attaches and detaches inside listen and unlisten, with no drain in between.
    EXPECT_TRUE(log::stream_attached());
    events.unlisten(LOG_STREAM_EVENT, id);
    EXPECT_FALSE(log::stream_attached());
    events.unlisten(LOG_STREAM_EVENT, elsewhere);
}

TEST_F(LogStreamTest, AFloodReachesTheMainPageAsOneBoundedBatchAndTheCountDropped)
{
    events.listen(remote_page, LOG_STREAM_EVENT, {}, 7);
    events.listen(main_page, LOG_STREAM_EVENT, {}, 1);
    log_lines(2000);
    main_thread.drain();
    ASSERT_EQ(main_page->batches.size(), 1U);
    const Json& batch = main_page->batches.front();
    ASSERT_EQ(batch["records"].size(), log::STREAM_BATCH_LIMIT);
    EXPECT_EQ(batch["dropped"], 1500);
    EXPECT_EQ(batch["records"][0],
        (Json { { "level", "info" }, { "target", "kemra::stream_test" }, { "message", "line 0" } }));
    EXPECT_EQ(batch["records"][499]["message"], "line 499");
    // The remote page listens to the same event, yet the batch is sent to the main page alone.
    EXPECT_TRUE(remote_page->batches.empty());

    // The page going away detaches the stream.
    events.forget_page(main_page.get());
    EXPECT_FALSE(log::stream_attached());
}

TEST_F(LogStreamTest, DeliveriesComeAtMostOnceAnInterval)
{
    events.listen(main_page, LOG_STREAM_EVENT, {}, 1);
    log_lines(1);
    main_thread.drain();
    ASSERT_EQ(main_page->batches.size(), 1U);

    // 30 ms have passed since the first delivery and 70 ms are still asked for, which makes the
    // interval 100 ms. The fake main thread records that delay but runs the work in the same
    // drain, so the second batch arrives although `now` has not moved on.
    now += std::chrono::milliseconds(30);
    log_lines(3);
    main_thread.drain();
    // The wake itself is handed over at once; the delivery waits out the interval.
    auto delays = main_thread.delays();
    ASSERT_FALSE(delays.empty());
    EXPECT_EQ(delays.back(), std::chrono::milliseconds(70));
    ASSERT_EQ(main_page->batches.size(), 2U);
    // The three lines share one delivery instead of causing one each.
    EXPECT_EQ(main_page->batches.back()["records"].size(), 3U);
    EXPECT_EQ(main_page->batches.back()["dropped"], 0);
}

TEST_F(LogStreamTest, LinesLoggedUnderASilenceStayOutOfTheStream)
{
    events.listen(main_page, LOG_STREAM_EVENT, {}, 1);
    {
        // The silence lasts as long as this object, so it ends with the block and the line logged
        // later is forwarded again.
        log::StreamSilence silence;
        log_lines(5);
    }
    main_thread.drain();
    EXPECT_TRUE(main_page->batches.empty());
    log_lines(1);
    main_thread.drain();
    ASSERT_EQ(main_page->batches.size(), 1U);
    // One record, not six: the silenced lines were left out for good, not held back until the
    // silence ended.
    EXPECT_EQ(main_page->batches.front()["records"].size(), 1U);
}

}
}
