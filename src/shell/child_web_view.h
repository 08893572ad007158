#pragma once

#include "core/result.h"

#include <functional>
#include <memory>
#include <string>

namespace kemra::shell {

// Logical (device-independent) pixels from the top-left corner of the main
// window's client area: the CSS pixels the main page lays itself out in.
struct LogicalRect {
    double x { 0 };
    double y { 0 };
    double width { 0 };
    double height { 0 };
};

class ChildWebView;

// Every new title of a child view's document, with the view; main thread.
using TitleHandler = std::function<void(ChildWebView& view, const std::string& title)>;

// What a child web view is built from.
struct ChildWebViewSetup {
    std::string label;
    // An external http(s) page.
    std::string url;
    // The view's only initialization script: top frame only, at the start of
    // every new document, before the document's own scripts.
    std::string init_script;
    TitleHandler on_title;
    LogicalRect rect;
};

// A web view of remote content laid over the main window's page, found by its
// label in the application's registry. Methods may be called from any thread:
// the implementation runs them on the main thread.
class ChildWebView {
public:
    virtual ~ChildWebView() = default;

    virtual const std::string& label() const = 0;
    virtual Result<void> set_position(double x, double y) = 0;
    virtual Result<void> set_size(double width, double height) = 0;
    // Off: the view keeps its rectangle when the window changes size.
    virtual Result<void> set_auto_resize(bool follow_window) = 0;
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    // Takes the view out of its window; the registry entry is dropped by the caller.
    virtual Result<void> close() = 0;
    // Runs a script in the view's page; nothing waits for its result.
    virtual Result<void> evaluate(const std::string& script) = 0;
    // Opens (never toggles) the view's developer tools.
    virtual Result<void> open_inspector() = 0;
};

// Builds child web views inside the main window; managed state of the shell.
class ChildWebViewHost {
public:
    virtual ~ChildWebViewHost() = default;
    // The view is visible from the start, at `setup.rect`.
    virtual Result<std::shared_ptr<ChildWebView>> build(ChildWebViewSetup setup) = 0;
    // Gives the keyboard focus back to the main window's own page.
    virtual Result<void> focus_main() = 0;
};

}
