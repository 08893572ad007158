#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kemra::tray {

// One picture of the icon: ARGB32 pixels, big-endian, row after row.
struct IconPixmap {
    std::int32_t width { 0 };
    std::int32_t height { 0 };
    std::vector<std::uint8_t> argb;
};

struct TrayMenuItem {
    std::string id;
    std::string label;
};

struct TrayIconLayout {
    std::string id;
    std::string title;
    std::string tooltip;
    std::vector<IconPixmap> icon; // empty: no icon
    std::vector<TrayMenuItem> menu;
    std::function<void()> on_activate;                    // a left click
    std::function<void(const std::string&)> on_menu_item; // the item's id
};

inline constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
inline constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
inline constexpr const char* ITEM_PATH = "/StatusNotifierItem";
inline constexpr const char* MENU_PATH = "/MenuBar";

// A notification-area icon on the session bus: a StatusNotifierItem with a
// com.canonical.dbusmenu menu, registered with the desktop's watcher and
// registered again whenever a watcher appears. Lives on the main thread; the
// handlers run there.
class StatusNotifierItem {
public:
    explicit StatusNotifierItem(TrayIconLayout layout);
    ~StatusNotifierItem();

    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Exports the objects on `connection`, owns the item's name and starts
    // watching for the watcher. An error text when exporting fails.
    std::string start(GDBusConnection* connection);

    // Whether a watcher took the item and reports a host that shows it.
    bool shown() const { return m_shown; }
    // Called on the main thread whenever shown() changes.
    void set_shown_handler(std::function<void(bool)> handler) { m_on_shown = std::move(handler); }

    const std::string& bus_name() const { return m_bus_name; }

private:
    static void on_item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
        GError** error, gpointer self);
    static void on_menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
        GError** error, gpointer self);

    void register_with_watcher();
    void watcher_gone();
    void set_shown(bool shown);
    GVariant* icon_variant() const;
    GVariant* layout_item(std::int32_t id) const;
    void menu_event(std::int32_t id, const std::string& event);

    TrayIconLayout m_layout;
    GDBusConnection* m_connection { nullptr };
    GDBusNodeInfo* m_item_info { nullptr };
    GDBusNodeInfo* m_menu_info { nullptr };
    guint m_item_registration { 0 };
    guint m_menu_registration { 0 };
    guint m_name_owner { 0 };
    guint m_watcher_watch { 0 };
    GCancellable* m_cancellable { nullptr };
    std::string m_bus_name;
    bool m_shown { false };
    std::function<void(bool)> m_on_shown;
};

}
