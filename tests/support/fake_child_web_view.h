#pragma once

#include "shell/child_web_view.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kemra::testing {

// A child web view that records what is asked of it. Scripts are kept in
// order; `on_script` may answer one by queueing titles, which pump() then hands
// to the title handler one at a time, as the engine reports them.
class FakeChildWebView final : public shell::ChildWebView {
public:
    explicit FakeChildWebView(shell::ChildWebViewSetup built)
        : setup(std::move(built))
        , rect(setup.rect)
    {
    }

    shell::ChildWebViewSetup setup;
    shell::LogicalRect rect;
    bool visible { true };
    bool closed { false };
    bool inspector_open { false };
    std::vector<std::string> scripts;
    std::vector<std::string> steps;
    std::function<void(FakeChildWebView&, const std::string&)> on_script;
    std::deque<std::string> titles;

    const std::string& label() const override { return setup.label; }
    Result<void> set_position(double x, double y) override
    {
        rect.x = x;
        rect.y = y;
        return step("set_position");
    }
    Result<void> set_size(double width, double height) override
    {
        rect.width = width;
        rect.height = height;
        return step("set_size");
    }
    Result<void> set_auto_resize(bool follow) override { return step(follow ? "auto_resize_on" : "auto_resize_off"); }
    Result<void> show() override
    {
        visible = true;
        return step("show");
    }
    Result<void> hide() override
    {
        visible = false;
        return step("hide");
    }
    Result<void> close() override
    {
        closed = true;
        return step("close");
    }
    Result<void> evaluate(const std::string& script) override
    {
        scripts.push_back(script);
        if (on_script)
            on_script(*this, script);
        return {};
    }
    Result<void> open_inspector() override
    {
        inspector_open = true;
        return step("open_inspector");
    }

    // The next queued title to the handler; false when none is left.
    bool pump()
    {
        if (titles.empty())
            return false;
        auto title = titles.front();
        titles.pop_front();
        setup.on_title(*this, title);
        return true;
    }
    void pump_all()
    {
        while (pump()) { }
    }

private:
    Result<void> step(std::string name)
    {
        steps.push_back(std::move(name));
        return {};
    }
};

// Builds FakeChildWebViews and keeps every one it built; counts focus requests.
class FakeChildWebViewHost final : public shell::ChildWebViewHost {
public:
    std::vector<std::shared_ptr<FakeChildWebView>> built;
    int focus_requests { 0 };

    Result<std::shared_ptr<shell::ChildWebView>> build(shell::ChildWebViewSetup setup) override
    {
        auto view = std::make_shared<FakeChildWebView>(std::move(setup));
        built.push_back(view);
        return std::shared_ptr<shell::ChildWebView>(view);
    }
    Result<void> focus_main() override
    {
        ++focus_requests;
        return {};
    }
};

}
