/*
 * Follows an icon change from the id to the picture and on to the launchers. Ids are looked up as
 * picture files, apply_app_icon must refuse what it cannot use, and persist_icon must store the
 * bytes and rewrite the Icon line of launchers that already exist. Pictures come from the real
 * folder KEMRA_APP_ICONS_DIR, while everything written goes into temporary folders.
 */
#include "icon_switcher/app_icon.h"
#include "icon_switcher/desktop_icons.h"
#include "icon_switcher/icon_table.h"

#include "platform/paths.h"
#include "shell/app_handle.h"
#include "shell/fake_main_thread.h"
#include "support/captured_log.h"
#include "support/temp_dir.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kemra::icon_switcher {
namespace {

using ::testing::HasSubstr;

// Returns the raw bytes of the file, so two equal results mean identical files.
std::string picture(const std::string& asset)
{
    return kemra::testing::read_text(std::filesystem::path(KEMRA_APP_ICONS_DIR) / asset);
}

TEST(IconTable, NineIdsEachAPictureOfTheRightKind)
{
    const char* ids[] = { "midnight-4b", "midnight-4a", "vibrant-cyber", "medium-bright", "dark-screen", "neon-robot",
        "minimal-play", "classic-original", "original-tv" };
    for (const char* id : ids) {
        auto asset = icon_asset(id);
        ASSERT_TRUE(asset) << id;
        // GLib wants the error pointer to be null before the call and fills it only on failure, so
        // the message below is read only when it is set.
        GError* error = nullptr;
        auto path = std::filesystem::path(KEMRA_APP_ICONS_DIR) / *asset;
        GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), &error);
        ASSERT_NE(image, nullptr) << id << ": " << (error ? error->message : "");
        EXPECT_EQ(gdk_pixbuf_get_width(image), 256);
        EXPECT_EQ(gdk_pixbuf_get_height(image), 256);
        EXPECT_TRUE(gdk_pixbuf_get_has_alpha(image));
        EXPECT_EQ(gdk_pixbuf_get_bits_per_sample(image), 8);
        // The loader hands over a reference that the caller must drop, once for each picture.
        g_object_unref(image);
    }
    // Two ids share one picture, so nine ids do not mean nine files.
    EXPECT_EQ(icon_asset("original-tv"), icon_asset("neon-robot"));
    EXPECT_NE(picture(*icon_asset("midnight-4b")), picture(*icon_asset("midnight-4a")));
    // The lookup is exact: one capital letter is enough to miss.
    EXPECT_FALSE(icon_asset("Midnight-4b"));
    EXPECT_FALSE(icon_asset(""));
}

TEST(AppIcon, RefusesUnknownIdsAndPicturesThatDoNotDecode)
{
    kemra::testing::TempDir folder;
    platform::AppPaths paths;
    paths.data = folder / "data";
    kemra::testing::FakeMainThread main_thread;
    shell::AppHandle app(paths, main_thread, 1);
    std::string served = "not a png";
    // Replaces the picture source with one that returns `served` whatever is asked for, so
    // decoding can fail without a damaged file on disk.
    app.manage(std::make_shared<AppIconState>(AppIconState { [&](const std::string&) { return served; } }));

    auto unknown = apply_app_icon(app, "NEON-ROBOT");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "Unknown icon_id: NEON-ROBOT");
    // A known id gets past the id check, so this failure comes from decoding. The decoder's own
    // text follows the prefix and is not compared.
    auto broken = apply_app_icon(app, "neon-robot");
    ASSERT_FALSE(broken);
    EXPECT_THAT(broken.error().message, HasSubstr("Failed to parse icon image: "));
}

TEST(DesktopIcons, SetsIconOnlyInTheDesktopEntryGroup)
{
    struct Case {
        const char* entry;
        const char* expected;
    };
    // In order: an Icon line is replaced where it stands; a missing one is added at the end of the
    // group; it goes before the blank line that precedes the next group, whose own Icon stays; a
    // last line without a newline gets one.
    const Case cases[] = {
        { "[Desktop Entry]\nName=Kemra\nIcon=old\nExec=kemra\n", "[Desktop Entry]\nName=Kemra\nIcon=/i.png\nExec=kemra\n" },
        { "[Desktop Entry]\nName=Kemra\n", "[Desktop Entry]\nName=Kemra\nIcon=/i.png\n" },
        { "[Desktop Entry]\nName=Kemra\n\n[Desktop Action x]\nIcon=keep\n",
            "[Desktop Entry]\nName=Kemra\nIcon=/i.png\n\n[Desktop Action x]\nIcon=keep\n" },
        { "# comment\n[Desktop Entry]\nIcon=old", "# comment\n[Desktop Entry]\nIcon=/i.png\n" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(with_icon(c.entry, "/i.png"), c.expected) << c.entry;
}

TEST(DesktopIcons, WritesThePictureUnchangedAndPointsTheExistingLaunchersAtIt)
{
    kemra::testing::TempDir folder;
    platform::AppPaths paths;
    paths.data = folder / "share" / "com.kemra.app";
    paths.config = folder / "config" / "com.kemra.app";
    paths.home = folder / "home";
    // The menu launcher lies in "applications" beside the app's data folder, the other one in
    // Desktop under the home folder.
    auto menu = folder / "share" / "applications" / "kemra.desktop";
    auto desktop = folder / "home" / "Desktop" / "kemra.desktop";
    kemra::testing::write_text(menu, "[Desktop Entry]\nName=Kemra\nIcon=kemra\n");
    kemra::testing::write_text(desktop, "[Desktop Entry]\nName=Kemra\n");
    std::filesystem::permissions(desktop, std::filesystem::perms(0755));

    auto png = picture(*icon_asset("minimal-play"));
    kemra::testing::CapturedLog log({ "kemra::icon_switcher" });
    persist_icon(paths, png);

    auto icon = paths.data_file("current_icon.png");
    EXPECT_EQ(kemra::testing::read_text(icon), png);
    EXPECT_EQ(kemra::testing::read_text(menu), "[Desktop Entry]\nName=Kemra\nIcon=" + icon.string() + "\n");
    EXPECT_EQ(kemra::testing::read_text(desktop), "[Desktop Entry]\nName=Kemra\nIcon=" + icon.string() + "\n");
    struct stat info {};
    ASSERT_EQ(::stat(desktop.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755U) << "a launcher keeps its mode";
    EXPECT_FALSE(std::filesystem::exists(folder / "config" / "autostart" / "kemra.desktop")) << "none is created";
    EXPECT_THAT(log.text(), HasSubstr("[icon_switcher] Updated shortcut icon for \"" + menu.string() + "\""));

    // A launcher that cannot be rewritten is logged; the others still change.
    std::filesystem::permissions(menu.parent_path(), std::filesystem::perms(0555));
    // Takes the Icon line out again, so the second call has something visible to change.
    kemra::testing::write_text(desktop, "[Desktop Entry]\n");
    persist_icon(paths, png);
    // Restored before the checks, so that the temporary folder can be removed afterwards.
    std::filesystem::permissions(menu.parent_path(), std::filesystem::perms(0755));
    // Only the folder was read-only, not the launcher file, so the failure expected here means
    // that a rewrite needs to create a file in that folder. Root is not held back by permission
    // bits.
    if (::geteuid() != 0) { // the owner of everything writes anyway
        EXPECT_THAT(log.text(), HasSubstr("[icon_switcher] Failed to update shortcut \"" + menu.string() + "\": "));
    }
    EXPECT_EQ(kemra::testing::read_text(desktop), "[Desktop Entry]\nIcon=" + icon.string() + "\n");
}

}
}
