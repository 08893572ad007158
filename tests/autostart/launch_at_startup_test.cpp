/*
 * Checks the autostart entry by reading it back the way a session would. set_launch_at_startup
 * writes or removes the file at the path autostart_file gives, and started_command turns its Exec
 * line back into arguments to compare with the program that was asked for. Each test works under
 * its own temporary folder. The log text and the failure path are checked as well.
 */
#include "autostart/desktop_entry.h"
#include "autostart/launch_at_startup.h"

#include "support/captured_log.h"
#include "support/temp_dir.h"

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kemra::autostart {
namespace {

using ::testing::HasSubstr;

// What a desktop session does with the entry: read Exec with GKeyFile, undo
// the doubled %, split it like a shell.
std::vector<std::string> started_command(const std::filesystem::path& entry)
{
    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    EXPECT_TRUE(g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, &error)) << (error ? error->message : "");
    g_clear_error(&error);
    // This call already undoes the key file's own backslash escapes, so only the % and shell
    // layers remain for the steps below.
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    // A missing Exec key gives null and so an empty line, which g_shell_parse_argv rejects; the
    // EXPECT below then reports it.
    std::string line = exec ? exec : "";
    g_free(exec);
    g_key_file_free(file);
    std::string unescaped;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Keeps the first % of a pair and skips the second, so 100%%/%%f becomes 100%/%f. A % that
        // is not doubled stays as it is.
        unescaped.push_back(line[i]);
        if (line[i] == '%' && i + 1 < line.size() && line[i + 1] == '%')
            ++i;
    }
    gchar** argv = nullptr;
    EXPECT_TRUE(g_shell_parse_argv(unescaped.c_str(), nullptr, &argv, nullptr)) << unescaped;
    std::vector<std::string> arguments;
    // argv stays null when parsing fails, hence the extra test; g_strfreev accepts null too.
    for (gchar** argument = argv; argument && *argument; ++argument)
        arguments.emplace_back(*argument);
    g_strfreev(argv);
    return arguments;
}

TEST(LaunchAtStartup, TheEntryStartsExactlyTheRunningProgramWhateverItsPathHolds)
{
    kemra::testing::TempDir folder;
    // The last part of the given path is replaced: the entry goes into an autostart folder beside
    // com.kemra.app, not inside it.
    auto entry = autostart_file(folder / "config" / "com.kemra.app");
    EXPECT_EQ(entry, folder / "config" / "autostart" / "kemra.desktop");
    // After the plain first path, each one holds something that a layer of the format treats as
    // special: blanks, a quote and a backslash, $ and backticks, the % of field codes, and a real
    // tab character.
    const char* programs[] = {
        "/opt/kemra/kemra",
        "/home/a user/My Apps/kemra",
        R"(/tmp/q"uote/back\slash/kemra)",
        "/tmp/$HOME/`id`/kemra",
        "/tmp/100%/%f/kemra",
        "/tmp/tab\there/kemra",
    };
    for (const char* program : programs) {
        for (bool tray : { false, true }) {
            // The same file is rewritten on each pass, so a --startup-tray left over from the pass
            // before would show up as an extra argument.
            ASSERT_TRUE(set_launch_at_startup(entry, program, true, tray, {}));
            std::vector<std::string> expected { program };
            if (tray)
                expected.emplace_back("--startup-tray");
            EXPECT_EQ(started_command(entry), expected) << program;
        }
    }
}

TEST(LaunchAtStartup, EnablingTwiceKeepsOneEntryAndDisablingRemovesIt)
{
    kemra::testing::TempDir folder;
    auto entry = autostart_file(folder / "config" / "com.kemra.app");
    kemra::testing::CapturedLog log({ "kemra::autostart" });
    ASSERT_TRUE(set_launch_at_startup(entry, "/opt/kemra/kemra", true, true, "/data/current_icon.png"));
    // This call drops both the tray argument and the icon, so the exact text below proves that the
    // old entry was replaced as a whole.
    ASSERT_TRUE(set_launch_at_startup(entry, "/opt/kemra/kemra", true, false, {}));
    EXPECT_EQ(kemra::testing::read_text(entry),
        "[Desktop Entry]\nType=Application\nName=Kemra\nExec=\"/opt/kemra/kemra\"\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    // The log gathers both calls, and this line comes from the first.
    EXPECT_THAT(log.text(), HasSubstr("[Tray] Launch-at-startup enabled: \"/opt/kemra/kemra\" --startup-tray"));

    auto disabled = set_launch_at_startup(entry, "/opt/kemra/kemra", false, true, {});
    ASSERT_TRUE(disabled);
    EXPECT_FALSE(disabled.value());
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_THAT(log.text(), HasSubstr("[Tray] Launch-at-startup disabled."));

    // Nothing to remove: a warning, and still an answer of false.
    auto again = set_launch_at_startup(entry, "/opt/kemra/kemra", false, false, {});
    ASSERT_TRUE(again);
    EXPECT_FALSE(again.value());
    EXPECT_THAT(log.text(), HasSubstr("[Tray] Failed to remove autostart entry (may already be absent): "));
}

TEST(LaunchAtStartup, AnEntryThatCannotBeWrittenIsAnError)
{
    kemra::testing::TempDir folder;
    // A plain file in the folder's place makes the write fail even when the tests run as root,
    // which permission bits would not.
    kemra::testing::write_text(folder / "config" / "autostart", "a file where the folder should be");
    auto written = set_launch_at_startup(autostart_file(folder / "config" / "com.kemra.app"), "/opt/kemra", true, false, {});
    ASSERT_FALSE(written);
    EXPECT_THAT(written.error().message, HasSubstr("autostart entry"));
}

}
}
