// The sending side of the session queue, with the test standing in for the
// session thread.
#include "cast_test_support.h"

#include <gtest/gtest.h>

namespace kemra::cast {
namespace {

using testing::Outcome;

struct FakeSession {
    CastManager& manager;
    std::optional<CommandReceiver> receiver;

    explicit FakeSession(CastManager& m)
        : manager(m)
    {
        auto [sender, commands] = make_command_queue();
        receiver.emplace(std::move(commands));
        std::lock_guard lock(manager.command_sender.mutex);
        manager.command_sender.value.current = SessionSender { std::move(sender), ++manager.command_sender.value.newest_generation };
    }
    // The next queued command, waiting for it to arrive.
    CastCommand take()
    {
        for (;;) {
            auto next = receiver->try_receive();
            if (auto* command = std::get_if<CastCommand>(&next))
                return std::move(*command);
            std::this_thread::sleep_for(1ms);
        }
    }
};

CastTimings short_wait(std::chrono::milliseconds wait)
{
    CastTimings timings;
    timings.command_wait = wait;
    return timings;
}

TEST(CastQueue, WithoutSessionNothingIsQueued)
{
    CastManager manager;
    Outcome outcome;
    send_play_command(manager, outcome.reply());
    EXPECT_EQ(outcome.text(), "No active cast session");

    FakeSession session(manager);
    {
        std::lock_guard lock(manager.command_sender.mutex);
        manager.command_sender.value.current.reset();
    }
    Outcome after_disconnect;
    send_seek_command(manager, 3.0f, after_disconnect.reply());
    EXPECT_EQ(after_disconnect.text(), "No active cast session");
    EXPECT_TRUE(std::holds_alternative<QueueClosed>(session.receiver->try_receive()));
}

TEST(CastQueue, SessionThreadGoneIsShutDown)
{
    CastManager manager;
    FakeSession session(manager);
    session.receiver.reset();
    Outcome outcome;
    send_pause_command(manager, outcome.reply());
    EXPECT_EQ(outcome.text(), "Cast actor has shut down");
    EXPECT_EQ(*outcome.calls, 1);
}

TEST(CastQueue, LateReplyIsDroppedAfterTimeOut)
{
    CastManager manager(short_wait(50ms));
    FakeSession session(manager);
    Outcome outcome;
    send_play_command(manager, outcome.reply());
    CastCommand taken = session.take();
    EXPECT_EQ(outcome.text(), "Cast command timed out");
    taken.reply->send(Result<void> {});
    EXPECT_EQ(*outcome.calls, 1);
}

TEST(CastQueue, OrderKeptAndEachGetsItsOwnReply)
{
    CastManager manager;
    FakeSession session(manager);
    Outcome load, volume, mute;
    send_load_command(manager, "http://a/b.m3u8", "News", "Live TV", "application/x-mpegURL", load.reply());
    send_volume_command(manager, 0.3f, volume.reply());
    send_toggle_mute_command(manager, mute.reply());

    CastCommand first = session.take();
    CastCommand second = session.take();
    CastCommand third = session.take();
    ASSERT_TRUE(std::holds_alternative<command::LoadMedia>(first.body));
    EXPECT_EQ(std::get<command::LoadMedia>(first.body).mime_type, "application/x-mpegURL");
    ASSERT_TRUE(std::holds_alternative<command::SetVolume>(second.body));
    EXPECT_EQ(std::get<command::SetVolume>(second.body).level, 0.3f);
    EXPECT_TRUE(std::holds_alternative<command::ToggleMute>(third.body));

    // Device errors reach the caller unchanged.
    third.reply->send(Error { "Failed to toggle mute: Io(BrokenPipe: Broken pipe (os error 32))" });
    second.reply->send(Error { "No media session" });
    first.reply->send(Result<void> {});
    EXPECT_EQ(load.text(), "");
    EXPECT_EQ(volume.text(), "No media session");
    EXPECT_EQ(mute.text(), "Failed to toggle mute: Io(BrokenPipe: Broken pipe (os error 32))");
}

TEST(CastQueue, CommandsBehindDisconnectTimeOutWhenTheSessionEnds)
{
    CastManager manager; // the full 30 s wait: the closing channel answers, not the timer
    FakeSession session(manager);
    {
        std::lock_guard lock(manager.command_sender.mutex);
        (void)manager.command_sender.value.current->sender.send({ command::Disconnect {}, std::nullopt });
    }
    Outcome play, stop;
    send_play_command(manager, play.reply());
    send_stop_command(manager, stop.reply());
    CastCommand disconnect = session.take();
    EXPECT_TRUE(std::holds_alternative<command::Disconnect>(disconnect.body));
    EXPECT_FALSE(disconnect.reply);
    session.receiver.reset();
    EXPECT_EQ(play.text(), "Cast command timed out");
    EXPECT_EQ(stop.text(), "Cast command timed out");
}

}
}
