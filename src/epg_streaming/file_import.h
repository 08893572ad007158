#pragma once

#include "core/result.h"
#include "epg_streaming/byte_source.h"
#include "epg_streaming/guide_input.h"
#include "epg_streaming/records.h"
#include "epg_streaming/stream_import.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kemra::epg_streaming {

struct FileParseRequest {
    std::string source_id;
    std::string file_path;
    std::vector<ChannelMapping> channel_mappings;
    bool advanced_epg_matching = false;
    double timeshift_hours = 0; // carried, never applied to stored times
    bool clear_existing = false;
};

// A read handle on a regular file, closed when dropped.
class FileSource final : public ByteSource {
public:
    explicit FileSource(int fd)
        : m_fd(fd)
    {
    }
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    Result<std::size_t> read(std::span<char> buffer) override;

private:
    int m_fd;
};

// A guide file opened once and sampled: the import parses this very handle.
struct SampledEpgFile {
    std::unique_ptr<FileSource> file;
    std::unique_ptr<SampledGuide> guide;
    std::optional<std::uint64_t> size;
};

// Opens the file (a regular file only: a FIFO or device could block or never
// end), looks for gzip and samples its first 256 KiB of text; fails when the
// sample holds no XMLTV markup.
Result<SampledEpgFile> sample_epg_file(const std::string& path);

// Imports a guide file for one source: checked before anything is deleted,
// then parsed while the inserter writes. A file cut short imports what it holds.
Result<EpgImportResult> parse_epg_file(const ImportContext& context, FileParseRequest request);

}
