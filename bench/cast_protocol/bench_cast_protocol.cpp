// The Cast client's framing: 10,000 frames encoded and decoded, in µs per
// frame, against libprotobuf's bare SerializeToArray and ParseFromArray of the
// same envelopes (target: within 1.5x). Then a typical 3 KB MEDIA_STATUS
// decoded into converted entries, against nlohmann's parse alone of the same
// text (target: within 2x). Best of several runs.
#include "dravik/channels/media_replies.h"
#include "dravik/envelope.h"
#include "dravik/frame_reader.h"

#include "cast_channel.pb.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace dravik;
using Clock = std::chrono::steady_clock;

namespace {

// The mix holds this many frames, and it is also the default divisor in best_us_per_frame. The
// decode loop reads exactly this many frames from the stream, so messages() has to return FRAMES
// entries.
constexpr int FRAMES = 10'000;
constexpr int RUNS = 7;

// A mix like a session's: heartbeats, requests and status messages of a few KB.
std::vector<CastMessage> messages()
{
    std::vector<CastMessage> out;
    // The literal stops inside the open filler string. The next line adds 2,600 letters, then
    // closes the string and the object, so the text stays valid JSON of a little under 3,000
    // characters.
    std::string status = R"({"type":"MEDIA_STATUS","requestId":0,"status":[{"mediaSessionId":1,"playerState":"PLAYING","currentTime":12.5,"media":{"contentId":"http://192.168.1.10:8080/live/mono.m3u8","streamType":"LIVE","contentType":"application/x-mpegURL","metadata":{"metadataType":0,"title":"News","subtitle":"Channel 5"}}}],"filler":")";
    status += std::string(2600, 'x') + "\"}";
    for (int i = 0; i < FRAMES; ++i) {
        // Each kind gets a quarter of the frames, 2,500 of 10,000. Doubled braces in the fmt
        // patterns print as single ones: i = 1 gives
        // {"requestId":1,"type":"GET_STATUS","mediaSessionId":1}.
        switch (i % 4) {
        case 0:
            out.push_back({ "urn:x-cast:com.google.cast.tp.heartbeat", "sender-0", "receiver-0", std::string(R"({"type":"PING"})") });
            break;
        case 1:
            out.push_back({ "urn:x-cast:com.google.cast.media", "sender-0", "web-7",
                fmt::format(R"({{"requestId":{},"type":"GET_STATUS","mediaSessionId":1}})", i) });
            break;
        case 2:
            out.push_back({ "urn:x-cast:com.google.cast.media", "web-7", "sender-0", status });
            break;
        default:
            out.push_back({ "urn:x-cast:com.google.cast.receiver", "receiver-0", "sender-0",
                fmt::format(R"({{"requestId":{},"type":"RECEIVER_STATUS","status":{{"volume":{{"level":0.5,"muted":false}}}}}})", i) });
        }
    }
    return out;
}

// Feeds the FrameReader from memory, so that decoding is timed without any socket. It keeps a
// reference to the bytes, not a copy, so the vector must outlive the stream and must not change
// while it is read.
class MemoryStream final : public ByteStream {
public:
    explicit MemoryStream(const std::vector<std::uint8_t>& data)
        : m_data(data)
    {
    }
    ReadOutcome read(std::span<std::uint8_t> buffer) override
    {
        // Never hands out more than is left: with 10 bytes remaining and a buffer of 64 it copies
        // 10, and the next call returns a count of 0 with no error.
        std::size_t count = std::min(buffer.size(), m_data.size() - m_offset);
        std::copy_n(m_data.data() + m_offset, count, buffer.data());
        m_offset += count;
        return { count, std::nullopt };
    }
    // The decoder only reads, and memory cannot time out, so the rest of the interface reports
    // success and does nothing.
    std::optional<IoError> write_all(std::span<const std::uint8_t>) override { return std::nullopt; }
    std::optional<IoError> set_read_timeout(std::optional<std::chrono::milliseconds>) override { return std::nullopt; }
    std::optional<std::chrono::milliseconds> read_timeout() const override { return std::nullopt; }

private:
    const std::vector<std::uint8_t>& m_data;
    std::size_t m_offset { 0 };
};

// Runs the work RUNS times and keeps the fastest, since other load on the machine can only add
// time. The count must equal the items one call of work handles, or the time per item is wrong;
// whatever work sets up inside itself is timed too.
template <typename Work>
double best_us_per_frame(Work work, int count = FRAMES)
{
    double best = 1e30;
    for (int run = 0; run < RUNS; ++run) {
        auto start = Clock::now();
        work();
        double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
        best = std::min(best, us);
    }
    return best;
}

void report(const char* what, const char* unit, const char* other, double ours, double bare, double target)
{
    // Above 1 means slower than the bare library. The verdict is only printed: a missed target
    // does not change the exit status.
    double ratio = ours / bare;
    std::printf("%-14s ours %.3f us/%s, %s %.3f us/%s: %.2fx (target %.1fx) %s\n", what, ours, unit, other, bare, unit,
        ratio, target, ratio <= target ? "ok" : "OVER");
}

// A media status as a receiver sends it while playing: two entries with media,
// metadata with images, and keys the client skips.
std::string typical_media_status()
{
    // This text is used as a printf format, so %d must stay its only conversion; a literal percent
    // sign added to the text would have to be doubled.
    std::string entry = R"({"mediaSessionId":%d,"playbackRate":1,"playerState":"PLAYING","currentTime":1234.5,"supportedMediaCommands":274447,"volume":{"level":1,"muted":false},"activeTrackIds":[],"currentItemId":1,"repeatMode":"REPEAT_OFF","queueData":{"repeatMode":"REPEAT_OFF","shuffle":false,"startIndex":0},"items":[{"itemId":1,"autoplay":true,"activeTrackIds":[],"orderId":0,"media":{"contentId":"http://192.168.1.20:8080/live/user/pass/12345.m3u8","streamType":"LIVE","contentType":"application/x-mpegURL","mediaCategory":"VIDEO"}}],"media":{"contentId":"http://192.168.1.20:8080/live/user/pass/12345.m3u8","streamType":"LIVE","contentType":"application/x-mpegURL","duration":null,"breakClips":[],"breaks":[],"tracks":[{"trackId":1,"type":"VIDEO","trackContentType":"video/mp2t"},{"trackId":2,"type":"AUDIO","language":"en","trackContentType":"audio/mp4a-latm"}],"metadata":{"metadataType":0,"title":"The Evening News with a Long Programme Title","subtitle":"Channel Five HD - News and Current Affairs","images":[{"url":"http://192.168.1.20:8080/images/logo-5.png","width":512,"height":512},{"url":"http://192.168.1.20:8080/images/poster-5.jpg","width":1280,"height":720}],"releaseDate":"2026-12-17"},"customData":{"source":"kemra","channelId":"src1-12345","programme":"The Evening News","description":"Tonight: the day's headlines, the weather for the week ahead and the sport, with interviews and reports from around the country."}}})";
    std::string out = R"({"type":"MEDIA_STATUS","requestId":0,"status":[)";
    char buffer[4096];
    // Fills the template with session ids 1 and 2 and puts the comma after the first only, which
    // keeps the array valid JSON. An entry that outgrew the buffer would be cut short by snprintf.
    for (int session : { 1, 2 }) {
        std::snprintf(buffer, sizeof buffer, entry.c_str(), session);
        out += buffer;
        if (session == 1)
            out += ",";
    }
    return out + "]}";
}

}

int main()
{
    // The envelopes are built before any clock runs, so both encoders start from the same finished
    // records and the conversion is not part of the encode times.
    std::vector<CastMessage> plain = messages();
    std::vector<pb::CastMessage> records;
    for (const auto& message : plain)
        records.push_back(to_envelope(message));

    // Every measured loop adds to this sum and main's result depends on it, so the compiler cannot
    // drop the work as unused.
    std::size_t sink = 0;
    FrameBuffer frame;
    double encode_ours = best_us_per_frame([&] {
        for (const auto& record : records) {
            (void)encode_frame(record, frame);
            sink += frame.size();
        }
    });
    std::vector<std::uint8_t> buffer(128 * 1024);
    double encode_bare = best_us_per_frame([&] {
        for (const auto& record : records) {
            // ByteSizeLong is part of the bare cost, because SerializeToArray has to be told the
            // size. The buffer is reused and far larger than any record of the mix, so no
            // allocation for output is timed.
            int size = static_cast<int>(record.ByteSizeLong());
            record.SerializeToArray(buffer.data(), size);
            sink += static_cast<std::size_t>(size);
        }
    });

    std::vector<std::uint8_t> stream;
    // Offset and length of each envelope inside the stream, without the 4-byte prefix of its
    // frame. Offsets are kept rather than pointers because the vector moves its bytes as it grows.
    std::vector<std::pair<std::size_t, int>> bodies;
    for (const auto& record : records) {
        (void)encode_frame(record, frame);
        // Must come before the insert, while stream.size() is still the start of this frame. If
        // the first frame has 50 bytes, its body is (4, 46) and the second body starts at 54.
        bodies.emplace_back(stream.size() + 4, static_cast<int>(frame.size() - 4));
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    double decode_ours = best_us_per_frame([&] {
        // A new stream and reader in each run start again at the first byte; the old stream would
        // already be at its end.
        MemoryStream input(stream);
        FrameReader reader;
        for (int i = 0; i < FRAMES; ++i)
            sink += from_envelope(std::move(*reader.read_envelope(input).value())).text().size();
    });
    // Each frame into a fresh record, as every receive hands out a message of its own.
    double decode_bare = best_us_per_frame([&] {
        for (const auto& [offset, size] : bodies) {
            pb::CastMessage record;
            record.ParseFromArray(stream.data() + offset, size);
            sink += record.payload_utf8().size();
        }
    });

    std::printf("cast framing, %d frames of %zu bytes on average\n", FRAMES, stream.size() / FRAMES);
    report("frame encode", "frame", "libprotobuf", encode_ours, encode_bare, 1.5);
    report("frame decode", "frame", "libprotobuf", decode_ours, decode_bare, 1.5);

    constexpr int MESSAGES = 2'000;
    CastMessage status { "urn:x-cast:com.google.cast.media", "web-1", "sender-0", typical_media_status() };
    double status_ours = best_us_per_frame([&] {
        for (int i = 0; i < MESSAGES; ++i) {
            auto decoded = parse_media_message(status);
            // std::get throws if the text was parsed as any other kind of message, so a wrong
            // parse ends the benchmark instead of giving a fast figure. Each pass adds the two
            // entries.
            sink += std::get<media_message::MediaStatus>(decoded.value()).entries.size();
        }
    }, MESSAGES);
    double status_parse = best_us_per_frame([&] {
        for (int i = 0; i < MESSAGES; ++i)
            sink += nlohmann::json::parse(status.text()).size();
    }, MESSAGES);
    std::printf("media status of %zu bytes\n", status.text().size());
    report("status decode", "message", "nlohmann parse", status_ours, status_parse, 2.0);
    // Exits with 0 as long as the loops produced something.
    return sink == 0;
}
