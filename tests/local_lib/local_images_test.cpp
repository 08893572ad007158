/*
 * Builds a small media library on disk and checks which query strings local_image_response answers
 * with an image and which with 403 or 404. The fixture lays out one library folder, a sibling
 * folder outside it and symbolic links that stay inside or lead out, then passes the library as
 * the only permitted folder. A table of queries runs against that tree, followed by a check on the
 * letter case of folder names. The last test needs no files and covers the parsing of the stored
 * folder list.
 */
#include "local_lib/local_images.h"

#include "core/percent_encoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace kemra::local_lib {
namespace {

namespace fs = std::filesystem;

class LocalImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("kemra-local-images-" + std::to_string(std::random_device {}()));
        fs::create_directories(root / "lib" / "Heat (1995)");
        fs::create_directories(root / "other");
        write(root / "lib" / "Heat (1995)" / "poster.jpg", "JPEG");
        write(root / "lib" / "Heat (1995)" / "fanart.PNG", "PNG");
        write(root / "lib" / "Heat (1995)" / "clearlogo.webp", "WEBP");
        write(root / "lib" / "Heat (1995)" / "movie.nfo", "<movie/>");
        write(root / "lib" / "Heat (1995)" / "cover.gif", "GIF");
        // Each file has its own text, so a response body shows which file was read. This one must
        // not appear in an answer.
        write(root / "other" / "poster.jpg", "SECRET");
        // The link's own path lies under lib and ends in .jpg, so only its target shows that it
        // leaves the library.
        fs::create_symlink(root / "other" / "poster.jpg", root / "lib" / "away.jpg");
        fs::create_symlink(root / "lib" / "Heat (1995)" / "movie.nfo", root / "lib" / "nfo.jpg");
        fs::create_symlink(root / "lib" / "Heat (1995)" / "poster.jpg", root / "lib" / "inside.png");
        // The folder "other" stays off this list, which makes it the outside for the tests.
        folders = { root / "lib" };
    }
    // remove_all deletes symbolic links themselves and does not follow them.
    void TearDown() override { fs::remove_all(root); }

    static void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    std::string query(const fs::path& path) const { return "path=" + percent_encode(path.string()); }

    fs::path root;
    std::vector<fs::path> folders;
};

TEST_F(LocalImages, ServesOnlyImagesUnderTheLibraryFolders)
{
    struct Case {
        std::string name;
        std::string query;
        int status;
        std::string body;
    };
    const fs::path heat = root / "lib" / "Heat (1995)";
    // 404 is answered only for a missing image inside the library. Outside it, an existing file
    // and a missing one both give 403, so the status does not reveal what exists there.
    const Case cases[] = {
        { "a poster", query(heat / "poster.jpg"), 200, "JPEG" },
        { "an extension in upper case", query(heat / "fanart.PNG"), 200, "PNG" },
        { "a webp logo", query(heat / "clearlogo.webp"), 200, "WEBP" },
        { "among other parameters", "v=2&" + query(heat / "poster.jpg"), 200, "JPEG" },
        { "a link to an image inside", query(root / "lib" / "inside.png"), 200, "JPEG" },
        { "another kind of file", query(heat / "movie.nfo"), 403, "Forbidden" },
        { "a gif", query(heat / "cover.gif"), 403, "Forbidden" },
        { "an image outside", query(root / "other" / "poster.jpg"), 403, "Forbidden" },
        { "a way out through ..", query(root / "lib" / ".." / "other" / "poster.jpg"), 403, "Forbidden" },
        { "a link leading out", query(root / "lib" / "away.jpg"), 403, "Forbidden" },
        { "a link to another kind of file", query(root / "lib" / "nfo.jpg"), 403, "Forbidden" },
        { "a missing image inside", query(heat / "fanart.jpg"), 404, "Not Found" },
        { "a missing image outside", query(root / "other" / "none.jpg"), 403, "Forbidden" },
        { "a relative path", "path=lib%2Fposter.jpg", 403, "Forbidden" },
        { "a broken escape", "path=%2Fa%2.jpg", 403, "Forbidden" },
        { "no path", "v=2", 403, "Forbidden" },
    };
    for (const auto& c : cases) {
        auto response = local_image_response(c.query, folders);
        EXPECT_EQ(response.status, c.status) << c.name;
        EXPECT_EQ(response.body, c.body) << c.name;
    }
    EXPECT_EQ(local_image_response(query(heat / "clearlogo.webp"), folders).mime_type, "image/webp");
    EXPECT_EQ(local_image_response(query(heat / "poster.jpg"), {}).status, 403) << "no folders, nothing served";
}

TEST_F(LocalImages, FolderNamesKeepTheirLetterCase)
{
    // Needs a file system that tells "Lib" from "lib". The image exists, but its folder differs
    // from the listed one in a single letter, so a comparison that ignored case would let it
    // through.
    fs::create_directories(root / "Lib");
    write(root / "Lib" / "poster.jpg", "OTHER");
    auto response = local_image_response(query(root / "Lib" / "poster.jpg"), folders);
    EXPECT_EQ(response.status, 403);
}

TEST(LocalFolders, ReadsTheStoredFolderList)
{
    // An object with a text path and a bare string are both accepted, in list order. The numeric
    // path, the relative path, the empty object and the null are dropped without losing the good
    // entries.
    auto folders = local_folders_from_json(R"([{"path":"/media/films","type":"movie"},"/media/tv",{"path":3},"relative",{},null])");
    EXPECT_EQ(folders, (std::vector<fs::path> { "/media/films", "/media/tv" }));
    EXPECT_TRUE(local_folders_from_json("not json").empty());
    EXPECT_TRUE(local_folders_from_json(R"({"path":"/a"})").empty());
}

}
}
