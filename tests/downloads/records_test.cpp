/*
 * Tests the records and control pieces under a download, without any network or files: strict
 * decoding of a request, writing an event as JSON, the one-value control channel and the registry
 * that maps ids to running downloads. The registry hands out the receiving end of a channel and
 * keeps the means to send to it, so both the id and the receiver matter when an entry is removed.
 */
#include "downloads/active_downloads.h"
#include "downloads/download_control.h"
#include "downloads/download_records.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kemra::downloads {
namespace {

// Starts from a valid request and changes one key. A discarded value means that the key is left
// out, which differs from null, which is stored.
Json request_with(const char* key, Json value)
{
    Json object { { "id", "a" }, { "title", "T" }, { "url", "http://h/x" }, { "save_path", "/d/x.mp4" } };
    if (value.is_discarded())
        object.erase(key);
    else
        object[key] = std::move(value);
    return object;
}

TEST(DownloadRequest, DecodesStrictlyWithDefaults)
{
    // A null `resume` decodes like a missing one and gives the default.
    auto plain = DownloadRequest::from_json(request_with("resume", Json(nullptr)));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain.value().resume);
    EXPECT_TRUE(plain.value().extract_subtitles);
    EXPECT_EQ(plain.value().duration_secs, std::nullopt);

    auto whole = DownloadRequest::from_json(request_with("duration_secs", 5400));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole.value().duration_secs, 5400u);

    struct Refused {
        const char* key;
        Json value;
    };
    // Numbers are not rounded or wrapped, and strings are not read as booleans. The discarded
    // value tests a missing required key.
    const Refused refused[] = {
        { "duration_secs", 5400.5 },
        { "duration_secs", -1 },
        { "save_path", Json(Json::value_t::discarded) },
        { "resume", "yes" },
        { "id", 7 },
    };
    for (const auto& r : refused) {
        auto decoded = DownloadRequest::from_json(request_with(r.key, r.value));
        ASSERT_FALSE(decoded) << r.key << " " << r.value.dump();
        // The message has to name the offending key.
        EXPECT_NE(decoded.error().message.find(r.key), std::string::npos) << decoded.error().message;
    }
    EXPECT_FALSE(DownloadRequest::from_json(Json::array()));
}

TEST(DownloadEvent, WritesNonFiniteProgressAsNull)
{
    // JSON has no NaN, so the progress has to be written as null.
    DownloadEvent event { "a", "T", DownloadStatus::Canceled, NAN, 5, std::nullopt, 0, "/d/x", std::nullopt, std::nullopt };
    auto json = event.to_json();
    EXPECT_TRUE(json["progress"].is_null());
    EXPECT_EQ(json["status"], "canceled");
    EXPECT_TRUE(json["total_bytes"].is_null());
    EXPECT_TRUE(json["status_text"].is_null());
}

TEST(ControlChannel, ReceiverSeesOnlyTheLatestWrite)
{
    auto channel = make_control_channel();
    EXPECT_EQ(channel.receiver->take_change(), ControlValue::None);
    std::vector<ControlValue> woken;
    channel.receiver->set_waker([&](ControlValue value) { woken.push_back(value); });
    EXPECT_TRUE(channel.sender->send(ControlValue::Pause));
    EXPECT_TRUE(channel.sender->send(ControlValue::Cancel));
    // Cancel has overwritten the unread Pause, and taking it resets the change, so the next take
    // gives None. The waker, in contrast, was called for both writes.
    EXPECT_EQ(channel.receiver->take_change(), ControlValue::Cancel);
    EXPECT_EQ(channel.receiver->take_change(), ControlValue::None);
    EXPECT_EQ(woken, (std::vector { ControlValue::Pause, ControlValue::Cancel }));
    channel.receiver.reset();
    // With the receiver destroyed nobody can act on the value, and `send` says so.
    EXPECT_FALSE(channel.sender->send(ControlValue::Pause));
}

TEST(ActiveDownloads, SameIdRestartKeepsTheNewerEntry)
{
    ActiveDownloads registry;
    auto first = registry.register_download("a");
    // Registering the id again replaces the entry: from here on control values go to `second`.
    auto second = registry.register_download("a");
    // The older download ends after the newer one began: the entry stays.
    registry.remove_own("a", *first);
    ASSERT_TRUE(registry.contains("a"));
    EXPECT_TRUE(registry.send("a", ControlValue::Pause));
    EXPECT_EQ(second->take_change(), ControlValue::Pause);
    EXPECT_EQ(first->take_change(), ControlValue::None);
    // Removal works when the receiver given is the one currently registered.
    registry.remove_own("a", *second);
    EXPECT_FALSE(registry.contains("a"));
    EXPECT_FALSE(registry.send("a", ControlValue::Cancel));
}

}
}
