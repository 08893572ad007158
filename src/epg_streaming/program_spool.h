#pragma once

#include "core/result.h"
#include "epg_streaming/parsed_records.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kemra::epg_streaming {

// Matched programmes waiting for the download to be verified, kept in an
// unnamed temporary file rather than in memory, and read back batch by batch
// in the order they were written.
class ProgramSpool {
public:
    // A file in `folder` (created when missing) that no other process can open
    // and that disappears with the spool.
    static Result<ProgramSpool> create(const std::filesystem::path& folder);

    ProgramSpool(ProgramSpool&& other) noexcept;
    ProgramSpool& operator=(ProgramSpool&& other) noexcept;
    ProgramSpool(const ProgramSpool&) = delete;
    ProgramSpool& operator=(const ProgramSpool&) = delete;
    ~ProgramSpool();

    Result<void> append(const ProgramBatch& batch);
    // Ends writing; batches can be read from then on, from any thread.
    Result<void> finish_writing();
    Result<ProgramBatch> read_batch(std::size_t index) const;

    std::size_t batch_count() const { return m_batches.size(); }
    std::uint64_t bytes() const { return m_written; }

private:
    explicit ProgramSpool(int fd);
    Result<void> flush();

    int m_fd = -1;
    std::vector<char> m_buffer;
    struct Extent {
        std::uint64_t offset;
        std::uint64_t size;
    };
    std::vector<Extent> m_batches;
    std::uint64_t m_written = 0;
};

}
