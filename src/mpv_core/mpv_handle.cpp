/*
 * Wraps the libmpv client calls in C++ types, so callers pass string views, JSON and vectors and
 * get back results or optionals. create loads the library, checks its version and makes a core;
 * initialize must follow before the core can play, and the destructor ends it. Setters and
 * commands hand over NUL-terminated text and map negative status codes to errors. Readers copy the
 * value out and release any memory libmpv allocated for it before they return.
 */
#include "mpv_core/mpv_handle.h"

#include "mpv_core/lib_error.h"
#include "mpv_core/libmpv_library.h"

#include <glib.h>

#include <cmath>
#include <limits>

namespace kemra::mpv_core {

namespace {

bool has_nul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

Result<void> check(int code)
{
    if (code < 0)
        return Error { lib_error::raw(code) };
    return {};
}

struct MpvFree {
    void operator()(char* text) const { libmpv().free(text); }
};

// JSON has no form for NaN or infinity, so they become null.
Json number_or_null(double value)
{
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

// Recurses through arrays and maps and copies everything, so the result stays valid after the node
// is freed. A kind without a case, such as a byte array or an empty node, becomes null. So does a
// string that is not UTF-8, since the JSON library by default throws when it serialises one.
Json node_to_json(const mpv_node& node)
{
    switch (node.format) {
    case MPV_FORMAT_STRING:
        if (!g_utf8_validate(node.u.string, -1, nullptr))
            return nullptr;
        return node.u.string;
    case MPV_FORMAT_FLAG:
        return node.u.flag != 0;
    case MPV_FORMAT_INT64:
        return node.u.int64;
    case MPV_FORMAT_DOUBLE:
        return number_or_null(node.u.double_);
    case MPV_FORMAT_NODE_ARRAY: {
        Json array = Json::array();
        for (int i = 0; i < node.u.list->num; ++i)
            array.push_back(node_to_json(node.u.list->values[i]));
        return array;
    }
    case MPV_FORMAT_NODE_MAP: {
        Json object = Json::object();
        for (int i = 0; i < node.u.list->num; ++i)
            object[node.u.list->keys[i]] = node_to_json(node.u.list->values[i]);
        return object;
    }
    default:
        return nullptr;
    }
}

}

PropertyValue to_property_value(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    // Asked before the general integer test, which also accepts unsigned numbers. Values above the
    // signed 64-bit maximum would turn negative in the cast, so 9223372036854775808 becomes a
    // double while 42 stays an integer.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<double>(number);
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float())
        return value.get<double>();
    if (value.is_string())
        return value.get<std::string>();
    // Null becomes the text null, and a list of 1 and 2 becomes [1,2]. Bad UTF-8 inside is
    // replaced instead of making dump throw.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<std::shared_ptr<MpvHandle>> MpvHandle::create()
{
    auto library = load_libmpv();
    if (!library)
        return Error { library.error().message };
    auto loaded = library.value()->client_api_version();
    // The major version sits above the low 16 bits. With a header at 0x20003, a library at 0x20001
    // also gives 2 and passes, while 0x10019 gives 1 and is refused before any core is made.
    if ((loaded >> 16) != (MPV_CLIENT_API_VERSION >> 16))
        return Error { lib_error::version_mismatch(MPV_CLIENT_API_VERSION, loaded) };
    mpv_handle* handle = library.value()->create();
    if (!handle)
        return Error { std::string(lib_error::NUL_IN_TEXT) };
    return std::shared_ptr<MpvHandle>(new MpvHandle(handle));
}

// Runs on whichever thread drops the last share, and waits there until the core has shut down.
MpvHandle::~MpvHandle()
{
    libmpv().terminate_destroy(m_handle);
}

Result<void> MpvHandle::initialize()
{
    return check(libmpv().initialize(m_handle));
}

Result<void> MpvHandle::set_text(std::string_view name, std::string_view value) const
{
    // libmpv reads C strings, so a text with a NUL inside would be cut short there without an
    // error. The copies below are needed because a string view need not end in NUL.
    if (has_nul(name) || has_nul(value))
        return Error { std::string(lib_error::NUL_IN_TEXT) };
    std::string name_text(name), value_text(value);
    return check(libmpv().set_property_string(m_handle, name_text.c_str(), value_text.c_str()));
}

Result<void> MpvHandle::set_flag(std::string_view name, bool value) const
{
    if (has_nul(name))
        return Error { std::string(lib_error::NUL_IN_TEXT) };
    std::string name_text(name);
    // A libmpv flag is an int; given the address of a bool, the library would read past it.
    int flag = value ? 1 : 0;
    return check(libmpv().set_property(m_handle, name_text.c_str(), MPV_FORMAT_FLAG, &flag));
}

Result<void> MpvHandle::set_int64(std::string_view name, std::int64_t value) const
{
    if (has_nul(name))
        return Error { std::string(lib_error::NUL_IN_TEXT) };
    std::string name_text(name);
    return check(libmpv().set_property(m_handle, name_text.c_str(), MPV_FORMAT_INT64, &value));
}

Result<void> MpvHandle::set_double(std::string_view name, double value) const
{
    if (has_nul(name))
        return Error { std::string(lib_error::NUL_IN_TEXT) };
    std::string name_text(name);
    return check(libmpv().set_property(m_handle, name_text.c_str(), MPV_FORMAT_DOUBLE, &value));
}

Result<void> MpvHandle::set_json(std::string_view name, const Json& value) const
{
    return std::visit(
        [&](const auto& converted) -> Result<void> {
            using T = std::decay_t<decltype(converted)>;
            if constexpr (std::is_same_v<T, bool>)
                return set_flag(name, converted);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return set_int64(name, converted);
            else if constexpr (std::is_same_v<T, double>)
                return set_double(name, converted);
            else
                return set_text(name, converted);
        },
        to_property_value(value));
}

Result<void> MpvHandle::command(const std::vector<std::string>& arguments) const
{
    for (const auto& argument : arguments) {
        if (has_nul(argument))
            return Error { std::string(lib_error::NUL_IN_TEXT) };
    }
    return check(command_status(arguments));
}

int MpvHandle::command_status(const std::vector<std::string>& arguments) const
{
    std::vector<const char*> argv;
    // Room for the closing null pointer that marks the end: three arguments make four entries. The
    // pointers refer to the caller's strings, which outlive the call.
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) {
        if (has_nul(argument))
            return MPV_ERROR_INVALID_PARAMETER;
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    return libmpv().command(m_handle, argv.data());
}

std::optional<bool> MpvHandle::read_flag(std::string_view name) const
{
    std::string name_text(name);
    int flag = 0;
    if (libmpv().get_property(m_handle, name_text.c_str(), MPV_FORMAT_FLAG, &flag) < 0)
        return std::nullopt;
    return flag != 0;
}

std::optional<double> MpvHandle::read_double(std::string_view name) const
{
    std::string name_text(name);
    double value = 0;
    if (libmpv().get_property(m_handle, name_text.c_str(), MPV_FORMAT_DOUBLE, &value) < 0)
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> MpvHandle::read_int64(std::string_view name) const
{
    std::string name_text(name);
    std::int64_t value = 0;
    if (libmpv().get_property(m_handle, name_text.c_str(), MPV_FORMAT_INT64, &value) < 0)
        return std::nullopt;
    return value;
}

Result<std::string> MpvHandle::read_text(std::string_view name) const
{
    if (has_nul(name))
        return Error { std::string(lib_error::NUL_IN_TEXT) };
    std::string name_text(name);
    char* raw = nullptr;
    int code = libmpv().get_property(m_handle, name_text.c_str(), MPV_FORMAT_STRING, &raw);
    if (code < 0)
        return Error { lib_error::raw(code) };
    // libmpv allocated the text, so its own free must release it, also when the UTF-8 test below
    // fails.
    std::unique_ptr<char, MpvFree> text(raw);
    if (!g_utf8_validate(text.get(), -1, nullptr))
        return Error { std::string(lib_error::INVALID_UTF8) };
    return std::string(text.get());
}

std::optional<Json> MpvHandle::read_node(std::string_view name) const
{
    std::string name_text(name);
    mpv_node node {};
    if (libmpv().get_property(m_handle, name_text.c_str(), MPV_FORMAT_NODE, &node) < 0)
        return std::nullopt;
    Json value = node_to_json(node);
    // Must come after the conversion, which still reads the node's strings and lists.
    libmpv().free_node_contents(&node);
    return value;
}

// The status is dropped, so a level name libmpv rejects goes unnoticed by the caller.
void MpvHandle::request_log_messages(std::string_view level) const
{
    std::string level_text(level);
    (void)libmpv().request_log_messages(m_handle, level_text.c_str());
}

}
