// The Cast client's framing: 10,000 frames encoded and decoded, in µs per
// frame, against libprotobuf's bare SerializeToArray and ParseFromArray of the
// same envelopes. Target: within 1.5x of the bare codec. Best of several runs.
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

constexpr int FRAMES = 10'000;
constexpr int RUNS = 7;

// A mix like a session's: heartbeats, requests and status messages of a few KB.
std::vector<CastMessage> messages()
{
    std::vector<CastMessage> out;
    std::string status = R"({"type":"MEDIA_STATUS","requestId":0,"status":[{"mediaSessionId":1,"playerState":"PLAYING","currentTime":12.5,"media":{"contentId":"http://192.168.1.10:8080/live/mono.m3u8","streamType":"LIVE","contentType":"application/x-mpegURL","metadata":{"metadataType":0,"title":"News","subtitle":"Channel 5"}}}],"filler":")";
    status += std::string(2600, 'x') + "\"}";
    for (int i = 0; i < FRAMES; ++i) {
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

class MemoryStream final : public ByteStream {
public:
    explicit MemoryStream(const std::vector<std::uint8_t>& data)
        : m_data(data)
    {
    }
    ReadOutcome read(std::span<std::uint8_t> buffer) override
    {
        std::size_t count = std::min(buffer.size(), m_data.size() - m_offset);
        std::copy_n(m_data.data() + m_offset, count, buffer.data());
        m_offset += count;
        return { count, std::nullopt };
    }
    std::optional<IoError> write_all(std::span<const std::uint8_t>) override { return std::nullopt; }
    std::optional<IoError> set_read_timeout(std::optional<std::chrono::milliseconds>) override { return std::nullopt; }
    std::optional<std::chrono::milliseconds> read_timeout() const override { return std::nullopt; }

private:
    const std::vector<std::uint8_t>& m_data;
    std::size_t m_offset { 0 };
};

template <typename Work>
double best_us_per_frame(Work work)
{
    double best = 1e30;
    for (int run = 0; run < RUNS; ++run) {
        auto start = Clock::now();
        work();
        double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / FRAMES;
        best = std::min(best, us);
    }
    return best;
}

void report(const char* what, double ours, double bare, double target)
{
    double ratio = ours / bare;
    std::printf("%-7s ours %.3f us/frame, libprotobuf %.3f us/frame: %.2fx (target %.1fx) %s\n", what, ours, bare, ratio,
        target, ratio <= target ? "ok" : "OVER");
}

}

int main()
{
    std::vector<CastMessage> plain = messages();
    std::vector<pb::CastMessage> records;
    for (const auto& message : plain)
        records.push_back(to_envelope(message));

    std::size_t sink = 0;
    std::vector<std::uint8_t> frame;
    double encode_ours = best_us_per_frame([&] {
        for (const auto& record : records) {
            (void)encode_frame(record, frame);
            sink += frame.size();
        }
    });
    std::vector<std::uint8_t> buffer(128 * 1024);
    double encode_bare = best_us_per_frame([&] {
        for (const auto& record : records) {
            int size = static_cast<int>(record.ByteSizeLong());
            record.SerializeToArray(buffer.data(), size);
            sink += static_cast<std::size_t>(size);
        }
    });

    std::vector<std::uint8_t> stream;
    std::vector<std::pair<std::size_t, int>> bodies;
    for (const auto& record : records) {
        (void)encode_frame(record, frame);
        bodies.emplace_back(stream.size() + 4, static_cast<int>(frame.size() - 4));
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    double decode_ours = best_us_per_frame([&] {
        MemoryStream input(stream);
        FrameReader reader;
        for (int i = 0; i < FRAMES; ++i)
            sink += from_envelope(reader.read_frame(input).release_value()).text().size();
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
    report("encode", encode_ours, encode_bare, 1.5);
    report("decode", decode_ours, decode_bare, 1.5);
    return sink == 0;
}
