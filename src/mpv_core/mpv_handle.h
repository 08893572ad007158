#pragma once

#include "core/json.h"
#include "core/result.h"
#include "mpv_core/libmpv_library.h"

#include <mpv/client.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::mpv_core {

// A JSON value as the player value it is written as: a flag, a 64-bit integer,
// a double, or a text (null, arrays and objects as their compact JSON text).
using PropertyValue = std::variant<bool, std::int64_t, double, std::string>;
PropertyValue to_property_value(const Json& value);

// Owns one libmpv player core; the core is destroyed (mpv_terminate_destroy)
// when the last share of the owner goes. Errors of every call below are the
// library error description alone ("Raw(-5)", "Null", ...); callers put their
// own phrase before it.
class MpvHandle {
public:
    // Checks the client API major version, then creates an uninitialised core.
    static Result<std::shared_ptr<MpvHandle>> create();
    ~MpvHandle();

    MpvHandle(const MpvHandle&) = delete;
    MpvHandle& operator=(const MpvHandle&) = delete;

    mpv_handle* get() const { return m_handle; }

    Result<void> initialize();

    Result<void> set_text(std::string_view name, std::string_view value) const;
    Result<void> set_flag(std::string_view name, bool value) const;
    Result<void> set_int64(std::string_view name, std::int64_t value) const;
    Result<void> set_double(std::string_view name, double value) const;
    // By the value's JSON kind (to_property_value).
    Result<void> set_json(std::string_view name, const Json& value) const;

    // One player command, each argument passed as it is: never through the
    // player's text command parser, so no argument can add a second command.
    Result<void> command(const std::vector<std::string>& arguments) const;
    // The same, answering libmpv's own status code (negative on failure).
    int command_status(const std::vector<std::string>& arguments) const;

    std::optional<bool> read_flag(std::string_view name) const;
    std::optional<double> read_double(std::string_view name) const;
    std::optional<std::int64_t> read_int64(std::string_view name) const;
    // Fails with "InvalidUtf8" for text that is not UTF-8.
    Result<std::string> read_text(std::string_view name) const;
    // The whole property in libmpv's node form as JSON (maps, lists, numbers ...).
    std::optional<Json> read_node(std::string_view name) const;

    void request_log_messages(std::string_view level) const;
    void wakeup() const { libmpv().wakeup(m_handle); }

private:
    explicit MpvHandle(mpv_handle* handle)
        : m_handle(handle)
    {
    }

    mpv_handle* m_handle;
};

}
