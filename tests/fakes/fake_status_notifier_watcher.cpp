/*
 * Exports a watcher object on the bus and answers its calls from GDBus callbacks, which find their
 * instance through the self pointer given at registration. Item registrations pass from on_call to
 * registered, which stores the name and tells the handler, and then go out as a signal. The item
 * list is shared with other threads under m_mutex.
 */
#include "fakes/fake_status_notifier_watcher.h"


namespace kemra::testing {

namespace {

// GDBus checks calls against this description, so on_call can read one string for both methods.
constexpr const char* WATCHER_XML = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg name="service" type="s"/></signal>
  </interface>
</node>)";

}

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(std::string address, bool host_registered)
    : m_address(std::move(address))
    , m_host(host_registered)
{
    m_bus = std::make_unique<BusThread>(m_address, [this](GDBusConnection* connection) { start(connection); });
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() = default;

std::vector<std::string> FakeStatusNotifierWatcher::items() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

void FakeStatusNotifierWatcher::start(GDBusConnection* connection)
{
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(WATCHER_XML, nullptr);
    static const GDBusInterfaceVTable vtable { &on_call, &on_property, nullptr, {} };
    guint object = g_dbus_connection_register_object(
        connection, "/StatusNotifierWatcher", info->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    // The object is exported before the name is taken, so a client that sees the name finds the
    // object there.
    m_running = object != 0 && BusThread::own_name(connection, "org.kde.StatusNotifierWatcher");
}

void FakeStatusNotifierWatcher::registered(const std::string& service)
{
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(service);
    }
    // Called after the lock is released, so the handler may call items(). A name registered twice
    // is listed twice.
    if (m_on_registered)
        m_on_registered(service);
}

void FakeStatusNotifierWatcher::on_call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
    const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
{
    auto* watcher = static_cast<FakeStatusNotifierWatcher*>(self);
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    // Both methods get an empty reply; registering a host has no further effect.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") != 0)
        return;
    // A path alone names an object of the caller.
    std::string name = service && service[0] == '/' ? std::string(sender) : std::string(service ? service : "");
    // For "/StatusNotifierItem" from ":1.42" the name is ":1.42"; the path isn't kept. A service
    // name passes through unchanged.
    watcher->registered(name);
    g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
        "StatusNotifierItemRegistered", g_variant_new("(s)", name.c_str()), nullptr);
}

GVariant* FakeStatusNotifierWatcher::on_property(
    GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error, gpointer self)
{
    auto* watcher = static_cast<FakeStatusNotifierWatcher*>(self);
    if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0)
        return g_variant_new_boolean(watcher->m_host);
    if (g_strcmp0(name, "ProtocolVersion") == 0)
        return g_variant_new_int32(0);
    if (g_strcmp0(name, "RegisteredStatusNotifierItems") == 0) {
        std::vector<const gchar*> names;
        // A local copy keeps the strings behind names alive until the variant has copied them; the
        // explicit length makes a closing null unnecessary.
        auto items = watcher->items();
        for (const auto& item : items)
            names.push_back(item.c_str());
        return g_variant_new_strv(names.data(), static_cast<gssize>(names.size()));
    }
    // GDBus needs the error set whenever a getter returns null.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
}

}
