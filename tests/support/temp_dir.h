#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kemra::testing {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "kemra-test");
    ~TempDir();

    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Writes a whole file, creating its folder.
void write_text(const std::filesystem::path& path, const std::string& text);
std::string read_text(const std::filesystem::path& path);
// The names of a folder's entries, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);
// A file's or folder's permission bits, links followed; 0 when it cannot be read.
unsigned mode_of(const std::filesystem::path& path);

}
