#include "platform/private_files.h"

#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kemra::platform {

namespace {

Error system_error(std::string_view what, const std::filesystem::path& path, int code)
{
    return Error::format("Failed to {} {}: {}", what, path.string(), std::strerror(code));
}

constexpr const char* DATABASE_SIDE_FILES[] = { "-wal", "-shm" };

}

Result<void> create_private_folder(const std::filesystem::path& folder)
{
    if (folder.empty())
        return {};
    if (folder.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(folder.parent_path(), error);
        if (error)
            return Error::format("Failed to create folder {}: {}", folder.parent_path().string(), error.message());
    }
    if (::mkdir(folder.c_str(), PRIVATE_FOLDER_MODE) != 0 && errno != EEXIST)
        return system_error("create folder", folder, errno);
    return {};
}

Result<void> narrow_to_owner(const std::filesystem::path& path, EntryKind kind)
{
    struct stat info {};
    // A link is not followed: what it points to is not ours to change.
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? Result<void> {} : system_error("inspect", path, errno);
    bool wanted = kind == EntryKind::File ? S_ISREG(info.st_mode) : S_ISDIR(info.st_mode);
    if (!wanted || (info.st_mode & 077) == 0)
        return {};
    if (::chmod(path.c_str(), info.st_mode & 07700) != 0)
        return system_error("restrict access to", path, errno);
    return {};
}

Result<void> prepare_private_database(const std::filesystem::path& file)
{
    // Made without a descriptor: on Linux closing any descriptor of a file drops
    // every POSIX lock this process holds on it, and SQLite connections of this
    // process may already hold the file. An existing entry (a link too) is left.
    if (::mknod(file.c_str(), S_IFREG | PRIVATE_FILE_MODE, 0) != 0 && errno != EEXIST)
        return system_error("create", file, errno);
    KEMRA_TRY(narrow_to_owner(file, EntryKind::File));
    for (const char* suffix : DATABASE_SIDE_FILES)
        KEMRA_TRY(narrow_to_owner(file.string() + suffix, EntryKind::File));
    return {};
}

Result<void> secure_data_folder(const AppPaths& paths)
{
    Result<void> first;
    auto keep = [&first](Result<void> step) {
        if (!step && first)
            first = step.release_error();
    };
    keep(create_private_folder(paths.data));
    keep(narrow_to_owner(paths.data, EntryKind::Folder));
    auto library = paths.data_file(LIBRARY_FILE);
    keep(narrow_to_owner(library, EntryKind::File));
    for (const char* suffix : DATABASE_SIDE_FILES)
        keep(narrow_to_owner(library.string() + suffix, EntryKind::File));
    keep(narrow_to_owner(paths.data_file(WINDOW_STATE_FILE), EntryKind::File));
    keep(narrow_to_owner(paths.data_file(BACKUPS_FOLDER), EntryKind::Folder));
    return first;
}

}
