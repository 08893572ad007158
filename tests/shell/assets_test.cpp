/*
 * Checks what the asset scheme answers for a request path: the file found, its status, its media
 * type and its content security policy. An in-memory map stands in for the real files, so
 * serve_asset runs without touching a disk. resolve_asset_path is also called alone, because a
 * refusal there depends on the path and not on which files exist.
 */
#include "shell/assets.h"

#include <gtest/gtest.h>

#include <map>

namespace kemra::shell {
namespace {

class MapAssets final : public AssetSource {
public:
    std::optional<std::string> read(const std::string& name) const override
    {
        auto it = files.find(name);
        if (it == files.end())
            return std::nullopt;
        return it->second;
    }
    std::map<std::string, std::string> files {
        { "index.html", "<!doctype html>" },
        { "assets/index-abc.js", "export {}" },
        { "assets/index-abc.css", "body{}" },
        { "assets/logo.svg", "<svg/>" },
        { "my file.json", "{}" },
    };
};

TEST(AssetScheme, ServesFilesWithTheirTypes)
{
    MapAssets assets;
    struct Case {
        const char* path;
        int status;
        const char* type;
    };
    // "/" and "" both lead to index.html, and a query or fragment is cut off before the lookup.
    // "%20" is decoded first, so "/my%20file.json" finds the key "my file.json". A well-formed
    // name that is absent gives 404, while "/assets/", which names a folder, gives 403.
    const Case cases[] = {
        { "/", 200, "text/html; charset=utf-8" },
        { "", 200, "text/html; charset=utf-8" },
        { "/index.html", 200, "text/html; charset=utf-8" },
        { "/index.html?v=2#top", 200, "text/html; charset=utf-8" },
        { "/assets/index-abc.js", 200, "text/javascript; charset=utf-8" },
        { "/assets/index-abc.css", 200, "text/css; charset=utf-8" },
        { "/assets/logo.svg", 200, "image/svg+xml" },
        { "/my%20file.json", 200, "application/json" },
        { "/missing.js", 404, "text/plain; charset=utf-8" },
        { "/assets/", 403, "text/plain; charset=utf-8" },
    };
    for (const auto& c : cases) {
        auto response = serve_asset(assets, c.path);
        EXPECT_EQ(response.status, c.status) << c.path;
        EXPECT_EQ(response.mime_type, c.type) << c.path;
    }
    EXPECT_EQ(serve_asset(assets, "/assets/index-abc.js").body, "export {}");
}

TEST(AssetScheme, ServesTheScriptWorkerUnderItsOwnPolicy)
{
    MapAssets assets;
    assets.files["assets/runner.worker-Ab12.js"] = "self.onmessage = null";
    assets.files["assets/emscripten-module-Cd34.wasm"] = "\0asm";
    auto worker = serve_asset(assets, "/assets/runner.worker-Ab12.js");
    EXPECT_EQ(worker.status, 200);
    EXPECT_EQ(worker.content_security_policy, SCRIPT_WORKER_CONTENT_SECURITY_POLICY);
    // The worker policy must not spread: the page, an ordinary script, a wasm module and even a
    // 404 answer keep the general policy.
    for (const char* path : { "/assets/index-abc.js", "/", "/assets/emscripten-module-Cd34.wasm", "/missing.js" })
        EXPECT_EQ(serve_asset(assets, path).content_security_policy, CONTENT_SECURITY_POLICY) << path;
    EXPECT_EQ(serve_asset(assets, "/assets/emscripten-module-Cd34.wasm").mime_type, "application/wasm");
}

TEST(AssetScheme, RefusesTraversalInEveryEncoding)
{
    // "/assets/../index.html" is refused although it would end inside the root. "%252e" decodes
    // once to "%2e" and is still refused. "%5c" is a backslash, "%zz" and "%2" are broken escapes,
    // and "%00" would put a NUL in the name.
    for (const char* path : { "/../etc/passwd", "/assets/../index.html", "/./index.html", "/%2e%2e/etc/passwd",
             "/%2E%2E%2Fetc%2Fpasswd", "/assets%2f..%2f..%2fsecret", "/%252e%252e/secret", "/..%5c..%5csecret",
             "/a//b.js", "/bad%zz", "/bad%2", "/nul%00.js" }) {
        EXPECT_FALSE(resolve_asset_path(path).has_value()) << path;
    }
}

}
}
