/*
 * Gives tests a throwaway folder and small helpers to write, read, list and inspect files. A
 * folder that cannot be made throws, while one that cannot be removed is passed over, because a
 * destructor must not throw.
 */
#include "support/temp_dir.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kemra::testing {

TempDir::TempDir(const std::string& prefix)
{
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string, and
    // afterwards it holds the real path.
    auto pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void write_text(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file << text;
}

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> names_in(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; sorting lets a test compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

unsigned mode_of(const std::filesystem::path& path)
{
    struct stat info {};
    // The mask drops the file type, so 0100644 becomes 0644.
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

}
