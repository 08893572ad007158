/*
 * Deletes a file only once its real place is shown to lie under a given folder. The caller
 * resolves the folder once with resolved_folder and hands the result to remove_contained_file,
 * which resolves the file's parent in the same way and lets lies_inside compare the two.
 */
#include "dvr/cleanup/contained_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kemra::dvr {

namespace fs = std::filesystem;

// A path that exists but is not a folder also answers none.
std::optional<fs::path> resolved_folder(const fs::path& folder)
{
    std::error_code error;
    auto resolved = fs::canonical(folder, error);
    if (error || !fs::is_directory(resolved, error))
        return std::nullopt;
    return resolved;
}

bool lies_inside(const fs::path& folder, const fs::path& path)
{
    auto inner = path.begin();
    for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner) {
        if (outer->empty())
            continue; // a trailing separator
        if (inner == path.end() || *inner != *outer)
            return false;
    }
    // The folder does not lie inside itself: "/rec" against "/rec" uses up both paths and answers
    // false.
    return inner != path.end();
}

FileRemovalResult remove_contained_file(const std::optional<fs::path>& folder, const fs::path& file)
{
    // lstat describes a link itself, not its target, so a link fails the S_ISREG test below.
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return { FileRemoval::Missing, {} };
        return { FileRemoval::Failed, std::strerror(errno) };
    }
    if (!S_ISREG(info.st_mode) || !folder || !file.has_filename())
        return { FileRemoval::Refused, {} };
    std::error_code error;
    // Only the parent is resolved. The last name is added back as it stands, because unlink acts
    // on that name.
    auto parent = fs::canonical(fs::absolute(file, error).parent_path(), error);
    if (error || !lies_inside(*folder, parent / file.filename()))
        return { FileRemoval::Refused, {} };
    if (::unlink(file.c_str()) != 0) {
        // The file went away after the lstat above.
        if (errno == ENOENT)
            return { FileRemoval::Missing, {} };
        return { FileRemoval::Failed, std::strerror(errno) };
    }
    return { FileRemoval::Removed, {} };
}

}
