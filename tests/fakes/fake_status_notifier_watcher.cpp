#include "fakes/fake_status_notifier_watcher.h"

#include <future>

namespace kemra::testing {

namespace {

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
    m_context = g_main_context_new();
    m_loop = g_main_loop_new(m_context, FALSE);
    std::promise<void> ready;
    auto started = ready.get_future();
    m_thread = std::thread([this, &ready] {
        g_main_context_push_thread_default(m_context);
        start();
        ready.set_value();
        g_main_loop_run(m_loop);
        stop();
        g_main_context_pop_thread_default(m_context);
    });
    started.wait();
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    GSource* quit = g_idle_source_new();
    g_source_set_callback(quit, +[](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    },
        m_loop, nullptr);
    g_source_attach(quit, m_context);
    g_source_unref(quit);
    m_thread.join();
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
}

std::vector<std::string> FakeStatusNotifierWatcher::items() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

void FakeStatusNotifierWatcher::start()
{
    m_connection = g_dbus_connection_new_for_address_sync(m_address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!m_connection)
        return;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(WATCHER_XML, nullptr);
    static const GDBusInterfaceVTable vtable { &on_call, &on_property, nullptr, {} };
    m_object = g_dbus_connection_register_object(
        m_connection, "/StatusNotifierWatcher", info->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    GVariant* owned = g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4U),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    guint32 answer = 0;
    if (owned) {
        g_variant_get(owned, "(u)", &answer);
        g_variant_unref(owned);
    }
    m_running = m_object != 0 && answer == 1;
}

void FakeStatusNotifierWatcher::stop()
{
    if (!m_connection)
        return;
    if (m_object)
        g_dbus_connection_unregister_object(m_connection, m_object);
    // Closing the connection drops the name, as a watcher that exits would.
    g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
    g_object_unref(m_connection);
    m_connection = nullptr;
}

void FakeStatusNotifierWatcher::registered(const std::string& service)
{
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(service);
    }
    if (m_on_registered)
        m_on_registered(service);
}

void FakeStatusNotifierWatcher::on_call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
    const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
{
    auto* watcher = static_cast<FakeStatusNotifierWatcher*>(self);
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") != 0)
        return;
    // A path alone names an object of the caller.
    std::string name = service && service[0] == '/' ? std::string(sender) : std::string(service ? service : "");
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
        auto items = watcher->items();
        for (const auto& item : items)
            names.push_back(item.c_str());
        return g_variant_new_strv(names.data(), static_cast<gssize>(names.size()));
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
}

}
