/*
 * Lays extra web views over the main window's page and drives them from whichever thread asks. A
 * build request checks the rectangle, moves to the main thread, creates the view object and
 * attaches its page to the overlay. Later calls move across the same way and report an error once
 * the page or the window is gone. Host and views share one heap flag, cleared when the window
 * goes, which tells a view whether the host and the overlay may still be touched. The page pointer
 * doubles as the view's open state: closing or destroying the view moves it out, so the teardown
 * runs once.
 */
#include "shell/gtk/child_web_view_gtk.h"

#include "shell/app_handle.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/web_page.h"
#include "shell/main_thread.h"

#include <cmath>
#include <limits>

namespace kemra::shell {

namespace {

const Error VIEW_CLOSED { "web view is closed" };
const Error WINDOW_CLOSED { "main window is closed" };

// GTK places widgets on whole logical pixels.
gint whole_pixels(double value)
{
    // NaN, the infinities and anything not above zero give 0, so a view asked for x = -20 sits at
    // the left edge.
    if (!std::isfinite(value) || value <= 0)
        return 0;
    // Converting a double beyond the range of gint is undefined behaviour, so large values stop at
    // the maximum before the cast.
    if (value >= static_cast<double>(std::numeric_limits<gint>::max()))
        return std::numeric_limits<gint>::max();
    // Halves go away from zero: 10.5 becomes 11.
    return static_cast<gint>(std::lround(value));
}

// Refuses only NaN and the infinities. A negative number passes here and whole_pixels() turns it
// into 0 later.
Result<void> check_rect_value(double value, std::string_view what)
{
    if (!std::isfinite(value))
        return Error::format("invalid web view {}: {}", what, value);
    return {};
}

}

// Must be owned by a shared_ptr, because attach() and evaluate() take weak pointers to it. That is
// also why attaching is a step of its own: inside the constructor weak_from_this() would still be
// empty.
class GtkChildWebView final : public ChildWebView, public std::enable_shared_from_this<GtkChildWebView> {
public:
    GtkChildWebView(GtkChildWebViewHost& host, std::string label, TitleHandler on_title)
        : m_host(host)
        , m_main(host.m_app.main_thread())
        , m_alive(host.m_alive)
        , m_label(std::move(label))
        , m_on_title(std::move(on_title))
    {
    }

    ~GtkChildWebView() override
    {
        // The last reference may go on a worker thread: the widgets go on the main one.
        auto page = std::move(m_page);
        // Empty after close(), or when attach() failed before it made a page.
        if (!page)
            return;
        // The posted work may run after this object is gone, so it takes copies and not `this`.
        // The host pointer is raw: tear_down() may follow it only while the flag is true.
        auto alive = m_alive;
        auto* host = &m_host;
        m_main.post([page = std::move(page), alive, host]() mutable { tear_down(page, alive, host); });
    }

    // Main thread.
    Result<void> attach(const ChildWebViewSetup& setup)
    {
        auto* overlay = m_host.m_main_window.overlay();
        if (!overlay)
            return WINDOW_CLOSED;
        WebPageOptions options;
        options.label = m_label;
        options.transparent = false;
        options.remote = true;
        options.init_script = setup.init_script;
        m_page = WebPage::create(m_host.m_context, m_host.m_app, m_host.m_dispatcher, options);
        auto* view = m_page->view();
        GtkWidget* widget = GTK_WIDGET(view);
        gtk_widget_set_halign(widget, GTK_ALIGN_START);
        gtk_widget_set_valign(widget, GTK_ALIGN_START);
        gtk_widget_set_hexpand(widget, FALSE);
        gtk_widget_set_vexpand(widget, FALSE);
        // place() and resize() reach the widget through m_page, so they can run only after the
        // page has been created.
        place(setup.rect.x, setup.rect.y);
        resize(setup.rect.width, setup.rect.height);

        // The signal holds a weak pointer, so it does not keep the view alive. The heap copy
        // belongs to the connection, whose destroy callback deletes it when the handler goes.
        auto* weak = new std::weak_ptr<GtkChildWebView>(weak_from_this());
        g_signal_connect_data(view, "notify::title", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer data) {
            auto self = static_cast<std::weak_ptr<GtkChildWebView>*>(data)->lock();
            if (!self || !self->m_page || !self->m_on_title)
                return;
            const char* title = webkit_web_view_get_title(v);
            self->m_on_title(*self, title ? title : "");
        }),
            weak, +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<GtkChildWebView>*>(data); },
            GConnectFlags(0));

        gtk_overlay_add_overlay(overlay, widget);
        gtk_widget_show(widget);
        // Registered before the load starts, so is_child_view() already answers true for whatever
        // the load sets off.
        m_host.m_child_views.insert(view);
        m_page->load(setup.url);
        return {};
    }

    const std::string& label() const override { return m_label; }

    Result<void> set_position(double x, double y) override
    {
        KEMRA_TRY(check_rect_value(x, "position"));
        KEMRA_TRY(check_rect_value(y, "position"));
        // The work captures x and y by reference, so run_sync() must have finished it before it
        // returns.
        return on_main([&]() -> Result<void> {
            place(x, y);
            return {};
        });
    }

    Result<void> set_size(double width, double height) override
    {
        KEMRA_TRY(check_rect_value(width, "size"));
        KEMRA_TRY(check_rect_value(height, "size"));
        return on_main([&]() -> Result<void> {
            resize(width, height);
            return {};
        });
    }

    // The view never follows the window: it is placed by margins and a size
    // request, which a resize of the window leaves as they are.
    Result<void> set_auto_resize(bool follow_window) override
    {
        if (follow_window)
            return Error { "a child web view keeps its own rectangle" };
        // Nothing to change, but going through on_main() still reports a closed view as an error.
        return on_main([]() -> Result<void> { return {}; });
    }

    Result<void> show() override
    {
        return on_main([this]() -> Result<void> {
            gtk_widget_show(widget());
            return {};
        });
    }

    Result<void> hide() override
    {
        return on_main([this]() -> Result<void> {
            gtk_widget_hide(widget());
            return {};
        });
    }

    Result<void> close() override
    {
        // Uses run_sync() directly, since on_main() would turn a second close, or one after the
        // window has gone, into an error.
        return m_main.run_sync([this]() -> Result<void> {
            if (!m_page)
                return {}; // closed already
            // The move leaves m_page null, which on_main() reads as closed and the destructor as
            // nothing left to do.
            auto page = std::move(m_page);
            tear_down(page, m_alive, &m_host);
            return {};
        });
    }

    Result<void> evaluate(const std::string& script) override
    {
        // On the main thread a closed view is reported. From another thread the call succeeds even
        // if the view closes before the script's turn comes, and the script is then dropped.
        if (m_main.is_current()) {
            if (!m_page)
                return VIEW_CLOSED;
            m_page->evaluate(script);
            return {};
        }
        // Fire and forget: the caller does not wait for the main thread either.
        auto weak = weak_from_this();
        m_main.post([weak, script] {
            if (auto self = weak.lock(); self && self->m_page)
                self->m_page->evaluate(script);
        });
        return {};
    }

    Result<void> open_inspector() override
    {
        return on_main([this]() -> Result<void> {
            m_page->open_inspector();
            return {};
        });
    }

private:
    static void tear_down(std::shared_ptr<WebPage>& page, const std::shared_ptr<bool>& alive, GtkChildWebViewHost* host)
    {
        // A title that still comes finds the page gone and is dropped.
        GtkWidget* widget = GTK_WIDGET(page->view());
        // Once the flag is false the host may already be destroyed, so only the page reference is
        // dropped. While it is true, the widget leaves the set and the overlay before
        // page.reset(), because the pointers used here come from the page.
        if (*alive) {
            host->m_child_views.erase(page->view());
            if (auto* parent = gtk_widget_get_parent(widget))
                gtk_container_remove(GTK_CONTAINER(parent), widget);
        }
        page.reset();
    }

    // Both conditions are tested after the move to the main thread, because a close or a detach
    // may run between the request and its turn. The work can therefore use m_page without a check
    // of its own.
    template <typename F>
    Result<void> on_main(F work)
    {
        return m_main.run_sync([this, work = std::move(work)]() -> Result<void> {
            if (!m_page || !*m_alive)
                return VIEW_CLOSED;
            return work();
        });
    }

    GtkWidget* widget() const { return GTK_WIDGET(m_page->view()); }

    void place(double x, double y)
    {
        gtk_widget_set_margin_start(widget(), whole_pixels(x));
        gtk_widget_set_margin_top(widget(), whole_pixels(y));
    }

    void resize(double width, double height)
    {
        // At least one pixel each way: a size of 0.3 by 200 becomes 1 by 200.
        gtk_widget_set_size_request(widget(), std::max(1, whole_pixels(width)), std::max(1, whole_pixels(height)));
    }

    // May dangle once the host is destroyed; follow it only on the main thread while *m_alive is
    // true.
    GtkChildWebViewHost& m_host;
    MainThread& m_main;
    std::shared_ptr<bool> m_alive;
    std::string m_label;
    TitleHandler m_on_title;
    // Null before attach() and after close().
    std::shared_ptr<WebPage> m_page;
};

GtkChildWebViewHost::GtkChildWebViewHost(
    AppHandle& app, Dispatcher& dispatcher, WebKitWebContext* context, ShellWindow& main_window)
    : m_app(app)
    , m_dispatcher(dispatcher)
    , m_context(context)
    , m_main_window(main_window)
    , m_alive(std::make_shared<bool>(true))
{
}

GtkChildWebViewHost::~GtkChildWebViewHost()
{
    detach();
}

void GtkChildWebViewHost::detach()
{
    *m_alive = false;
    // The set holds bare pointers and owns no view. Clearing it makes is_child_view() answer false
    // from here on, and a second detach() from the destructor does no harm.
    m_child_views.clear();
}

Result<std::shared_ptr<ChildWebView>> GtkChildWebViewHost::build(ChildWebViewSetup setup)
{
    for (double value : { setup.rect.x, setup.rect.y, setup.rect.width, setup.rect.height })
        KEMRA_TRY(check_rect_value(value, "rectangle"));
    return m_app.main_thread().run_sync([this, &setup]() -> Result<std::shared_ptr<ChildWebView>> {
        if (!*m_alive)
            return WINDOW_CLOSED;
        // Only the title handler is moved out of the setup; attach() still reads its label,
        // rectangle, script and address.
        auto view = std::make_shared<GtkChildWebView>(*this, setup.label, std::move(setup.on_title));
        KEMRA_TRY(view->attach(setup));
        return std::shared_ptr<ChildWebView>(std::move(view));
    });
}

Result<void> GtkChildWebViewHost::focus_main()
{
    return m_app.main_thread().run_sync([this]() -> Result<void> {
        if (!*m_alive || !m_main_window.gtk_window())
            return WINDOW_CLOSED;
        gtk_window_present(m_main_window.gtk_window());
        // Presenting the window alone would leave the keyboard with a child view that had it, so
        // the page's widget takes the focus explicitly.
        gtk_widget_grab_focus(GTK_WIDGET(m_main_window.page()->view()));
        return {};
    });
}

}
