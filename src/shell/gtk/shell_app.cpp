#include "shell/gtk/shell_app.h"

#include "core/log.h"
#include "shell/app_handle.h"
#include "shell/assets.h"
#include "shell/dispatcher.h"
#include "shell/gtk/child_web_view_gtk.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/web_page.h"

#include <glib-unix.h>
#include <libsoup/soup.h>

#include <csignal>

#include <utility>

namespace kemra::shell {

namespace {
constexpr const char* CLOSE_REQUESTED_EVENT = "kemra://close-requested";
constexpr const char* WINDOW_MOVED_EVENT = "kemra://window-moved";
constexpr const char* WINDOW_FOCUS_EVENT = "kemra://window-focus";
}

ShellApp::ShellApp(AppHandle& app, Dispatcher& dispatcher, const AssetSource& assets, ShellOptions options)
    : m_app(app)
    , m_dispatcher(dispatcher)
    , m_assets(assets)
    , m_options(options)
{
}

ShellApp::~ShellApp()
{
    if (m_child_views)
        m_child_views->detach();
    if (m_main_window)
        m_app.remove_window(m_main_window->label());
    m_main_window.reset();
    if (m_context)
        g_object_unref(m_context);
}

void ShellApp::create_context()
{
    const auto& paths = m_app.paths();
    auto data_dir = (paths.data / "webkit").string();
    auto cache_dir = (paths.cache / "webkit").string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    m_context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    if (m_options.network_proxy)
        set_network_proxy(m_options.network_proxy);

    webkit_web_context_set_sandbox_enabled(m_context, TRUE);
    webkit_web_context_set_cache_model(m_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    auto scheme = std::string(ASSET_SCHEME);
    webkit_web_context_register_uri_scheme(
        m_context, scheme.c_str(),
        +[](WebKitURISchemeRequest* request, gpointer self) { static_cast<ShellApp*>(self)->serve(request); }, this,
        nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    if (m_options.automation) {
        webkit_web_context_set_automation_allowed(m_context, TRUE);
        g_signal_connect(m_context, "automation-started",
            G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                WebKitApplicationInfo* info = webkit_application_info_new();
                webkit_application_info_set_name(info, APP_NAME);
                webkit_automation_session_set_application_info(session, info);
                webkit_application_info_unref(info);
                g_signal_connect(session, "create-web-view",
                    G_CALLBACK(+[](WebKitAutomationSession*, gpointer app) -> WebKitWebView* {
                        return static_cast<ShellApp*>(app)->m_main_window->page()->view();
                    }),
                    self);
            }),
            this);
    }
}

void ShellApp::set_network_proxy(const std::optional<NetworkProxy>& proxy)
{
    if (!m_context)
        return;
    WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(m_context);
    if (!proxy) {
        webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
        return;
    }
    std::vector<const char*> ignore;
    for (const auto& host : proxy->ignore_hosts)
        ignore.push_back(host.c_str());
    ignore.push_back(nullptr);
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy->uri.c_str(), ignore.data());
    webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
}

void ShellApp::serve(WebKitURISchemeRequest* request)
{
    // A remote page laid over the main one may call a few commands, but it
    // never reads the program's own files or routes.
    if (m_child_views && m_child_views->is_child_view(webkit_uri_scheme_request_get_web_view(request))) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not available to this page");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::string request_path = path ? path : "/";
    if (m_options.route) {
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        std::string_view whole = uri ? uri : "";
        whole = whole.substr(0, whole.find('#'));
        auto mark = whole.find('?');
        std::string query = mark == std::string_view::npos ? std::string() : std::string(whole.substr(mark + 1));
        // The request stays alive until its answer, which may come from another thread.
        g_object_ref(request);
        auto reply = [&main = m_app.main_thread(), request](AssetResponse response) {
            main.post([request, response = std::move(response)] {
                finish(request, response);
                g_object_unref(request);
            });
        };
        if (m_options.route(request_path, query, reply))
            return;
        g_object_unref(request);
    }
    finish(request, serve_asset(m_assets, request_path));
}

void ShellApp::finish(WebKitURISchemeRequest* request, const AssetResponse& response)
{
    auto* bytes = g_bytes_new(response.body.data(), response.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
    webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
    webkit_uri_scheme_response_set_content_type(reply, response.mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", response.mime_type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(response.content_security_policy).c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    webkit_uri_scheme_response_set_http_headers(reply, headers); // takes ownership of headers
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

Result<void> ShellApp::start(const std::function<Result<void>(ShellApp&)>& setup)
{
    create_context();

    WebPageOptions page_options;
    page_options.label = MAIN_WINDOW_LABEL;
    page_options.acceleration = m_options.acceleration;
    page_options.controlled_by_automation = m_options.automation;
    page_options.test_endpoints = m_options.test_endpoints;
    page_options.open_external = m_options.open_external;
    auto page = WebPage::create(m_context, m_app, m_dispatcher, page_options);

    WindowOptions window_options;
    window_options.label = MAIN_WINDOW_LABEL;
    window_options.title = APP_NAME;
    m_main_window = std::make_shared<ShellWindow>(m_app.main_thread(), window_options, page);
    m_main_window->set_destroyed_handler([this] { m_app.exit(m_exit_code); });
    // window.close() in the page, or an automation session ending.
    g_signal_connect(page->view(), "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
        (void)static_cast<ShellApp*>(self)->m_main_window->destroy();
    }),
        this);
    m_app.add_window(m_main_window);
    m_dispatcher.set_capability(main_window_capability());
    m_dispatcher.set_capability(jellyfin_embed_capability());
    m_child_views = std::make_shared<GtkChildWebViewHost>(m_app, m_dispatcher, m_context, *m_main_window);
    m_app.manage(std::static_pointer_cast<ChildWebViewHost>(m_child_views));

    m_main_window->set_close_request_handler([this] {
        // Hidden to the tray, or held for a question: the page is not involved.
        if (m_close_decider && m_close_decider(*m_main_window) == CloseDecision::KeepOpen)
            return true;
        // A page that listens for the close request flushes what it holds and
        // then destroys the window.
        if (m_app.events().listener_count(CLOSE_REQUESTED_EVENT) == 0)
            return false;
        (void)m_app.events().emit_to(MAIN_WINDOW_LABEL, CLOSE_REQUESTED_EVENT, Json::object());
        return true;
    });

    // The page keeps the video rectangle in step with the window: it pauses
    // geometry updates while the window moves and refreshes them on focus.
    m_main_window->set_moved_handler([this](WindowPosition position) {
        if (m_app.events().listener_count(WINDOW_MOVED_EVENT) == 0)
            return;
        Json payload = Json::object();
        payload["x"] = position.x;
        payload["y"] = position.y;
        (void)m_app.events().emit_to(MAIN_WINDOW_LABEL, WINDOW_MOVED_EVENT, payload);
    });
    m_main_window->set_geometry_handler([this] {
        if (m_on_geometry)
            m_on_geometry(*m_main_window);
    });
    m_main_window->set_focus_handler([this](bool focused) {
        if (m_app.events().listener_count(WINDOW_FOCUS_EVENT) == 0)
            return;
        Json payload = Json::object();
        payload["focused"] = focused;
        (void)m_app.events().emit_to(MAIN_WINDOW_LABEL, WINDOW_FOCUS_EVENT, payload);
    });

    m_app.set_exit_handler([this](int code, ExitCause cause) {
        m_app.main_thread().post([this, code, cause] {
            if (!m_running || !m_app.exit_allowed(code, cause))
                return;
            m_exit_code = code;
            if (auto hook = std::exchange(m_before_exit, nullptr))
                hook();
            gtk_main_quit();
            m_running = false;
        });
    });

    // The web process starts with the load: it launches while the setup below
    // runs, and nothing it sends is handled before the main loop, so the page
    // still meets a finished setup.
    page->load(std::string(ASSET_ORIGIN) + "/index.html");
    if (setup)
        KEMRA_TRY(setup(*this));

    if (!m_options.start_hidden)
        gtk_window_present(m_main_window->gtk_window());
    return {};
}

int ShellApp::run()
{
    m_running = true;
    // A termination request from the session or a terminal ends the program in
    // order, without asking: nobody may be there to answer.
    auto on_signal = +[](gpointer self) -> gboolean {
        static_cast<ShellApp*>(self)->m_app.exit(0, ExitCause::Signal);
        return G_SOURCE_CONTINUE;
    };
    guint term = g_unix_signal_add(SIGTERM, on_signal, this);
    guint interrupt = g_unix_signal_add(SIGINT, on_signal, this);
    gtk_main();
    g_source_remove(term);
    g_source_remove(interrupt);
    m_running = false;
    return m_exit_code;
}

}
