#include "shell/gtk/web_page.h"

#include "core/heap.h"
#include "core/json_parse.h"
#include "core/json_text.h"
#include "core/log.h"
#include "core/nul_byte.h"
#include "shell/app_handle.h"
#include "shell/assets.h"
#include "shell/dispatcher.h"
#include "shell/errors.h"
#include "shell/main_thread.h"

#include <fmt/format.h>

namespace kemra::shell {

namespace {

constexpr const char* HANDLER_NAME = "kemra";

// Holds the web view's reply object until the answer is ready; answers with an
// error if the call is dropped unanswered. Touched only on the main thread.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : m_reply(webkit_script_message_reply_ref(reply))
        , m_context(JSC_CONTEXT(g_object_ref(context)))
    {
    }
    ~PendingReply()
    {
        if (m_reply)
            webkit_script_message_reply_return_error_message(m_reply, "Command dropped without an answer");
        release();
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    // Answers the size of the text handed to the page.
    std::size_t answer(const Result<Json>& result)
    {
        if (!m_reply)
            return 0;
        std::size_t size = 0;
        if (result) {
            std::string printed;
            auto text = json_text_of(result.value());
            if (!text) {
                printed = result.value().dump(-1, ' ', false, Json::error_handler_t::replace);
                text = printed;
            }
            size = text->size();
            // From bytes of known length: the NUL-terminated form converts a
            // large answer through a UTF-16 copy first, several times slower.
            GBytes* bytes = g_bytes_new_static(text->data(), text->size());
            JSCValue* value = jsc_value_new_string_from_bytes(m_context, bytes);
            g_bytes_unref(bytes);
            webkit_script_message_reply_return_value(m_reply, value);
            g_object_unref(value);
        } else {
            // Handed over as a C string: a NUL byte in it is shown, not where it ends.
            auto text = show_nul_bytes(result.error().message);
            webkit_script_message_reply_return_error_message(m_reply, text.c_str());
        }
        release();
        return size;
    }

private:
    void release()
    {
        if (m_reply)
            webkit_script_message_reply_unref(m_reply);
        if (m_context)
            g_object_unref(m_context);
        m_reply = nullptr;
        m_context = nullptr;
    }

    WebKitScriptMessageReply* m_reply;
    JSCContext* m_context;
};

// An answer this large (a whole channel list, say) leaves its text and what
// it was made from freed in the heap; handed back at once, they do not stay
// resident until some later allocation happens to reuse them.
constexpr std::size_t LARGE_ANSWER_BYTES = 1024 * 1024;

void answer_and_free(PendingReply& pending, Result<Json> result)
{
    std::size_t size = 0;
    {
        Result<Json> owned = std::move(result);
        size = pending.answer(owned);
    }
    if (size >= LARGE_ANSWER_BYTES)
        release_free_heap_memory();
}

std::string label_script(const std::string& label)
{
    return fmt::format("window.__KEMRA_WINDOW_LABEL__ = {};", Json(label).dump());
}

// An argument may nest MAX_JSON_DEPTH levels; the message object and its args
// object add two.
constexpr std::size_t MESSAGE_DEPTH = MAX_JSON_DEPTH + 2;

// A message nested too deep is answered without building the deep part: as the
// argument error of the key that holds it when there is one.
Error too_deep_message(std::string_view text)
{
    auto pruned = parse_json_pruned(text, MESSAGE_DEPTH);
    if (pruned) {
        const auto& message = pruned.value().value;
        const auto& path = pruned.value().first_cut;
        auto cmd = message.is_object() ? message.find("cmd") : message.end();
        if (path.size() >= 2 && path[0] == "args" && cmd != message.end() && cmd->is_string())
            return Error::format(
                fmt::runtime(texts::INVALID_ARGS), path[1], cmd->get<std::string>(), too_deep_text());
    }
    return Error { fmt::format("invalid bridge message: {}", too_deep_text()) };
}

}

std::shared_ptr<WebPage> WebPage::create(
    WebKitWebContext* context, AppHandle& app, Dispatcher& dispatcher, WebPageOptions options)
{
    std::shared_ptr<WebPage> page(new WebPage(app, dispatcher, std::move(options)));
    page->build(context);
    return page;
}

WebPage::WebPage(AppHandle& app, Dispatcher& dispatcher, WebPageOptions options)
    : m_app(app)
    , m_dispatcher(dispatcher)
    , m_options(std::move(options))
{
}

void WebPage::build(WebKitWebContext* context)
{
    m_content_manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(m_content_manager, HANDLER_NAME, nullptr);
    g_signal_connect(m_content_manager, "script-message-with-reply-received::kemra",
        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self) {
            static_cast<WebPage*>(self)->on_message(value, reply);
            return TRUE;
        }),
        this);

    auto script = m_options.remote ? m_options.init_script : label_script(m_options.label);
    // End-to-end tests reach page modules through a hook the page installs only
    // when its view is driven by automation; such a page also learns here where
    // the outside services it calls itself are for the test.
    if (m_options.controlled_by_automation && !m_options.remote) {
        script += " window.__KEMRA_AUTOMATION__ = true;";
        if (m_options.test_endpoints.is_object() && !m_options.test_endpoints.empty())
            script += fmt::format(
                " window.__KEMRA_TEST_ENDPOINTS__ = {};", m_options.test_endpoints.dump(-1, ' ', true));
    }
    WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(m_content_manager, user_script);
    webkit_user_script_unref(user_script);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, m_options.acceleration);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);

    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
        m_content_manager, "settings", settings, "is-controlled-by-automation",
        m_options.controlled_by_automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_ref_sink(m_view);

    if (m_options.transparent) {
        GdkRGBA clear { 0, 0, 0, 0 };
        webkit_web_view_set_background_color(m_view, &clear);
    }

    g_signal_connect(m_view, "decide-policy",
        G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self) {
            return static_cast<WebPage*>(self)->on_decide_policy(decision, type) ? TRUE : FALSE;
        }),
        this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        // A reloaded page registers its listeners again.
        if (event == WEBKIT_LOAD_STARTED) {
            auto* page = static_cast<WebPage*>(self);
            page->m_app.events().forget_page(page);
        }
    }),
        this);
    // The page's own process gone leaves a blank window: say why, for the log the user sends in.
    g_signal_connect(m_view, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
            const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "it crashed"
                : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it went over its memory limit"
                                                                     : "it was ended";
            log::logger("kemra::shell")->error("the web process of {} stopped: {}", static_cast<WebPage*>(self)->label(), why);
        }),
        this);
}

WebPage::~WebPage()
{
    m_app.events().forget_page(this);
    if (m_view) {
        g_signal_handlers_disconnect_by_data(m_view, this);
        g_object_unref(m_view);
    }
    if (m_content_manager) {
        g_signal_handlers_disconnect_by_data(m_content_manager, this);
        g_object_unref(m_content_manager);
    }
}

void WebPage::load(const std::string& uri)
{
    webkit_web_view_load_uri(m_view, uri.c_str());
}

void WebPage::on_message(JSCValue* value, WebKitScriptMessageReply* reply)
{
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    if (!jsc_value_is_string(value)) {
        pending->answer(Error { "invalid bridge message: expected JSON text" });
        return;
    }
    std::unique_ptr<gchar, decltype(&g_free)> raw(jsc_value_to_string(value), g_free);
    std::string_view text(raw.get());
    if (json_nesting_depth(text, MESSAGE_DEPTH) > MESSAGE_DEPTH) {
        pending->answer(too_deep_message(text));
        return;
    }
    auto parsed = parse_json(text, MESSAGE_DEPTH);
    raw.reset();
    Json message = parsed ? std::move(parsed).value() : Json();
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
        pending->answer(Error { "invalid bridge message: expected {cmd, args}" });
        return;
    }

    Invocation invocation;
    invocation.command = message["cmd"].get<std::string>();
    if (auto args = message.find("args"); args != message.end() && args->is_object())
        invocation.args = std::move(*args);
    invocation.window_label = m_options.label;
    invocation.page = shared_from_this();
    auto& main_thread = m_app.main_thread();
    invocation.respond = [pending, &main_thread](Result<Json> result) mutable {
        if (main_thread.is_current()) {
            answer_and_free(*pending, std::move(result));
            return;
        }
        main_thread.post([pending = std::move(pending), result = std::move(result)]() mutable {
            answer_and_free(*pending, std::move(result));
        });
    };
    m_dispatcher.dispatch(std::move(invocation));
}

void WebPage::evaluate(const std::string& script)
{
    webkit_web_view_evaluate_javascript(m_view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
        nullptr, nullptr, nullptr);
}

void WebPage::open_inspector()
{
    // Developer extras stay off until asked for: a right click in the page
    // offers no inspector before.
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(m_view), TRUE);
    webkit_web_inspector_show(webkit_web_view_get_inspector(m_view));
}

// A remote page browses the web (its own logins and routes) but nothing else:
// no other scheme and no second window.
bool WebPage::on_remote_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return false;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return true;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view target = uri ? uri : "";
    if (target.starts_with("http://") || target.starts_with("https://"))
        return false;
    log::logger("kemra::shell")->warn("refused navigation of {} to a scheme other than http(s)", m_options.label);
    webkit_policy_decision_ignore(decision);
    return true;
}

bool WebPage::on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    if (m_options.remote)
        return on_remote_policy(decision, type);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return false;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    auto* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    std::string_view target = uri ? uri : "";
    bool own = target.starts_with(std::string(ASSET_ORIGIN) + "/") || target == ASSET_ORIGIN;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own)
        return false; // let WebKit go on
    // The page never leaves the app's scheme; a link the user clicked to a web
    // address opens in the desktop's browser instead.
    bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    bool web = target.starts_with("http://") || target.starts_with("https://");
    if (clicked && web && m_options.open_external)
        m_options.open_external(std::string(target));
    else
        log::logger("kemra::shell")->warn("refused navigation away from the page");
    webkit_policy_decision_ignore(decision);
    return true;
}

void WebPage::deliver(std::int64_t callback_id, const std::string& json_text)
{
    call_page("window.__KEMRA_IPC__ && window.__KEMRA_IPC__.deliver(h, m);", callback_id, json_text);
}

void WebPage::deliver_bytes(std::int64_t callback_id, const std::string& base64)
{
    call_page("window.__KEMRA_IPC__ && window.__KEMRA_IPC__.deliverBytes(h, m);", callback_id, base64);
}

void WebPage::call_page(const char* body, std::int64_t callback_id, const std::string& text)
{
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "h", "x", static_cast<gint64>(callback_id));
    g_variant_dict_insert(&arguments, "m", "s", text.c_str());
    webkit_web_view_call_async_javascript_function(
        m_view, body, -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
}

}
