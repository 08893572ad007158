#include "openers/openers.h"

#include "fakes/bus_thread.h"
#include "services/fake_platform.h"
#include "support/captured_log.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


namespace kemra::openers {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// org.freedesktop.FileManager1 on a private bus, answering on its own thread.
class FakeFileManager {
public:
    explicit FakeFileManager(const std::string& address)
        : m_bus(address, [this](GDBusConnection* connection) { start(connection); })
    {
    }
    std::vector<std::string> shown()
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

private:
    void start(GDBusConnection* connection)
    {
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(R"(<node><interface name="org.freedesktop.FileManager1">
            <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
            </interface></node>)",
            nullptr);
        static const GDBusInterfaceVTable vtable {
            +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                 GDBusMethodInvocation* invocation, gpointer self) {
                auto* manager = static_cast<FakeFileManager*>(self);
                GVariantIter* uris = nullptr;
                g_variant_get(parameters, "(as&s)", &uris, nullptr);
                const gchar* uri = nullptr;
                std::lock_guard lock(manager->m_mutex);
                while (g_variant_iter_loop(uris, "&s", &uri))
                    manager->m_shown.emplace_back(uri);
                g_variant_iter_free(uris);
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr, nullptr, {}
        };
        g_dbus_connection_register_object(
            connection, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(info);
        kemra::testing::BusThread::own_name(connection, "org.freedesktop.FileManager1");
    }

    std::mutex m_mutex;
    std::vector<std::string> m_shown;
    kemra::testing::BusThread m_bus; // last: its thread uses the members above
};

class FileLocation : public ::testing::Test {
protected:
    FileLocation()
    {
        g_test_dbus_up(bus);
        address = g_test_dbus_get_bus_address(bus);
        connection = g_dbus_connection_new_for_address_sync(address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }
    ~FileLocation() override
    {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        g_test_dbus_down(bus);
        g_object_unref(bus);
    }

    GTestDBus* bus { g_test_dbus_new(G_TEST_DBUS_NONE) };
    std::string address;
    GDBusConnection* connection { nullptr };
    kemra::testing::FakeOpener opener;
};

TEST_F(FileLocation, TheFileManagerSelectsTheFileByItsUri)
{
    FakeFileManager manager(address);
    ASSERT_TRUE(open_file_location("/media/My Films/a#1 %.mkv", connection, opener));
    EXPECT_EQ(manager.shown(), (std::vector<std::string> { "file:///media/My%20Films/a%231%20%25.mkv" }));
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(FileLocation, WithoutAFileManagerItsFolderIsOpenedAndRelativePathsAreRefused)
{
    ASSERT_TRUE(open_file_location("/media/My Films/a.mkv", connection, opener));
    ASSERT_TRUE(open_file_location("/media/b.mkv", nullptr, opener));
    EXPECT_EQ(opener.opened, (std::vector<std::string> { "/media/My Films", "/media" }));

    for (const char* path : { "films/a.mkv", "", "./a.mkv" }) {
        auto refused = open_file_location(path, connection, opener);
        ASSERT_FALSE(refused) << path;
        EXPECT_THAT(refused.error().message, HasSubstr("Failed to open file location: "));
    }
    EXPECT_EQ(opener.opened.size(), 2U);
}

TEST(LogFolder, IsCreatedWhenMissingAndOpened)
{
    kemra::testing::TempDir folder;
    kemra::testing::FakeOpener opener;
    auto logs = folder / "data" / "logs";
    ASSERT_TRUE(open_log_folder(logs, opener));
    EXPECT_TRUE(std::filesystem::is_directory(logs));
    EXPECT_EQ(opener.opened, (std::vector<std::string> { logs.string() }));

    kemra::testing::write_text(folder / "file", "x");
    auto blocked = open_log_folder(folder / "file" / "logs", opener);
    ASSERT_FALSE(blocked);
    EXPECT_THAT(blocked.error().message, HasSubstr("Failed to create logs directory: "));
    EXPECT_EQ(open_log_folder({}, opener).error().message, "Failed to get local data directory");
}

TEST(ExternalUrl, OpensOnlyWebAddressesAndNeverLogsCredentials)
{
    kemra::testing::FakeOpener opener;
    kemra::testing::CapturedLog log({ "kemra::openers" }, spdlog::level::debug);
    ASSERT_TRUE(open_external_url("HTTPS://user:secret@example.test/a?password=hunter2", opener));
    for (const char* refused : { "file:///etc/passwd", "/home/a/film.mkv", "javascript:alert(1)", "ftp://example.test/" })
        EXPECT_FALSE(open_external_url(refused, opener)) << refused;
    EXPECT_EQ(opener.opened, (std::vector<std::string> { "HTTPS://user:secret@example.test/a?password=hunter2" }));
    EXPECT_THAT(log.text(), HasSubstr("[Open URL] Opening external URL: "));
    EXPECT_THAT(log.text(), Not(HasSubstr("secret")));
    EXPECT_THAT(log.text(), Not(HasSubstr("hunter2")));
}

}
}
