/*
 * Turns the page's download request from JSON into a checked struct, and a download event back
 * into JSON. Two field readers do the decoding: one insists on the field, the other lets it be
 * absent or null, and both put the field's name into the error text. from_json stops at the first
 * field that fails, so a request is either whole or refused with one message.
 */
#include "downloads/download_records.h"

#include "core/json_decode.h"

#include <cmath>

namespace kemra::downloads {

namespace {

// The pointer leads into the object and is valid only while the object lives unchanged.
const Json* field(const Json& object, const char* name)
{
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

template <typename T>
Result<T> required(const Json& object, const char* name)
{
    const Json* value = field(object, name);
    if (!value)
        return Error::format("missing field `{}`", name);
    auto decoded = decode_json<T>(*value);
    if (!decoded)
        return Error::format("field `{}`: {}", name, decoded.error().message);
    return decoded;
}

// Absent and null both mean none.
template <typename T>
Result<std::optional<T>> optional(const Json& object, const char* name)
{
    const Json* value = field(object, name);
    if (!value || value->is_null())
        return std::optional<T> {};
    auto decoded = decode_json<T>(*value);
    if (!decoded)
        return Error::format("field `{}`: {}", name, decoded.error().message);
    return std::optional<T> { decoded.release_value() };
}

}

Result<DownloadRequest> DownloadRequest::from_json(const Json& object)
{
    if (!object.is_object())
        return Error::format("expected an object, found {}", object.type_name());
    DownloadRequest request;
    request.id = KEMRA_TRY(required<std::string>(object, "id"));
    request.title = KEMRA_TRY(required<std::string>(object, "title"));
    request.url = KEMRA_TRY(required<std::string>(object, "url"));
    request.save_path = KEMRA_TRY(required<std::string>(object, "save_path"));
    request.user_agent = KEMRA_TRY(optional<std::string>(object, "user_agent"));
    request.duration_secs = KEMRA_TRY(optional<std::uint64_t>(object, "duration_secs"));
    // An absent or null resume means a fresh start, while subtitles, on the next line, are wanted
    // unless the page sends false.
    request.resume = KEMRA_TRY(optional<bool>(object, "resume")).value_or(false);
    request.extract_subtitles = KEMRA_TRY(optional<bool>(object, "extract_subtitles")).value_or(true);
    return request;
}

const char* status_name(DownloadStatus status)
{
    switch (status) {
    case DownloadStatus::Downloading: return "downloading";
    case DownloadStatus::Paused: return "paused";
    case DownloadStatus::Canceled: return "canceled";
    case DownloadStatus::Failed: return "failed";
    case DownloadStatus::Completed: return "completed";
    }
    // Reached only by a value outside the enum; it reads as a failure.
    return "failed";
}

Json DownloadEvent::to_json() const
{
    Json object = Json::object();
    object["id"] = id;
    object["title"] = title;
    object["status"] = status_name(status);
    object["progress"] = std::isfinite(progress) ? Json(progress) : Json(nullptr);
    object["bytes_written"] = bytes_written;
    // Fields without a value go out as null rather than being left out, so the page finds the same
    // keys in each event.
    object["total_bytes"] = total_bytes ? Json(*total_bytes) : Json(nullptr);
    object["speed_bytes"] = speed_bytes;
    object["file_path"] = file_path;
    object["error"] = error ? Json(*error) : Json(nullptr);
    object["status_text"] = status_text ? Json(*status_text) : Json(nullptr);
    return object;
}

}
