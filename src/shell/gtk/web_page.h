#pragma once

#include "core/json.h"
#include "shell/event_hub.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

namespace kemra::shell {

class AppHandle;
class Dispatcher;

struct WebPageOptions {
    std::string label;
    WebKitHardwareAccelerationPolicy acceleration { WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS };
    bool controlled_by_automation { false };
    // Handed to the page only when it is controlled by automation.
    Json test_endpoints = Json::object();
    bool transparent { true };
    // Where a clicked http(s) link that leaves the page goes (the desktop's browser).
    std::function<void(const std::string&)> open_external;
    // A page of remote content: `init_script` is its only initialization
    // script (no label or automation globals), it may go to any http(s)
    // address and it never opens a new window.
    bool remote { false };
    std::string init_script;
};

// One web view showing the page, with its end of the command bridge: calls come
// in through the "kemra" script message handler, answers and events go back as
// JSON text. Lives on the main thread.
class WebPage final : public PageSink, public std::enable_shared_from_this<WebPage> {
public:
    static std::shared_ptr<WebPage> create(
        WebKitWebContext* context, AppHandle& app, Dispatcher& dispatcher, WebPageOptions options);
    ~WebPage() override;

    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    WebKitWebView* view() const { return m_view; }
    void load(const std::string& uri);
    // Runs a script in the page without waiting for its result.
    void evaluate(const std::string& script);
    void open_inspector();

    const std::string& label() const override { return m_options.label; }
    void deliver(std::int64_t callback_id, const std::string& json_text) override;
    void deliver_bytes(std::int64_t callback_id, const std::string& base64) override;

private:
    WebPage(AppHandle& app, Dispatcher& dispatcher, WebPageOptions options);
    void build(WebKitWebContext* context);
    void on_message(JSCValue* value, WebKitScriptMessageReply* reply);
    bool on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    bool on_remote_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    void call_page(const char* body, std::int64_t callback_id, const std::string& text);

    AppHandle& m_app;
    Dispatcher& m_dispatcher;
    WebPageOptions m_options;
    WebKitUserContentManager* m_content_manager { nullptr };
    WebKitWebView* m_view { nullptr };
};

}
