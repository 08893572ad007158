/*
 * Turns the path in an image query into a real file, checks that it lies in one of the library's
 * folders and builds the answer. local_image_response lets local_image_file do the resolving and
 * the checks, then measures and reads only the resolved path it gets back. On failure it looks at
 * the asked path a second time, to choose between 404 and 403. No state is kept between calls, so
 * the folders are resolved anew for each request.
 */
#include "local_lib/local_images.h"

#include "core/ascii.h"
#include "core/json.h"
#include "core/path_within.h"
#include "core/percent_encoding.h"
#include "core/read_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <system_error>

namespace kemra::local_lib {

namespace fs = std::filesystem;

namespace {

// Posters and fanart: larger files are not images the library shows.
constexpr std::uintmax_t MAX_IMAGE_BYTES = 64ULL * 1024 * 1024;

struct ImageType {
    std::string_view extension;
    std::string_view mime;
};

constexpr std::array<ImageType, 3> IMAGE_TYPES { {
    { ".jpg", "image/jpeg" },
    { ".png", "image/png" },
    { ".webp", "image/webp" },
} };

const ImageType* image_type(const fs::path& path)
{
    // The extension keeps its dot, as in the table: "Poster.JPG" gives ".jpg". A file named just
    // ".jpg" has no extension here and is no image.
    auto extension = ascii_lower(path.extension().string());
    for (const auto& type : IMAGE_TYPES) {
        if (extension == type.extension)
            return &type;
    }
    return nullptr;
}

// The value of `path=` in a query ("a=1&path=..."); empty when absent.
std::string_view path_parameter(std::string_view query)
{
    if (!query.empty() && query.front() == '?')
        query.remove_prefix(1);
    while (!query.empty()) {
        auto amp = query.find('&');
        // Without an '&', substr takes all that is left. For "a=1&path=%2Fx" the first pair is
        // "a=1", four characters are dropped, and the next pair yields "%2Fx". The value is still
        // encoded, so a "%26" in it does not end it.
        auto pair = query.substr(0, amp);
        if (pair.starts_with("path="))
            return pair.substr(5);
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

shell::AssetResponse refused() { return { 403, "text/plain; charset=utf-8", "Forbidden" }; }
shell::AssetResponse not_found() { return { 404, "text/plain; charset=utf-8", "Not Found" }; }

}

std::vector<fs::path> local_folders_from_json(std::string_view text)
{
    std::vector<fs::path> folders;
    // Parsing without exceptions turns malformed text into a discarded value, which is no array
    // and so gives an empty list.
    auto parsed = Json::parse(text, nullptr, false);
    if (!parsed.is_array())
        return folders;
    for (const auto& element : parsed) {
        std::string path;
        if (element.is_string())
            path = element.get<std::string>();
        else if (element.is_object() && element.contains("path") && element["path"].is_string())
            path = element["path"].get<std::string>();
        fs::path folder(path);
        if (!path.empty() && folder.is_absolute() && path.find('\0') == std::string::npos)
            folders.push_back(std::move(folder));
    }
    return folders;
}

Result<fs::path> local_image_file(std::string_view query, const std::vector<fs::path>& folders)
{
    auto decoded = KEMRA_TRY(percent_decode(path_parameter(query)));
    // System calls stop at a NUL: "a.txt\0.jpg" would pass the extension check and yet open
    // "a.txt".
    if (decoded.empty() || decoded.find('\0') != std::string::npos)
        return Error { "no image path" };
    fs::path asked(decoded);
    if (!asked.is_absolute())
        return Error { "the image path is not absolute" };
    if (!image_type(asked))
        return Error { "not a .jpg, .png or .webp file" };
    std::error_code error;
    // canonical follows links and removes "..", and it fails for a missing file. The folder check
    // below thus compares real locations.
    auto file = fs::canonical(asked, error);
    if (error)
        return Error { "no such image: " + error.message() };
    // A link may not turn an image name into another kind of file.
    if (!image_type(file) || !fs::is_regular_file(file, error))
        return Error { "not a .jpg, .png or .webp file" };
    // A folder that cannot be resolved, such as one on an absent drive, is passed over and the
    // others still count.
    for (const auto& folder : folders) {
        auto top = fs::canonical(folder, error);
        if (!error && is_within(file, top))
            return file;
    }
    return Error { "the image lies outside the library's folders" };
}

shell::AssetResponse local_image_response(std::string_view query, const std::vector<fs::path>& folders)
{
    auto file = local_image_file(query, folders);
    if (!file) {
        // Only a missing image in one of the folders is "not found"; nothing
        // is told about paths elsewhere.
        auto decoded = percent_decode(path_parameter(query));
        std::error_code error;
        // A missing file has no canonical form, so ".." is folded in the text alone:
        // "/lib/../etc/a.jpg" becomes "/etc/a.jpg", outside "/lib". A query that cannot be decoded
        // gives an empty path and ends as 403.
        fs::path asked = decoded ? fs::path(decoded.value()).lexically_normal() : fs::path();
        bool in_folder = asked.is_absolute() && image_type(asked)
            && std::any_of(folders.begin(), folders.end(), [&](const fs::path& f) { return is_within(asked, f.lexically_normal()); });
        return in_folder && !fs::exists(asked, error) ? not_found() : refused();
    }
    std::error_code error;
    auto size = fs::file_size(file.value(), error);
    // Checked before reading, so an oversized file is not loaded into memory; exactly 64 MiB still
    // passes.
    if (error || size > MAX_IMAGE_BYTES)
        return refused();
    auto body = read_file_bytes(file.value());
    if (!body)
        return not_found();
    // image_type cannot give null here, since local_image_file has checked the resolved name.
    return { 200, std::string(image_type(file.value())->mime), std::move(*body) };
}

}
