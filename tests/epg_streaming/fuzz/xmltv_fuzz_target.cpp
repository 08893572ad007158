// Fuzz target of the guide reader: any bytes, plain or gzip, read in pieces of
// varying size, must end the parse without a crash, a leak or undefined
// behaviour, and with consistent counts.
#include "core/log.h"
#include "epg_streaming/gzip_source.h"
#include "epg_streaming/xmltv_parser.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kemra::epg_streaming;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        kemra::log::set_level("kemra::epg_streaming", spdlog::level::off);
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    // The first byte picks the read size and the matching mode.
    std::size_t max_read = 1 + (data[0] % 64) * (data[0] & 0x80 ? 4096 : 1);
    bool advanced = data[0] & 0x40;
    std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<ChannelMapping> mappings { { "a", "s1", "Channel A" }, { "b.uk", "s2", "" }, { "b.uk", "s3", "B" },
        { "", "s4", "[UK] Sky \xE2\x81\xB6\xE2\x81\xB0" } };
    std::uint64_t copies = 0;
    BatchSink sink = [&](ProgramBatch&& batch) {
        if (batch.empty() || batch.size() > PROGRAM_BATCH_SIZE)
            std::abort();
        copies += batch.size();
        return true;
    };
    MemorySource memory(input, max_read);
    std::vector<char> head(input.begin(), input.begin() + std::min<std::size_t>(2, input.size()));
    XmltvParseResult result;
    if (is_gzip_signature(head)) {
        GzipSource gzip(memory);
        result = parse_xmltv_stream(gzip, build_channel_lookup(mappings), advanced, sink, {});
    } else {
        result = parse_xmltv_stream(memory, build_channel_lookup(mappings), advanced, sink, {});
    }
    if (result.matched_programs > result.total_programs || copies < result.matched_programs
        || copies > 3 * result.matched_programs || (result.complete && result.sink_refused))
        std::abort();
    return 0;
}
