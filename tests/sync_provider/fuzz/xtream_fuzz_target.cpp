// Fuzz target of the Xtream record readers: any body, read as a category list
// and then as a live, a movie and a series list by one reader, must end in records
// or an error without a crash, a leak or undefined behaviour; every text that
// comes out is valid UTF-8, and the field routines take whatever the records hold.
#include "sync_provider/xtream_records.h"

#include <simdjson.h>

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kemra::sync_provider;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool is_utf8(std::string_view text)
{
    return simdjson::validate_utf8(text.data(), text.size());
}

bool is_utf8_or_none(const std::optional<std::string_view>& text)
{
    return !text || is_utf8(*text);
}

kemra::Json as_json(const std::optional<std::string_view>& text)
{
    return text ? kemra::Json(std::string(*text)) : kemra::Json();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    XtreamReader reader;

    // The category views last only until the reader reads the next list.
    std::string categories_body = input;
    auto categories = reader.categories(categories_body);
    if (categories) {
        for (const auto& category : categories.value())
            check(is_utf8(category.category_id) && is_utf8(category.category_name));
    } else {
        check(!categories.error().message.empty() && is_utf8(categories.error().message));
    }

    // The on-demand lists: their texts and the category values the rows are made of.
    std::string movies_body = input;
    if (auto movies = reader.vod_streams(movies_body)) {
        for (const auto& movie : movies.value()) {
            check(is_utf8(movie.name) && is_utf8_or_none(movie.title) && is_utf8_or_none(movie.plot)
                && is_utf8_or_none(movie.releasedate) && is_utf8_or_none(movie.container_extension));
            auto ids = kemra::Json::parse(category_ids_json(movie.category_id, movie.category_ids, "s1", "vod"), nullptr, false);
            check(ids.is_array());
        }
    } else {
        check(!movies.error().message.empty() && is_utf8(movies.error().message));
    }
    // Read a window of elements at a time, a list gives what it gives read
    // whole, and the answer is left as it was.
    {
        std::string whole_body = input;
        auto whole = reader.vod_streams(whole_body);
        std::size_t whole_count = whole ? whole.value().size() : 0;
        std::string whole_error = whole ? std::string() : whole.error().message;
        std::string windowed_body = input;
        auto windowed = reader.each_vod_stream(
            windowed_body, [](const XtreamVodStream&) -> kemra::Result<void> { return {}; }, 1);
        check(windowed_body == input);
        check(static_cast<bool>(windowed) == static_cast<bool>(whole));
        check(windowed ? windowed.value() == whole_count : windowed.error().message == whole_error);
    }

    std::string series_body = input;
    if (auto series = reader.series_streams(series_body)) {
        for (const auto& show : series.value()) {
            check(is_utf8(show.name) && is_utf8_or_none(show.youtube_trailer));
            auto ids = kemra::Json::parse(category_ids_json(show.category_id, show.category_ids, "s1", "series"), nullptr, false);
            check(ids.is_array());
        }
    } else {
        check(!series.error().message.empty() && is_utf8(series.error().message));
    }

    std::string streams_body = input;
    auto streams = reader.streams(streams_body);
    if (!streams) {
        check(!streams.error().message.empty() && is_utf8(streams.error().message));
        return 0;
    }
    for (const auto& stream : streams.value()) {
        check(is_utf8(stream.name) && is_utf8_or_none(stream.stream_type) && is_utf8_or_none(stream.stream_icon)
            && is_utf8_or_none(stream.epg_channel_id) && is_utf8_or_none(stream.category_id)
            && is_utf8_or_none(stream.direct_source) && is_utf8_or_none(stream.added)
            && is_utf8_or_none(stream.custom_sid));
        auto id = json_value_to_text(stream.stream_id);
        using Kind = JsonScalar::Kind;
        check(id.has_value() == (stream.stream_id.kind == Kind::Number || stream.stream_id.kind == Kind::String));
        check(!id || is_utf8(*id));
        (void)channel_number(stream.num);
        (void)is_usable_image_url(stream.stream_icon.value_or(""));

        kemra::Json list = kemra::Json::array();
        if (id)
            list.push_back(*id);
        if (auto number = json_value_to_text(stream.num))
            list.push_back(*number);
        auto ids_text = category_ids_json(as_json(stream.category_id), list, "s1", "vod");
        auto ids = kemra::Json::parse(ids_text, nullptr, false);
        check(ids.is_array() && ids.size() <= 3);
        for (const auto& element : ids)
            check(element.is_string() && element.get<std::string>().starts_with("s1_vod_"));
    }
    return 0;
}
