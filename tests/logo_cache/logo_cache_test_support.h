/*
 * Gives the logo cache tests their shared ground: a cache state over a temporary folder, a fake
 * logo server, and small helpers for looking into the database. The SQL helpers open a new
 * connection per call, so they see what other connections have committed.
 */
#pragma once

#include "db/connection.h"
#include "db/statement.h"
#include "fakes/fake_http_server.h"
#include "logo_cache/logo_cache_db.h"
#include "logo_cache/logo_cache_state.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kemra::logo_cache {

inline constexpr std::int64_t T0 = 1'700'000'000;

// A cache folder in a fresh temporary folder (not yet created) and a fake
// logo server counting the requests per path.
struct LogoCacheFixture : ::testing::Test {
    kemra::testing::TempDir dir;
    // Built from `dir`, so `dir` has to stay declared above it.
    std::shared_ptr<LogoCacheState> state = logo_cache_state_new(dir / "cache" / "logo_cache");
    fakes::FakeHttpServer server;

    std::size_t requests_for(std::string_view path) const
    {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            count += request.path == path;
        return count;
    }

    void serve(const std::string& path, std::string body, int status = 200)
    {
        // The handler owns the body and copies it into each response, so a path can be requested
        // repeatedly.
        server.route(path, [body = std::move(body), status](const fakes::FakeRequest&) {
            fakes::FakeResponse response;
            response.status = status;
            response.body = body;
            return response;
        });
    }

    db::Connection connection() const { return open_logo_cache_db(*state).release_value(); }

    // A failed assertion here leaves this helper only; the calling test runs on.
    void exec(const std::string& sql) const
    {
        auto handle = connection();
        auto done = db::exec(handle.handle(), sql);
        ASSERT_TRUE(done) << done.error().message;
    }

    // An SQL error and an empty result both fail the check.
    std::int64_t number(const std::string& sql) const
    {
        auto handle = connection();
        auto statement = db::Statement::prepare(handle.handle(), sql).release_value();
        EXPECT_TRUE(statement.step().value_or(false)) << sql;
        return statement.column_int64(0);
    }
};

}
