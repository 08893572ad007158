#pragma once

#include "shell/child_web_view.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <set>

namespace kemra::shell {

class AppHandle;
class Dispatcher;
class ShellWindow;

// Child web views as widgets of the main window's overlay, above its page:
// each with a web view, user content manager and command bridge of its own,
// placed by margins from the top-left corner and a size request, so it follows
// the window but keeps its rectangle when the window is resized. Built and
// used from any thread; the GTK work runs on the main thread.
class GtkChildWebViewHost final : public ChildWebViewHost {
public:
    GtkChildWebViewHost(AppHandle& app, Dispatcher& dispatcher, WebKitWebContext* context, ShellWindow& main_window);
    ~GtkChildWebViewHost() override;

    Result<std::shared_ptr<ChildWebView>> build(ChildWebViewSetup setup) override;
    Result<void> focus_main() override;

    // The main window is going: later requests fail and views left behind
    // leave its widgets alone. Main thread.
    void detach();

    // Whether `view` shows a child's remote page; main thread only.
    bool is_child_view(WebKitWebView* view) const { return m_child_views.contains(view); }

private:
    friend class GtkChildWebView;

    AppHandle& m_app;
    Dispatcher& m_dispatcher;
    WebKitWebContext* m_context;
    ShellWindow& m_main_window;
    std::set<WebKitWebView*> m_child_views;
    // Children outlive neither the host nor its window: they check this first.
    std::shared_ptr<bool> m_alive;
};

}
