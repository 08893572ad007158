#pragma once

#include "fakes/fake_http_server.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace kemra::fakes {

// What a fake Xtream Codes account answers through player_api.php.
struct FakeXtreamAccount {
    std::string username { "user" };
    std::string password { "pass" };
    std::string live_categories { "[]" }; // JSON text as the provider sends it
    std::string live_streams { "[]" };
    int live_categories_status { 200 };
    int live_streams_status { 200 };
    std::string vod_categories { "[]" };
    std::string vod_streams { "[]" };
    int vod_categories_status { 200 };
    int vod_streams_status { 200 };
    std::string series_categories { "[]" };
    std::string series { "[]" };
    int series_categories_status { 200 };
    int series_status { 200 };
    // Before the answer's head: 0, or a pause (the answer then comes in two pieces).
    std::chrono::milliseconds delay { 0 };
    bool stall_streams { false }; // every content answer (live, VOD, series) starts and then never ends
    bool reset_streams { false }; // every content answer is cut off by a reset after its head
};

// A loopback Xtream Codes player API. Wrong credentials get the account
// object with auth 0 (status 200), as providers answer; an unknown action an
// empty list; no action the account and server information.
class FakeXtreamServer {
public:
    explicit FakeXtreamServer(FakeXtreamAccount account = {});

    std::string base_url() const { return m_http.url(""); }
    void set_account(FakeXtreamAccount account);
    std::vector<FakeRequest> requests() const { return m_http.requests(); }
    FakeHttpServer& http() { return m_http; }

private:
    FakeResponse answer(const FakeRequest& request);

    mutable std::mutex m_mutex;
    FakeXtreamAccount m_account;
    // Last: its threads are joined before the state its handler reads is gone.
    FakeHttpServer m_http;
};

}
