#pragma once

#include "core/json.h"
#include "core/result.h"
#include "shell/assets.h"
#include "shell/gtk/glib_main_thread.h"
#include "shell/window_control.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kemra::shell {

class AppHandle;
class Dispatcher;
class GtkChildWebViewHost;
class ShellWindow;

// The proxy of the web views' network traffic.
struct NetworkProxy {
    std::string uri;                       // e.g. "socks5://user:pass@proxy.lan:1080"
    std::vector<std::string> ignore_hosts; // reached directly
};

struct ShellOptions {
    WebKitHardwareAccelerationPolicy acceleration { WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS };
    bool start_hidden { false };
    // Lets WebKitWebDriver drive the main view; only end-to-end tests switch it on.
    bool automation { false };
    // Test addresses of outside services (name -> URL) for a page driven by
    // automation; the page calls some of them itself.
    Json test_endpoints = Json::object();
    // The web views' proxy from the start; none: the system's settings.
    std::optional<NetworkProxy> network_proxy;
    // Opens a web address the user clicked in the page; called on the main thread.
    std::function<void(const std::string&)> open_external;
    // Answers requests on the app scheme that are not the page's own files:
    // given the path and the query, it returns false to leave the request to
    // the assets, or true and later calls the reply once, from any thread.
    std::function<bool(const std::string& path, const std::string& query, std::function<void(AssetResponse)> reply)> route;
};

// The desktop shell over GTK and WebKitGTK: the web context with the asset
// scheme, the main window and the event loop.
class ShellApp {
public:
    ShellApp(AppHandle& app, Dispatcher& dispatcher, const AssetSource& assets, ShellOptions options);
    ~ShellApp();

    ShellApp(const ShellApp&) = delete;
    ShellApp& operator=(const ShellApp&) = delete;

    // Builds the main window and the page; `setup` runs once before the page
    // loads, and an error from it stops start-up.
    Result<void> start(const std::function<Result<void>(ShellApp&)>& setup);
    // Runs the event loop until exit; answers the exit code.
    int run();

    ShellWindow& main_window() { return *m_main_window; }

    // The native handling of the main window's events, on the main thread: a
    // move, resize or state change, and a close request (asked before the page).
    void set_geometry_handler(std::function<void(WindowControl&)> handler) { m_on_geometry = std::move(handler); }
    void set_close_decider(std::function<CloseDecision(WindowControl&)> decider) { m_close_decider = std::move(decider); }

    // Runs on the main thread when the program exits, while the event loop still
    // runs, so owners of native players and threads can stop them first.
    void set_before_exit(std::function<void()> hook) { m_before_exit = std::move(hook); }

    // Changes the web views' proxy (none: the system's settings). Main thread only.
    void set_network_proxy(const std::optional<NetworkProxy>& proxy);

private:
    void create_context();
    void serve(WebKitURISchemeRequest* request);
    static void finish(WebKitURISchemeRequest* request, const AssetResponse& response);

    AppHandle& m_app;
    Dispatcher& m_dispatcher;
    const AssetSource& m_assets;
    ShellOptions m_options;
    WebKitWebContext* m_context { nullptr };
    std::shared_ptr<ShellWindow> m_main_window;
    std::shared_ptr<GtkChildWebViewHost> m_child_views;
    std::function<void()> m_before_exit;
    std::function<void(WindowControl&)> m_on_geometry;
    std::function<CloseDecision(WindowControl&)> m_close_decider;
    int m_exit_code { 0 };
    bool m_running { false };
};

}
