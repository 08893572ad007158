/*
 * Builds the address of the release document and decides whether that document offers something
 * newer than the running version. The document is checked from the outside in: JSON, version,
 * platform, entry. The versions are compared only after that, so an incomplete document is an
 * error even when its release is not newer.
 */
#include "updater/release_feed.h"

#include "core/json_parse.h"
#include "updater/version.h"

namespace kemra::updater {

namespace {

std::string text_member(const Json& object, const char* key)
{
    // A missing member and one that is not a string both give an empty text, so a "url" holding a
    // number is refused like an absent one.
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string {};
}

}

std::string feed_document_url(std::string_view feed_base)
{
    std::string url(feed_base);
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    url += '/';
    url += FEED_PATH;
    return url;
}

Result<std::optional<Release>> newer_release(std::string_view document, std::string_view current_version)
{
    auto parsed = parse_json(document);
    if (!parsed)
        return Error::format(feed_texts::NOT_JSON, parsed.error().message);
    const Json& root = parsed.value();
    if (!root.is_object())
        return Error::format(feed_texts::NOT_JSON, "expected an object");
    auto offered_text = text_member(root, "version");
    auto offered = Version::parse(offered_text);
    if (!offered)
        return Error { feed_texts::NO_VERSION };
    auto platforms = root.find("platforms");
    if (platforms == root.end() || !platforms->is_object() || !platforms->contains(PLATFORM_KEY))
        return Error { feed_texts::NO_PLATFORM };
    // The check for the key above must come first, as a lookup in a const object cannot add a
    // missing member.
    const Json& entry = (*platforms)[std::string(PLATFORM_KEY)];
    if (!entry.is_object())
        return Error { feed_texts::BAD_ENTRY };
    Release release;
    release.url = text_member(entry, "url");
    release.signature = text_member(entry, "signature");
    if (release.url.empty() || release.signature.empty())
        return Error { feed_texts::BAD_ENTRY };
    // The running version is this build's own; one it cannot read is older
    // than any release.
    auto current = Version::parse(current_version);
    // An equal version counts as not newer: 1.4.0 offered to 1.4.0 gives an empty optional, which
    // is a success and not an error.
    if (current && compare(*offered, *current) <= 0)
        return std::optional<Release> {};
    // Takes off one leading letter, so "v1.5.0" is reported as "1.5.0".
    release.version = offered_text.starts_with('v') || offered_text.starts_with('V') ? offered_text.substr(1)
                                                                                      : offered_text;
    release.date = text_member(root, "pub_date");
    release.notes = text_member(root, "notes");
    return std::optional<Release> { std::move(release) };
}

}
