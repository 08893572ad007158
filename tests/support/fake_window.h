/*
 * Plays the main window with no native window behind it. Tests set the public fields, and queries
 * answer from them or fail; most commands append a name to `steps` through step(), and some also
 * change the field that a later query reads. Nothing is locked, so use from several threads needs
 * care by the test.
 */
#pragma once

#include "shell/app_handle.h"
#include "shell/window_control.h"

#include <fmt/format.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kemra::testing {

// A main window whose answers the test sets. Sizes are logical pixels as the
// shell reports them; the steps asked of it are recorded in order.
class FakeWindow final : public shell::WindowControl {
public:
    bool fullscreen { false };
    bool maximized { false };
    bool visible { true };
    std::optional<shell::WindowSize> size { shell::WindowSize { 1280, 720 } }; // none: cannot be read
    std::optional<shell::WindowPosition> position { shell::WindowPosition { 100, 50 } };
    std::optional<double> scale { 1.0 };
    // None is a successful answer with no monitor, unlike an empty `size`, `position` or `scale`,
    // which makes its query fail.
    std::optional<shell::WindowSize> monitor;
    // Only the two queries that go through query() look here; other names have no effect.
    std::set<std::string> failing_queries; // "is_fullscreen", "is_maximized"
    std::vector<std::string> steps;

    const std::string& label() const override { return m_label; }
    Result<bool> is_fullscreen() override { return query("is_fullscreen", fullscreen); }
    Result<bool> is_maximized() override { return query("is_maximized", maximized); }
    // Stays false even after minimize(), which only records its step.
    Result<bool> is_minimized() override { return false; }
    Result<bool> is_visible() override { return visible; }
    Result<shell::WindowSize> inner_size() override
    {
        if (!size)
            return Error { "no size" };
        return *size;
    }
    Result<shell::WindowPosition> outer_position() override
    {
        if (!position)
            return Error { "no position" };
        return *position;
    }
    Result<double> scale_factor() override
    {
        if (!scale)
            return Error { "no scale" };
        return *scale;
    }
    Result<std::optional<shell::WindowSize>> current_monitor_size() override { return monitor; }
    Result<void> maximize() override
    {
        maximized = true;
        return step("maximize");
    }
    Result<void> unmaximize() override
    {
        maximized = false;
        return step("unmaximize");
    }
    Result<void> minimize() override { return step("minimize"); }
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
    Result<void> set_focus() override { return step("focus"); }
    Result<void> set_fullscreen(bool on) override
    {
        // Leaves `maximized` as it was: the two flags are independent, so a test can have both
        // set.
        fullscreen = on;
        return step(on ? "fullscreen" : "unfullscreen");
    }
    // Records the request without touching `size`: after a call with 800 by 600, inner_size()
    // still answers 1280 by 720 unless the test assigns the field. set_position() treats
    // `position` the same way.
    Result<void> set_size(shell::WindowSize s) override { return step(fmt::format("size {}x{}", s.width, s.height)); }
    Result<void> set_position(shell::WindowPosition p) override { return step(fmt::format("move {},{}", p.x, p.y)); }
    // Titles and dragging succeed without a step, so they do not show up when a test compares
    // `steps`.
    Result<void> set_title(const std::string&) override { return {}; }
    Result<void> start_dragging() override { return {}; }
    // Neither close() nor destroy() changes `visible` or stops later calls from being answered;
    // only the recorded name tells them apart.
    Result<void> close() override { return step("close"); }
    Result<void> destroy() override { return step("destroy"); }
    // Always an error, so callers take their path for a missing handle.
    Result<std::uint64_t> native_handle() override { return Error { "no native window in tests" }; }

private:
    Result<bool> query(const std::string& name, bool value)
    {
        // Looked up on each call, so a test can make a query fail and later recover by editing the
        // set.
        if (failing_queries.count(name))
            return Error::format("{} failed", name);
        return value;
    }
    // Always succeeds; a test can make queries fail, but not commands.
    Result<void> step(std::string name)
    {
        steps.push_back(std::move(name));
        return {};
    }

    std::string m_label { shell::MAIN_WINDOW_LABEL };
};

}
