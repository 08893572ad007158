#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kemra::testing {

// The command line of every process of this machine that `/proc` shows,
// its arguments joined by spaces: what any local user can read.
inline std::vector<std::string> all_command_lines()
{
    std::vector<std::string> lines;
    // Processes come and go while the folder is read: an entry that vanished is skipped.
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error)) {
        auto name = entry->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string text;
        int fd = ::open((entry->path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buffer[4096];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(got));
        ::close(fd);
        for (auto& c : text) {
            if (c == '\0')
                c = ' ';
        }
        if (!text.empty())
            lines.push_back(name + ": " + text);
    }
    return lines;
}

}
