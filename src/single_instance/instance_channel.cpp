/*
 * Lets a second start pass its arguments to the running program in one D-Bus call on the session
 * bus. hand_over is the asking side and InstanceServer the answering one; they meet because both
 * derive the bus name from the data folder through bus_name_for. The server registers its object
 * before it asks for the name, then answers each call with a short word that hand_over turns into
 * a HandOver value.
 */
#include "single_instance/instance_channel.h"

#include "core/siphash.h"

#include <fmt/format.h>

namespace kemra::single_instance {

namespace {

constexpr const char* OBJECT_PATH = "/com/kemra/app/Instance";
constexpr const char* INTERFACE = "com.kemra.app.Instance";
constexpr const char* ANSWER_SHOWN = "shown";
constexpr const char* ANSWER_CLOSING = "closing";
// An owner that has not replied by then is reported as NotOwned, like a missing one.
constexpr gint CALL_TIMEOUT_MS = 5000;

constexpr const char* INTERFACE_XML = R"XML(<node>
  <interface name="com.kemra.app.Instance">
    <method name="HandOver">
      <arg name="arguments" type="as" direction="in"/>
      <arg name="answer" type="s" direction="out"/>
    </method>
  </interface>
</node>)XML";

GDBusNodeInfo* interface_info()
{
    // Parsed once and kept for the process: registrations point into it.
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(INTERFACE_XML, nullptr);
    return info;
}

// Copies the message before the error is freed, and leaves the pointer null for a later call.
std::string take_error(GError*& error, const char* fallback)
{
    std::string text = error ? error->message : fallback;
    g_clear_error(&error);
    return text;
}

}

std::string bus_name_for(const std::filesystem::path& data_folder)
{
    std::error_code ignored;
    // Links and relative parts are resolved so that two spellings of one folder give the same
    // name. On failure the result is empty and the path is hashed as given.
    auto folder = std::filesystem::weakly_canonical(data_folder, ignored);
    auto key = (folder.empty() ? data_folder : folder).string();
    // A bus name element may not start with a digit.
    return fmt::format("com.kemra.app.Instance.p{:016x}", siphash<2, 4>(key));
}

HandOver hand_over(const std::filesystem::path& data_folder, const std::vector<std::string>& arguments)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return HandOver::NoBus;
    }
    std::vector<const gchar*> strings;
    for (const auto& argument : arguments)
        strings.push_back(argument.c_str());
    // The "^as" format reads a null-terminated array of C strings, so this ends the list; with no
    // arguments it sends an empty array. The pointers borrow from `arguments`, which outlives the
    // call.
    strings.push_back(nullptr);
    auto name = bus_name_for(data_folder);
    // The bus must not launch anything for the name: only a program already running counts. A
    // reply of another type than "(s)" comes back as an error.
    GVariant* reply = g_dbus_connection_call_sync(bus, name.c_str(), OBJECT_PATH, INTERFACE, "HandOver",
        g_variant_new("(^as)", strings.data()), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, CALL_TIMEOUT_MS,
        nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        // Whatever the failure (no owner, an owner that went away or hangs),
        // the caller's answer is to look at the profile's lock again.
        g_clear_error(&error);
        return HandOver::NotOwned;
    }
    const gchar* answer = nullptr;
    // "&s" borrows the text from the reply, so it is compared before the reply is released.
    g_variant_get(reply, "(&s)", &answer);
    auto outcome = g_strcmp0(answer, ANSWER_CLOSING) == 0 ? HandOver::Closing : HandOver::Shown;
    g_variant_unref(reply);
    return outcome;
}

InstanceServer::InstanceServer(GDBusConnection* bus, OnHandOver on_hand_over)
    : m_bus(bus)
    , m_on_hand_over(std::move(on_hand_over))
{
}

Result<std::unique_ptr<InstanceServer>> InstanceServer::start(const std::filesystem::path& data_folder, OnHandOver on_hand_over)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus)
        return Error::format("No session bus: {}", take_error(error, "unknown error"));
    // From here the server owns the bus reference, so the error return below releases it through
    // the destructor, which skips the steps whose id is still 0.
    std::unique_ptr<InstanceServer> server(new InstanceServer(bus, std::move(on_hand_over)));
    static const GDBusInterfaceVTable vtable { &InstanceServer::on_method_call, nullptr, nullptr, {} };
    // The object is in place before the name is requested, so a caller that finds the name also
    // finds the method. GLib keeps the raw server pointer until the destructor unregisters it.
    server->m_registration = g_dbus_connection_register_object(
        bus, OBJECT_PATH, interface_info()->interfaces[0], &vtable, server.get(), nullptr, &error);
    if (server->m_registration == 0)
        return Error::format("Failed to register the instance object: {}", take_error(error, "unknown error"));
    // Queued behind a program that is still letting the name go (a restart in
    // place), never taking it from one that runs.
    auto name = bus_name_for(data_folder);
    server->m_owner = g_bus_own_name_on_connection(bus, name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr);
    return server;
}

InstanceServer::~InstanceServer()
{
    // Undone in reverse: the name goes first so that new callers stop finding this program, then
    // the object, and the connection last because unregistering needs it.
    if (m_owner)
        g_bus_unown_name(m_owner);
    if (m_registration)
        g_dbus_connection_unregister_object(m_bus, m_registration);
    g_object_unref(m_bus);
}

void InstanceServer::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
{
    auto* server = static_cast<InstanceServer*>(self);
    if (g_strcmp0(method, "HandOver") != 0) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "Unknown method %s", method);
        return;
    }
    // While closing, the arguments are neither read nor passed on; the second start keeps them.
    if (server->m_closing) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", ANSWER_CLOSING));
        return;
    }
    std::vector<std::string> arguments;
    GVariantIter* iter = nullptr;
    const gchar* argument = nullptr;
    g_variant_get(parameters, "(as)", &iter);
    while (g_variant_iter_next(iter, "&s", &argument))
        arguments.emplace_back(argument);
    g_variant_iter_free(iter);
    // Answered before the callback runs, so the caller does not wait for it. Returning a value
    // gives up the invocation, which owns `parameters`, hence the copies made above.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", ANSWER_SHOWN));
    if (server->m_on_hand_over)
        server->m_on_hand_over(std::move(arguments));
}

}
