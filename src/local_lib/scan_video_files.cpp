/*
 * Walks a folder tree depth first and collects the video files that reach a minimum size.
 * scan_video_files examines the root and gives an open descriptor to a Walker, whose walk calls
 * itself for subfolders and passes matching files to add_file; take then moves the list out. Below
 * the root, folders are opened relative to their parent's descriptor and not by full path. The
 * path text is carried along only for the results.
 */
#include "local_lib/scan_video_files.h"

#include "core/ascii.h"
#include "core/unicode_text.h"
#include "core/unique_fd.h"

#include <array>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>

namespace kemra::local_lib {

namespace {

// Lower case and without the dot, as has_video_extension compares them. An entry longer than four
// characters would also need its length limit raised.
constexpr std::array<std::string_view, 13> VIDEO_EXTENSIONS { "mkv", "mp4", "m4v", "mov", "avi", "wmv", "mpg", "flv",
    "ogv", "webm", "m2ts", "mpeg", "ts" };

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

std::uint64_t min_size_bytes(std::optional<std::uint64_t> min_size_mb)
{
    if (!min_size_mb)
        return DEFAULT_MIN_SIZE_BYTES;
    constexpr std::uint64_t MIB = 1024 * 1024;
    // Caps the product where it would wrap: 2^44 MiB is 2^64 bytes, which would become 0 and let
    // files of any size in.
    if (*min_size_mb > std::numeric_limits<std::uint64_t>::max() / MIB)
        return std::numeric_limits<std::uint64_t>::max();
    return *min_size_mb * MIB;
}

std::string_view last_component(std::string_view path)
{
    // "/films//" gives "films". A lone "/" is kept by the size test and ends as an empty name.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string join(std::string_view folder, std::string_view name)
{
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    path.append(name);
    return path;
}

class Walker {
public:
    explicit Walker(std::uint64_t min_size)
        : m_min_size(min_size)
    {
    }

    void add_file(std::string path, std::string_view name, std::uint64_t size)
    {
        if (size < m_min_size)
            return;
        LocalFileEntry entry;
        entry.filename = is_valid_utf8(name) ? std::string(name) : std::string();
        // Results carry valid UTF-8 only, so a path with other bytes is altered here and may no
        // longer open the file.
        entry.path = is_valid_utf8(path) ? std::move(path) : utf8_lossy(path);
        entry.size = size;
        m_found.push_back(std::move(entry));
    }

    // `dir_fd` is the open folder at `level`; its entries lie one level deeper.
    void walk(UniqueFd dir_fd, const std::string& dir_path, int level)
    {
        DirHandle dir(::fdopendir(dir_fd.get()));
        if (!dir)
            return;
        // fdopendir takes the descriptor over only when it succeeds. Releasing it earlier would
        // leak it on failure, and not releasing it would close it twice. The number stays usable
        // for fstatat and openat while `dir` lives.
        int fd = dir_fd.release(); // now owned by the DIR handle
        while (dirent* item = ::readdir(dir.get())) {
            std::string_view name(item->d_name);
            if (name == "." || name == "..")
                continue;
            unsigned char type = item->d_type;
            struct stat info {};
            bool have_info = false;
            if (type == DT_UNKNOWN) {
                if (::fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                have_info = true;
                // Some file systems leave the type unknown. Whatever is neither folder nor regular
                // file becomes DT_LNK here, which simply means it is skipped below.
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
            }
            if (type == DT_DIR) {
                // The root is level 0, so with a limit of 8 the deepest folder entered is level 7.
                // This also bounds the open descriptors, as each active level holds one.
                if (level + 1 >= MAX_SCAN_DEPTH)
                    continue;
                // O_NOFOLLOW makes the open fail if the folder was replaced by a link after it was
                // listed.
                UniqueFd child(::openat(fd, item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (child)
                    walk(std::move(child), join(dir_path, name), level + 1);
                continue;
            }
            // The name is tested before the size is asked for, so other files cost no extra system
            // call when their type is known.
            if (type != DT_REG || !has_video_extension(name))
                continue;
            if (!have_info && ::fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            // The type from readdir may be out of date by now; the fresh metadata decides.
            if (!S_ISREG(info.st_mode))
                continue;
            add_file(join(dir_path, name), name, static_cast<std::uint64_t>(info.st_size));
        }
    }

    std::vector<LocalFileEntry> take() { return std::move(m_found); }

private:
    std::uint64_t m_min_size;
    std::vector<LocalFileEntry> m_found;
};

}

bool has_video_extension(std::string_view name)
{
    // The last dot counts: "Film.2020.MKV" gives "MKV". A dot in first place marks a hidden file,
    // so ".mkv" has no extension.
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    std::string_view extension = name.substr(dot + 1);
    if (extension.empty() || extension.size() > 4 || !is_valid_utf8(extension))
        return false;
    std::string folded = ascii_lower(extension);
    for (auto known : VIDEO_EXTENSIONS) {
        if (folded == known)
            return true;
    }
    return false;
}

Result<std::vector<LocalFileEntry>> scan_video_files(std::string_view folder, std::optional<std::uint64_t> min_size_mb)
{
    std::string root(folder);
    struct stat info {};
    // stat follows links, so the root itself may be a link, unlike the entries inside the tree.
    if (root.empty() || ::stat(root.c_str(), &info) != 0)
        return Error { "folder does not exist: " + root };
    Walker walker(min_size_bytes(min_size_mb));
    if (S_ISREG(info.st_mode)) {
        // `name` points into `root`, which add_file receives as a copy, so the view stays valid.
        std::string_view name = last_component(root);
        if (has_video_extension(name))
            walker.add_file(root, name, static_cast<std::uint64_t>(info.st_size));
    } else if (S_ISDIR(info.st_mode)) {
        // A root folder that exists but cannot be opened gives an empty list, not an error.
        UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir)
            walker.walk(std::move(dir), root, 0);
    }
    return walker.take();
}

Json to_json(const LocalFileEntry& entry)
{
    return Json { { "path", entry.path }, { "filename", entry.filename }, { "size", entry.size } };
}

}
