#pragma once

#include "dvr/database.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kemra::bench {

// A folder under the system's temporary folder, removed with its contents.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A fresh kemra.db in `folder` with the page's library tables, opened through
// the standard pool.
std::shared_ptr<dvr::DvrDatabase> fresh_library(const std::filesystem::path& folder);

void write_file(const std::filesystem::path& path, const std::string& text);

// Reads an HTTP request from a connected socket up to the end of its head
// (or until the peer stops sending); the loopback servers answer any request.
void read_request_head(int connection);

// Runs a program (argv, no shell) with its output discarded; answers its
// exit status and the wall time it took.
struct RunOutcome {
    int status = -1;
    std::chrono::duration<double> elapsed {};
};
RunOutcome run_program(const std::vector<std::string>& argv);

// Keeps the best rate of each named measurement for the closing summary.
void record_rate(const std::string& name, double per_second);
double best_rate(const std::string& name);

}
