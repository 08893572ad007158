/*
 * Converts import records between JSON and their structs. Decoding first checks the shape of the
 * whole value, then reads field by field, and the first failure ends it with an error text. The
 * serializer specialisations at the end wrap the same decoders and turn their errors into
 * exceptions, because that interface has no return value to carry them.
 */
#include "epg_streaming/records.h"

#include "core/json_decode.h"

#include <array>
#include <stdexcept>
#include <string_view>

namespace kemra::epg_streaming {

namespace {

// Names a value of the wrong type for an error text, with its content for scalars: the number 5
// becomes "integer `5`". Strings are read directly because dump() would add its own quotes and
// escapes.
std::string describe_unexpected(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return fmt::format("string \"{}\"", value.get_ref<const std::string&>());
    case Json::value_t::boolean:
        return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return fmt::format("integer `{}`", value.dump());
    case Json::value_t::number_float:
        return fmt::format("floating point `{}`", value.dump());
    case Json::value_t::null:
        return "null";
    default:
        return value.type_name();
    }
}

// One field of a record read from its object key or its array position.
template <typename T>
Result<T> field(const Json& record, std::string_view key, std::size_t position)
{
    const Json* value = nullptr;
    if (record.is_array()) {
        // The index is not checked here: check_shape must already have confirmed the array's
        // length, since reading past the end of a const array is undefined.
        value = &record[position];
    } else {
        auto found = record.find(key);
        // Only an absent key is reported as missing; a key that holds null goes on to decode_json
        // like any other value.
        if (found == record.end())
            return Error::format("missing field `{}`", key);
        value = &*found;
    }
    return decode_json<T>(*value);
}

// Must run before field(), which treats whatever is not an array as an object. An array has to
// match the count exactly: two elements for a ChannelMapping give "invalid length 2, expected
// struct ChannelMapping with 3 elements".
Result<void> check_shape(const Json& value, std::string_view record, std::size_t fields)
{
    if (value.is_object())
        return {};
    if (value.is_array()) {
        if (value.size() != fields)
            return Error::format("invalid length {}, expected struct {} with {} elements", value.size(), record, fields);
        return {};
    }
    return Error::format("invalid type: {}, expected struct {}", describe_unexpected(value), record);
}

// Carries a decoder's error text across an interface that can only fail by throwing.
template <typename T>
T or_throw(Result<T> result)
{
    if (!result)
        throw std::invalid_argument(result.error().message);
    return result.release_value();
}

}

Result<ChannelMapping> decode_channel_mapping(const Json& value)
{
    // The count must equal the number of fields read below, and each position is part of the array
    // format: adding or moving a field changes both.
    KEMRA_TRY(check_shape(value, "ChannelMapping", 3));
    ChannelMapping mapping;
    mapping.epg_channel_id = KEMRA_TRY(field<std::string>(value, "epg_channel_id", 0));
    mapping.stream_id = KEMRA_TRY(field<std::string>(value, "stream_id", 1));
    mapping.channel_name = KEMRA_TRY(field<std::string>(value, "channel_name", 2));
    return mapping;
}

Result<EpgSourceRef> decode_epg_source_ref(const Json& value)
{
    // The keys read here are camelCase, unlike the snake_case keys of ChannelMapping and of the
    // JSON written below.
    KEMRA_TRY(check_shape(value, "EpgSourceRef", 5));
    EpgSourceRef ref;
    ref.source_id = KEMRA_TRY(field<std::string>(value, "sourceId", 0));
    ref.source_name = KEMRA_TRY(field<std::string>(value, "sourceName", 1));
    ref.advanced_epg_matching = KEMRA_TRY(field<bool>(value, "advancedEpgMatching", 2));
    ref.timeshift_hours = KEMRA_TRY(field<double>(value, "timeshiftHours", 3));
    ref.clear_existing = KEMRA_TRY(field<bool>(value, "clearExisting", 4));
    return ref;
}

Json to_json(const EpgImportResult& result)
{
    return Json {
        { "source_id", result.source_id },
        { "total_programs", result.total_programs },
        { "matched_programs", result.matched_programs },
        { "inserted_programs", result.inserted_programs },
        { "unmatched_channels", result.unmatched_channels },
        { "matched_channels", result.matched_channels },
        { "duration_ms", result.duration_ms },
        { "bytes_processed", result.bytes_processed },
        { "download_ms", result.download_ms },
        { "decompress_ms", result.decompress_ms },
        { "parse_ms", result.parse_ms },
        { "insert_ms", result.insert_ms },
        { "lock_wait_ms", result.lock_wait_ms },
    };
}

Json to_json(const EpgParseProgress& progress)
{
    // An unknown number is written as null, so its key is present in every event.
    auto optional = [](const std::optional<std::uint64_t>& value) { return value ? Json(*value) : Json(nullptr); };
    return Json {
        { "source_id", progress.source_id },
        { "phase", progress.phase },
        { "bytes_downloaded", progress.bytes_downloaded },
        { "total_bytes", optional(progress.total_bytes) },
        { "programs_parsed", progress.programs_parsed },
        { "programs_matched", progress.programs_matched },
        { "programs_inserted", progress.programs_inserted },
        { "estimated_remaining_seconds", optional(progress.estimated_remaining_seconds) },
    };
}

}

namespace nlohmann {

// The bridge's reader reports the exception text as the reason of a refused call.
void adl_serializer<kemra::epg_streaming::ChannelMapping>::from_json(
    const json& value, kemra::epg_streaming::ChannelMapping& mapping)
{
    // The decoder builds a complete record first, so a throw leaves the target as it was.
    mapping = kemra::epg_streaming::or_throw(kemra::epg_streaming::decode_channel_mapping(value));
}

void adl_serializer<kemra::epg_streaming::EpgSourceRef>::from_json(
    const json& value, kemra::epg_streaming::EpgSourceRef& ref)
{
    ref = kemra::epg_streaming::or_throw(kemra::epg_streaming::decode_epg_source_ref(value));
}

}
