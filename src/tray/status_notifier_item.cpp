/*
 * Shows a tray icon over D-Bus by exporting one object for the icon and one for its menu, then
 * registering with the desktop's StatusNotifierWatcher. start() exports, takes a bus name and
 * registers; a watch on the watcher's name registers again when a watcher appears and marks the
 * icon as not shown when it goes. Calls from the panel arrive in static callbacks that find the
 * object through their `self` pointer, answer from the layout, and end in its on_activate or
 * on_menu_item. Nothing here changes the layout after construction, and the destructor takes the
 * exports, the watch and the name back.
 */
#include "tray/status_notifier_item.h"

#include <unistd.h>

#include <atomic>

namespace kemra::tray {

namespace {

// The calls made with this limit block the calling thread, so it bounds how long an unresponsive
// watcher can hold up the program, one second per call.
constexpr gint CALL_TIMEOUT_MS = 1000;

// GDBus checks incoming calls against this description and turns away unknown methods and wrong
// argument types before on_item_call runs. None of the four methods has an out argument, which is
// why one empty reply serves them all. A property added here needs a branch in on_item_property.
constexpr const char* ITEM_XML = R"XML(<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)XML";

// The argument types here and the format strings in on_menu_call must agree: g_variant_get does
// not convert, so a type changed in one place only would break the unpacking.
constexpr const char* MENU_XML = R"XML(<node>
  <interface name="com.canonical.dbusmenu">
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/><arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/><arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/><arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/><arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/><arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/><arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/><arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/><arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/><arg name="idErrors" type="ai" direction="out"/>
    </method>
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/><arg name="removedProps" type="a(ias)"/>
    </signal>
  </interface>
</node>)XML";

// The process id separates programs and the counter separates items within one: the first item of
// process 1234 is "org.kde.StatusNotifierItem-1234-1". The increment is atomic, so two threads
// cannot get the same number.
std::string next_bus_name()
{
    static std::atomic<int> counter { 0 };
    return "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// Gives a reply the caller must unref, or null on failure with the reason dropped. A floating
// `parameters` is consumed. NO_AUTO_START keeps a call to an absent service from launching it.
GVariant* call_sync(GDBusConnection* connection, const char* name, const char* path, const char* interface,
    const char* method, GVariant* parameters, const GVariantType* reply)
{
    return g_dbus_connection_call_sync(connection, name, path, interface, method, parameters, reply,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, CALL_TIMEOUT_MS, nullptr, nullptr);
}

}

StatusNotifierItem::StatusNotifierItem(TrayIconLayout layout)
    : m_layout(std::move(layout))
{
}

// Each member is tested because start() may not have run, or may have stopped halfway. The watch
// and the registrations carry a bare `this`, so they have to go before the object does, and the
// connection is released only after the steps that use it.
StatusNotifierItem::~StatusNotifierItem()
{
    if (m_cancellable) {
        g_cancellable_cancel(m_cancellable);
        g_object_unref(m_cancellable);
    }
    if (m_watcher_watch)
        g_bus_unwatch_name(m_watcher_watch);
    if (m_connection) {
        if (m_item_registration)
            g_dbus_connection_unregister_object(m_connection, m_item_registration);
        if (m_menu_registration)
            g_dbus_connection_unregister_object(m_connection, m_menu_registration);
        // Unregistering the objects does not give the name back, and the connection may live on
        // elsewhere in the program, so the name is released by hand. A failed release gives null
        // and is ignored.
        if (!m_bus_name.empty() && !g_dbus_connection_is_closed(m_connection)) {
            if (GVariant* released = call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", m_bus_name.c_str()), nullptr))
                g_variant_unref(released);
        }
        g_object_unref(m_connection);
    }
    if (m_item_info)
        g_dbus_node_info_unref(m_item_info);
    if (m_menu_info)
        g_dbus_node_info_unref(m_menu_info);
}

// Answers an empty text on success and the reason otherwise. The objects are exported before the
// name is announced, since a panel may query them as soon as it hears of the item. Call it once
// per object: it overwrites the members without releasing earlier values. What a failed start
// leaves behind is cleaned up by the destructor.
std::string StatusNotifierItem::start(GDBusConnection* connection)
{
    // Takes its own reference, so the caller may drop its own right after this call.
    m_connection = G_DBUS_CONNECTION(g_object_ref(connection));
    m_cancellable = g_cancellable_new();
    m_item_info = g_dbus_node_info_new_for_xml(ITEM_XML, nullptr);
    m_menu_info = g_dbus_node_info_new_for_xml(MENU_XML, nullptr);

    // The null third entry is the property setter, which is not needed because the properties of
    // both interfaces are read-only.
    static const GDBusInterfaceVTable item_vtable { &on_item_call, &on_item_property, nullptr, {} };
    static const GDBusInterfaceVTable menu_vtable { &on_menu_call, &on_menu_property, nullptr, {} };
    GError* error = nullptr;
    m_item_registration = g_dbus_connection_register_object(
        m_connection, ITEM_PATH, m_item_info->interfaces[0], &item_vtable, this, nullptr, &error);
    // Tried only when the first export worked, so `error` is filled at most once; GLib does not
    // allow writing over an error already set.
    if (m_item_registration)
        m_menu_registration = g_dbus_connection_register_object(
            m_connection, MENU_PATH, m_menu_info->interfaces[0], &menu_vtable, this, nullptr, &error);
    if (!m_item_registration || !m_menu_registration) {
        std::string text = error ? error->message : "could not export the tray objects";
        g_clear_error(&error);
        return text;
    }

    m_bus_name = next_bus_name();
    // With this flag the bus does not put the request in a waiting line when the name already has
    // an owner.
    constexpr guint32 DO_NOT_QUEUE = 4;
    GVariant* owned = call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", m_bus_name.c_str(), DO_NOT_QUEUE), G_VARIANT_TYPE("(u)"));
    if (!owned) {
        // The unique name serves as well; the watcher then looks at ITEM_PATH.
        m_bus_name = g_dbus_connection_get_unique_name(m_connection) ? g_dbus_connection_get_unique_name(m_connection) : "";
    } else {
        g_variant_unref(owned);
    }

    // Registers now when a watcher runs, so the caller knows at once whether
    // the icon is shown; registers again whenever a (new) watcher appears.
    register_with_watcher();
    // GDBus also reports a watcher that is already running, once the main loop turns, so the item
    // may register twice at startup; set_shown drops the repeat when nothing changed.
    m_watcher_watch = g_bus_watch_name_on_connection(m_connection, WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
            static_cast<StatusNotifierItem*>(self)->register_with_watcher();
        },
        +[](GDBusConnection*, const gchar*, gpointer self) { static_cast<StatusNotifierItem*>(self)->watcher_gone(); },
        this, nullptr);
    return {};
}

// Makes up to two blocking calls, so it can take about two seconds in the worst case. The icon
// counts as shown only when the watcher accepts the item and also reports a host.
void StatusNotifierItem::register_with_watcher()
{
    GVariant* registered = call_sync(m_connection, WATCHER_NAME, WATCHER_PATH, WATCHER_NAME,
        "RegisterStatusNotifierItem", g_variant_new("(s)", m_bus_name.c_str()), nullptr);
    if (!registered) {
        set_shown(false);
        return;
    }
    g_variant_unref(registered);
    bool host = false;
    // A watcher can run with no panel attached to draw the icons; being registered is then not the
    // same as being visible, so the watcher is asked for its host as well.
    if (GVariant* reply = call_sync(m_connection, WATCHER_NAME, WATCHER_PATH, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", WATCHER_NAME, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"))) {
        GVariant* value = nullptr;
        // "(v)" unpacks the inner value with a reference of its own, hence two unrefs below, one
        // for it and one for the reply.
        g_variant_get(reply, "(v)", &value);
        // The type is tested first because g_variant_get_boolean may only be used on a boolean;
        // another type counts as no host.
        host = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    set_shown(host);
}

void StatusNotifierItem::watcher_gone()
{
    set_shown(false);
}

// Calls the handler only on a change, so repeated registrations stay silent. m_shown is updated
// first, which lets the handler read the new value.
void StatusNotifierItem::set_shown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    if (m_on_shown)
        m_on_shown(shown);
}

// Builds the list of (width, height, bytes) the IconPixmap property has. With no pixmaps it is an
// empty list of the same type, which is still a valid value.
GVariant* StatusNotifierItem::icon_variant() const
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (const auto& pixmap : m_layout.icon) {
        // Copies the bytes in one go as elements of size 1; a 22 by 22 picture is 22 * 22 * 4 =
        // 1936 of them. "@ay" below then takes the finished array as it is.
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(), pixmap.argb.size(), 1);
        g_variant_builder_add(&builder, "(ii@ay)", pixmap.width, pixmap.height, bytes);
    }
    return g_variant_builder_end(&builder);
}

void StatusNotifierItem::on_item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
    GVariant*, GDBusMethodInvocation* invocation, gpointer self)
{
    auto* item = static_cast<StatusNotifierItem*>(self);
    // Answers before the callback runs, so the panel does not wait for whatever the activation
    // does. The reply uses up the invocation, which must not be touched afterwards.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // A left click; the other gestures open the menu or do nothing.
    if (g_strcmp0(method, "Activate") == 0 && item->m_layout.on_activate)
        item->m_layout.on_activate();
}

// The value may be floating, as GDBus takes it over. Null is allowed only with `error` set, as at
// the end.
GVariant* StatusNotifierItem::on_item_property(
    GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error, gpointer self)
{
    auto* item = static_cast<StatusNotifierItem*>(self);
    const auto& layout = item->m_layout;
    if (g_strcmp0(name, "Category") == 0)
        return g_variant_new_string("ApplicationStatus");
    if (g_strcmp0(name, "Id") == 0)
        return g_variant_new_string(layout.id.c_str());
    if (g_strcmp0(name, "Title") == 0)
        return g_variant_new_string(layout.title.c_str());
    if (g_strcmp0(name, "Status") == 0)
        return g_variant_new_string("Active");
    if (g_strcmp0(name, "WindowId") == 0)
        return g_variant_new_int32(0);
    if (g_strcmp0(name, "IconName") == 0)
        return g_variant_new_string("");
    if (g_strcmp0(name, "IconPixmap") == 0)
        return item->icon_variant();
    // The four parts are an icon name, icon pictures, a title and a longer text; the layout's
    // tooltip goes into the title. g_variant_new consumes the builder, so it needs no clearing.
    if (g_strcmp0(name, "ToolTip") == 0) {
        GVariantBuilder empty;
        g_variant_builder_init(&empty, G_VARIANT_TYPE("a(iiay)"));
        return g_variant_new("(sa(iiay)ss)", "", &empty, layout.tooltip.c_str(), "");
    }
    // FALSE tells the panel that the item has an action of its own, so a left click arrives as
    // Activate instead of only opening the menu.
    if (g_strcmp0(name, "ItemIsMenu") == 0)
        return g_variant_new_boolean(FALSE);
    if (g_strcmp0(name, "Menu") == 0)
        return g_variant_new_object_path(MENU_PATH);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
}

// Menu ids on the bus: 0 is the root, item n of the menu is n + 1.
GVariant* StatusNotifierItem::layout_item(std::int32_t id) const
{
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    // The root calls this method for each entry and entries have no children, so the recursion
    // ends after one level. With a menu of two entries the root holds ids 1 and 2.
    if (id == 0) {
        g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
        for (std::size_t index = 0; index < m_layout.menu.size(); ++index)
            g_variant_builder_add(&children, "v", layout_item(static_cast<std::int32_t>(index + 1)));
    } else {
        // at() throws for an id outside the menu; the callers in on_menu_call test the id with
        // `known` first.
        const auto& entry = m_layout.menu.at(static_cast<std::size_t>(id - 1));
        g_variant_builder_add(&properties, "{sv}", "label", g_variant_new_string(entry.label.c_str()));
        g_variant_builder_add(&properties, "{sv}", "enabled", g_variant_new_boolean(TRUE));
        g_variant_builder_add(&properties, "{sv}", "visible", g_variant_new_boolean(TRUE));
    }
    // Uses up both builders. The result is floating: a container it is put into adopts it, and a
    // caller that only reads it has to sink and free it.
    return g_variant_new("(ia{sv}av)", id, &properties, &children);
}

// Panels also send events such as "opened", "closed" and "hovered", which are dropped here. The
// root, id 0, cannot be clicked. Id 2 runs the handler with the text id of menu[1].
void StatusNotifierItem::menu_event(std::int32_t id, const std::string& event)
{
    if (event != "clicked" || id < 1 || static_cast<std::size_t>(id) > m_layout.menu.size())
        return;
    if (m_layout.on_menu_item)
        m_layout.on_menu_item(m_layout.menu[static_cast<std::size_t>(id - 1)].id);
}

// Each branch must answer the invocation exactly once and then leave; a missing answer would keep
// the panel waiting until its call times out.
void StatusNotifierItem::on_menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
{
    auto* item = static_cast<StatusNotifierItem*>(self);
    // The root counts as known: with two entries the ids 0, 1 and 2 pass, while -1 and 3 do not.
    auto known = [item](std::int32_t id) { return id >= 0 && static_cast<std::size_t>(id) <= item->m_layout.menu.size(); };
    if (g_strcmp0(method, "GetLayout") == 0) {
        gint32 parent = 0;
        g_variant_get(parameters, "(ii@as)", &parent, nullptr, nullptr);
        if (!known(parent))
            return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "unknown menu item");
        // The revision can stay 1 because the menu does not change. "@" inserts the finished tuple
        // from layout_item without building it anew.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", 1U, item->layout_item(parent)));
        return;
    }
    if (g_strcmp0(method, "GetGroupProperties") == 0) {
        GVariantIter* ids = nullptr;
        g_variant_get(parameters, "(ai@as)", &ids, nullptr);
        GVariantBuilder result;
        g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
        gint32 id = 0;
        // Unknown ids are left out of the answer, so one stale id does not cost the panel the
        // properties of the others.
        while (g_variant_iter_loop(ids, "i", &id)) {
            if (!known(id))
                continue;
            GVariant* layout = item->layout_item(id);
            // Child 1 of (ia{sv}av) is the property map. It comes with its own reference, released
            // once the builder has taken it in.
            GVariant* properties = g_variant_get_child_value(layout, 1);
            g_variant_builder_add(&result, "(i@a{sv})", id, properties);
            g_variant_unref(properties);
            // No container adopted `layout`, so it is still floating; ref_sink makes it an
            // ordinary reference, which the unref then frees.
            g_variant_unref(g_variant_ref_sink(layout));
        }
        g_variant_iter_free(ids);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &result));
        return;
    }
    if (g_strcmp0(method, "GetProperty") == 0) {
        gint32 id = 0;
        const gchar* name = nullptr;
        // "&s" borrows the name from `parameters`, so it is good only until the invocation is
        // answered.
        g_variant_get(parameters, "(i&s)", &id, &name);
        GVariant* value = nullptr;
        if (known(id) && id > 0) {
            const auto& entry = item->m_layout.menu[static_cast<std::size_t>(id - 1)];
            if (g_strcmp0(name, "label") == 0)
                value = g_variant_new_string(entry.label.c_str());
            else if (g_strcmp0(name, "enabled") == 0 || g_strcmp0(name, "visible") == 0)
                value = g_variant_new_boolean(TRUE);
        }
        if (!value)
            return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no such property");
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        return;
    }
    if (g_strcmp0(method, "Event") == 0) {
        gint32 id = 0;
        const gchar* event = nullptr;
        g_variant_get(parameters, "(i&s@vu)", &id, &event, nullptr, nullptr);
        // Copied before the reply: `event` points into the parameters, which belong to the
        // invocation, and answering may free them.
        std::string event_id = event ? event : "";
        // Answered before the action, because a menu entry may run for long or end the program.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        item->menu_event(id, event_id);
        return;
    }
    if (g_strcmp0(method, "EventGroup") == 0) {
        GVariantIter* events = nullptr;
        g_variant_get(parameters, "(a(isvu))", &events);
        // Events are collected with copies of their names, and run in the order they came once the
        // reply is out, for the same reasons as a single Event. Unknown ids go into the error list
        // instead.
        std::vector<std::pair<std::int32_t, std::string>> queued;
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        gint32 id = 0;
        const gchar* event = nullptr;
        while (g_variant_iter_loop(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
            if (known(id))
                queued.emplace_back(id, event ? event : "");
            else
                g_variant_builder_add(&errors, "i", id);
        }
        g_variant_iter_free(events);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
        for (const auto& [queued_id, queued_event] : queued)
            item->menu_event(queued_id, queued_event);
        return;
    }
    if (g_strcmp0(method, "AboutToShow") == 0) {
        // FALSE says that the layout the panel already has is still right, so it need not fetch it
        // again before opening the menu.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
        return;
    }
    if (g_strcmp0(method, "AboutToShowGroup") == 0) {
        GVariantBuilder updates;
        GVariantBuilder errors;
        g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        // Both lists are empty: no entry needs an update, and the ids asked about are not checked.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", &updates, &errors));
        return;
    }
    // GDBus already refuses methods that MENU_XML does not name, so this answers for one added
    // there without a branch here.
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "unknown method %s", method);
}

// Needs no `self`: these values are the same for each item, whatever its layout.
GVariant* StatusNotifierItem::on_menu_property(
    GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error, gpointer)
{
    if (g_strcmp0(name, "Version") == 0)
        return g_variant_new_uint32(3);
    if (g_strcmp0(name, "TextDirection") == 0)
        return g_variant_new_string("ltr");
    if (g_strcmp0(name, "Status") == 0)
        return g_variant_new_string("normal");
    // A length of 0 makes the null pointer acceptable and gives an empty array of strings.
    if (g_strcmp0(name, "IconThemePath") == 0)
        return g_variant_new_strv(nullptr, 0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
}

}
