#pragma once

#include "services/serial_worker.h"

#include <filesystem>
#include <mutex>
#include <vector>

namespace kemra::services {

// The folders the user chose in a folder dialog, kept in a file of the data
// folder so that they stay in the file scope in later runs, until the page
// says one is no longer wanted. The file holds resolved, absolute paths.
class KeptFolders {
public:
    // Reads the file. A missing file is an empty list; a file that cannot be
    // read as one is set aside beside it for the user, and the list starts
    // empty. Problems are logged; none stops the start.
    explicit KeptFolders(std::filesystem::path file);

    // The kept folders usable in this run: each still resolves to itself and
    // is a folder. The others are skipped, not dropped: a drive that is not
    // mounted now brings its folders back once it is.
    std::vector<std::filesystem::path> usable() const;

    // `folder` is resolved. Each change is written on a thread of the list's
    // own, in the order of the changes.
    void add(const std::filesystem::path& folder);
    // False when the folder was not kept.
    bool remove(const std::filesystem::path& folder);

    // The list's file, resolved: the page may neither read nor write it, or it
    // could hand itself any folder at the next start.
    const std::filesystem::path& file() const { return m_resolved_file; }

private:
    void save_locked();

    std::filesystem::path m_file;
    std::filesystem::path m_resolved_file;
    mutable std::mutex m_mutex;
    std::vector<std::filesystem::path> m_folders;
    // Last, so it is destroyed first: the writes still queued finish then.
    SerialWorker m_writer;
};

}
