/*
 * Drains a child's error pipe while keeping only the latest finished line and the one being built,
 * so memory grows with the longest lines, not the whole output.
 */
#include "dvr/recorder/stderr_last_line.h"

#include <array>
#include <cerrno>

namespace kemra::dvr {

std::string read_last_stderr_line(UniqueFd stderr_pipe)
{
    std::string last;
    std::string current;
    bool pending = false;
    std::array<char, 8192> buffer {};
    while (true) {
        ssize_t got = ::read(stderr_pipe.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i) {
            char c = buffer[static_cast<std::size_t>(i)];
            if (c == '\n') {
                if (!current.empty() && current.back() == '\r')
                    current.pop_back();
                last = std::move(current);
                current.clear();
                pending = false;
            } else {
                current.push_back(c);
                pending = true;
            }
        }
    }
    // "a\nb" leaves "b" pending, which replaces "a"; after "a\n" nothing is pending and "a"
    // stands.
    if (pending)
        last = std::move(current);
    return last;
}

}
