/*
 * Reads the page's files from the resource bundle registered at construction, returning a copy of
 * the bytes, or nothing when the lookup fails.
 */
#include "shell/gtk/gresource_assets.h"

#include <gio/gio.h>

extern "C" void kemra_assets_register_resource(void);

namespace kemra::shell {

GResourceAssets::GResourceAssets()
{
    kemra_assets_register_resource();
}

std::optional<std::string> GResourceAssets::read(const std::string& asset_name) const
{
    auto path = "/com/kemra/app/ui/" + asset_name;
    GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes)
        return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Built from pointer and length, so zero bytes inside a file survive, and copied before the
    // unref below releases the data.
    std::string content(data, size);
    g_bytes_unref(bytes);
    return content;
}

}
