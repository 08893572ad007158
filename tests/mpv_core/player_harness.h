#pragma once

#include "core/json.h"
#include "core/result.h"
#include "shell/app_handle.h"
#include "shell/dispatcher.h"
#include "shell/event_hub.h"
#include "support/temp_dir.h"

#include "../shell/fake_main_thread.h"
#include "fakes/fake_http_server.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kemra::testing {

// A page that records every player event it is sent.
class RecordingPage final : public shell::PageSink {
public:
    const std::string& label() const override { return m_label; }
    void deliver(std::int64_t, const std::string& json_text) override;
    void deliver_bytes(std::int64_t, const std::string&) override { }

    struct Event {
        std::string name;
        Json payload;
    };
    std::vector<Event> events;

private:
    std::string m_label { "main" };
};

// An app handle with the player's state and command bindings, a recording
// page and a main thread the test pumps.
class PlayerHarness {
public:
    PlayerHarness();
    ~PlayerHarness();

    shell::AppHandle& app() { return *m_app; }
    const platform::AppPaths& paths() const { return m_paths; }

    void set_settings(const Json& settings);
    Result<Json> call(const std::string& command, const Json& args = Json::object());

    // Pumps the main thread until an event of that name (and matching) arrives.
    std::optional<Json> wait_event(const std::string& name, const std::function<bool(const Json&)>& match = {},
        std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Pumps the main thread for the duration.
    void pump(std::chrono::milliseconds duration);
    std::vector<Json> events(const std::string& name) const;
    void clear_events();

private:
    TempDir m_dir { "kemra-player" };
    platform::AppPaths m_paths;
    FakeMainThread m_main_thread;
    std::unique_ptr<shell::AppHandle> m_app;
    std::shared_ptr<RecordingPage> m_page;
    std::map<std::string, shell::Handler> m_handlers;
    std::size_t m_seen { 0 };
};

// Small clips made with ffmpeg's test sources once per test program.
struct MediaClips {
    std::filesystem::path folder;
    // 20 s of 160x120 video with a tone, as HLS: hls/index.m3u8
    // two_audio.mkv: 20 s, two audio tracks (eng, deu)
    // short.ts: 1.5 s
    // sub.srt: a subtitle file
    static const MediaClips& get();
};

// Serves the clips' folder over loopback HTTP, with byte ranges.
class MediaServer {
public:
    explicit MediaServer(const std::filesystem::path& folder);
    std::string url(const std::string& path) const { return m_server.url(path); }

private:
    fakes::FakeHttpServer m_server;
};

}
