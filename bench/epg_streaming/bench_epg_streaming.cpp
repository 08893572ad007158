// Guide import at full size: a generated XMLTV guide of 1,000 channels x 14
// days served from loopback, imported into a fresh library, plain and gzip; one
// download for three sources, the whole-guide cache import and the local file
// import beside it; plus parse-only throughput. Each scenario runs in a child process so its peak
// memory is its own.
#include "db/connection.h"
#include "db_support/test_database.h"
#include "dvr/database.h"
#include "epg_streaming/bulk_load.h"
#include "epg_streaming/cache_import.h"
#include "epg_streaming/channel_lookup.h"
#include "epg_streaming/file_import.h"
#include "epg_streaming/multi_import.h"
#include "epg_streaming/stream_import.h"
#include "epg_streaming/xmltv_parser.h"
#include "fakes/xmltv_server.h"
#include "core/log.h"

#include "bench/support/bench_support.h"

#include <expat.h>
#include <fmt/format.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Generates XMLTV guides, then starts its own executable again for each scenario, one after
// another. main() acts as such a child when it gets four arguments, and otherwise as the parent
// that writes the guides and combines the exit codes. The scenarios share the guide and a work
// folder, and each builds its own library where it needs one. The plain bulk import leaves its
// figures in that folder, so it has to run before the multi-source scenario of the same scale for
// the comparison to appear. The bare parse, the expat parse and the sqlite3 import give yardsticks
// for the full imports.
extern char** environ;

using namespace kemra;
using namespace kemra::epg_streaming;
namespace fs = std::filesystem;

namespace {

constexpr int CHANNELS = 1000;
constexpr int DAYS = 14;
// 32 x 45 minutes fill the 1,440 minutes of a day without gaps. At scale 1 that makes 1,000 x 14 x
// 32 = 448,000 programmes.
constexpr int PROGRAMMES_PER_DAY = 32; // 45 minutes each

// Repeatable text of at least 560 characters, so that guides are the same from run to run. The
// step of 3 shares no factor with the 19 words, so each text walks through all of them; seed 1
// picks words 7, 10 and 13 and begins "around sport followed".
std::string description(int seed)
{
    static const char* words[] = { "the", "news", "tonight", "with", "live", "coverage", "from", "around", "world",
        "and", "sport", "weather", "reports", "followed", "by", "documentary", "series", "about", "nature" };
    std::string text;
    for (int i = 0; text.size() < 560; ++i) {
        text += words[(seed * 7 + i * 3) % 19];
        text += ' ';
    }
    return text;
}

// Writes the guide (scale x the channel count) and answers its size.
std::uint64_t write_guide(const fs::path& path, int scale, bool gzip)
{
    // Exactly one of the two handles is opened, and the non-null one decides how flush writes and
    // which close is called.
    std::FILE* plain = gzip ? nullptr : std::fopen(path.c_str(), "wb");
    gzFile packed = gzip ? gzopen(path.c_str(), "wb6") : nullptr;
    std::string out;
    // Collects about 1 MiB before writing, so that neither a large guide is held in memory nor
    // each programme costs a write. `force` pushes out the tail, which is usually shorter.
    auto flush = [&](bool force) {
        if (!force && out.size() < (1 << 20))
            return;
        if (plain)
            std::fwrite(out.data(), 1, out.size(), plain);
        else
            gzwrite(packed, out.data(), static_cast<unsigned>(out.size()));
        out.clear();
    };
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv generator-info-name=\"bench\">\n";
    int channels = CHANNELS * scale;
    for (int c = 0; c < channels; ++c)
        out += fmt::format("  <channel id=\"ch{}.bench\">\n    <display-name lang=\"en\">Channel {}</display-name>\n    "
                           "<icon src=\"http://logos.example/ch{}.png\"/>\n  </channel>\n",
            c, c, c);
    for (int c = 0; c < channels; ++c) {
        for (int p = 0; p < DAYS * PROGRAMMES_PER_DAY; ++p) {
            // Minutes since the start of 1 May. For p = 33 that is 1,485, which gives day 2, hour
            // 0, minute 45, written as 20240502004500.
            int minutes = p * 45;
            int day = 1 + minutes / 1440, hour = (minutes % 1440) / 60, minute = minutes % 60;
            // The end is split up separately because it can fall on the next day. The last
            // programme ends at minute 20,160, which is day 15 at 00:00 and still a valid date in
            // May.
            int end = minutes + 45;
            int end_day = 1 + end / 1440, end_hour = (end % 1440) / 60, end_minute = end % 60;
            // The &amp; in the title makes parsers decode an entity, and seeding the description
            // with c + p varies it between neighbouring programmes.
            out += fmt::format("  <programme start=\"202405{:02}{:02}{:02}00 +0200\" stop=\"202405{:02}{:02}{:02}00 +0200\" "
                               "channel=\"ch{}.bench\">\n    <title lang=\"en\">Programme {} &amp; more</title>\n    "
                               "<sub-title lang=\"en\">Episode {}</sub-title>\n    <desc lang=\"en\">{}</desc>\n    "
                               "<category lang=\"en\">News</category>\n  </programme>\n",
                day, hour, minute, end_day, end_hour, end_minute, c, p, p % 100, description(c + p));
            flush(false);
        }
    }
    out += "</tv>\n";
    flush(true);
    if (plain)
        std::fclose(plain);
    else
        gzclose(packed);
    // Asked after closing, when buffered data and the gzip trailer have reached the file.
    return fs::file_size(path);
}

// VmHWM is the highest resident size since the process began and does not fall again, so a second
// scenario in the same process would inherit the first one's peak. Returns 0 if the line is
// absent.
std::uint64_t peak_rss_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6));
    }
    return 0;
}

// Where the plain bulk-load import leaves its seconds and insert milliseconds
// for the multi-source run to compare with.
fs::path single_figures_path(const fs::path& work, int scale)
{
    // The scale is part of the name, so a x3 run is never compared with x1 figures.
    return work / fmt::format("single-bulk-{}.figures", scale);
}

// The channel ids must be spelled as write_guide() spells them, "ch0.bench" and so on, or no
// programme matches.
std::vector<ChannelMapping> mappings(int scale)
{
    std::vector<ChannelMapping> out;
    for (int c = 0; c < CHANNELS * scale; ++c)
        out.push_back({ fmt::format("ch{}.bench", c), fmt::format("stream{}", c), fmt::format("Channel {}", c) });
    return out;
}

// CPU seconds (user and system) of the calling thread: on a busy machine the
// parse comparisons read steadier in CPU time than in wall time.
double thread_cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// libexpat's streaming parse of the same bytes, reading what ours reads:
// each programme's start, stop and channel, its title, and the channel match.
struct ExpatPass {
    // Borrowed, so the lookup must outlive the parse.
    const ChannelLookup* lookup = nullptr;
    bool in_title = false;
    // Refilled for each programme. Copying start, stop and title belongs to the cost being
    // compared, though only the channel is read afterwards.
    std::string title, start, stop, channel;
    std::uint64_t programmes = 0;
    std::uint64_t matched = 0;
};

double expat_parse_seconds(const fs::path& guide, const ChannelLookup& lookup, ExpatPass& pass, double& cpu_seconds)
{
    pass.lookup = &lookup;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &pass);
    // The handlers capture nothing, so they convert to the C function pointers expat takes; their
    // state travels as the user data set above.
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            auto& p = *static_cast<ExpatPass*>(data);
            if (std::strcmp(name, "programme") == 0) {
                // Expat passes attributes as one flat array of name, value, name, value, closed by
                // a null, hence the step of 2.
                for (int i = 0; attributes[i]; i += 2) {
                    std::string_view key = attributes[i];
                    if (key == "start")
                        p.start = attributes[i + 1];
                    else if (key == "stop")
                        p.stop = attributes[i + 1];
                    else if (key == "channel")
                        p.channel = attributes[i + 1];
                }
            } else if (std::strcmp(name, "title") == 0) {
                // Cleared at the opening tag because the text handler appends.
                p.in_title = true;
                p.title.clear();
            }
        },
        [](void* data, const XML_Char* name) {
            auto& p = *static_cast<ExpatPass*>(data);
            if (std::strcmp(name, "title") == 0) {
                p.in_title = false;
            } else if (std::strcmp(name, "programme") == 0) {
                ++p.programmes;
                // Looked up at the closing tag, once per programme, with the channel kept from the
                // opening one.
                if (lookup_epg_channel(*p.lookup, p.channel))
                    ++p.matched;
            }
        });
    // Expat may hand over one title in several pieces, for example around the &amp; or at a
    // buffer's edge, so the text is appended. It is not null-terminated, which makes the length
    // necessary.
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
        auto& p = *static_cast<ExpatPass*>(data);
        if (p.in_title)
            p.title.append(text, static_cast<std::size_t>(length));
    });
    FileSource source(::open(guide.c_str(), O_RDONLY | O_CLOEXEC));
    std::vector<char> buffer(262'144);
    auto started = std::chrono::steady_clock::now();
    double cpu_started = thread_cpu_seconds();
    while (true) {
        auto got = source.read(buffer);
        // A failed read counts as 0 bytes, like the end of the file. Zero also tells expat that
        // the input is finished, so the last call still checks that the document is complete
        // before the loop ends.
        std::size_t count = got ? got.value() : 0;
        if (XML_Parse(parser, buffer.data(), static_cast<int>(count), count == 0) == XML_STATUS_ERROR || count == 0)
            break;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    cpu_seconds = thread_cpu_seconds() - cpu_started;
    XML_ParserFree(parser);
    return seconds;
}

// Parses without a database: matched programmes are counted and dropped. Then expat goes over the
// same file for comparison. The exit code reflects only whether our own parse was complete.
int run_parse_only(const fs::path& guide, int scale)
{
    FileSource source(::open(guide.c_str(), O_RDONLY | O_CLOEXEC));
    std::uint64_t copies = 0;
    auto started = std::chrono::steady_clock::now();
    double cpu_started = thread_cpu_seconds();
    auto result = parse_xmltv_stream(source, build_channel_lookup(mappings(scale)), false,
        [&](ProgramBatch&& batch) {
            copies += batch.size();
            return true;
        },
        {});
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    double cpu = thread_cpu_seconds() - cpu_started;
    double mb = static_cast<double>(fs::file_size(guide)) / 1e6;
    // The peak is read before the expat pass starts, so it belongs to our parser.
    fmt::print("parse-only x{}: {:.1f} MB in {:.2f} s = {:.0f} MB/s (CPU {:.2f} s), {} programmes, {} matched copies, peak {} MiB\n",
        scale, mb, seconds, mb / seconds, cpu, result.total_programs, copies, peak_rss_kib() / 1024);
    auto lookup = build_channel_lookup(mappings(scale));
    ExpatPass pass;
    double expat_cpu = 0;
    double expat_seconds = expat_parse_seconds(guide, lookup, pass, expat_cpu);
    // Expat's time divided by ours, so above 1 means ours is faster: 3.0 s against 1.5 s prints
    // 2.00x.
    fmt::print("  libexpat streaming parse of the same bytes: {:.2f} s = {:.0f} MB/s (CPU {:.2f} s), {} programmes, {} matched; "
               "ours runs at {:.2f}x expat's speed ({:.2f}x in CPU time)\n",
        expat_seconds, mb / expat_seconds, expat_cpu, pass.programmes, pass.matched, expat_seconds / seconds, expat_cpu / cpu);
    return result.complete ? 0 : 1;
}

// `bulk`: the import runs as a full guide sync runs it, between dropping the
// secondary programme indexes and rebuilding them on their own thread; the
// figures are taken before the rebuild, which the sync does not wait for.
// A fresh library in `folder` with `sources` sources ("bench0", ...) whose
// channels each map every guide channel.
std::shared_ptr<dvr::DvrDatabase> fresh_library(const fs::path& folder, int scale, int sources)
{
    // Clears whatever an earlier run left in the folder, so the import starts from an empty
    // library.
    fs::remove_all(folder);
    fs::create_directories(folder);
    auto path = folder / "kemra.db";
    {
        // The raw connection creates the file and the schema, and the enclosing block closes it
        // before the library is opened the regular way.
        auto connection = db::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).release_value();
        testing::load_fixture(connection.handle(), "library_schema.sql");
        testing::load_fixture(connection.handle(), "epg_channels.sql");
        // All rows go in as one script within one transaction. The stream id carries the source
        // number, as in 's1-stream5', to keep it distinct across sources. With no sources the
        // table stays empty, which suits the scenarios that pass their channel mappings in the
        // request.
        std::string rows = "BEGIN;";
        for (int s = 0; s < sources; ++s)
            for (int c = 0; c < CHANNELS * scale; ++c)
                rows += fmt::format("INSERT INTO channels (stream_id, source_id, name, epg_channel_id) VALUES "
                                    "('s{}-stream{}', 'bench{}', 'Channel {}', 'ch{}.bench');",
                    s, c, s, c, c);
        (void)db::exec(connection.handle(), rows + "COMMIT;");
    }
    return dvr::DvrDatabase::open_at(path, dvr::DvrDatabase::standard_pool_settings(path)).release_value();
}

struct Figures {
    double seconds = 0;
    std::uint64_t inserted = 0;
    std::uint64_t insert_ms = 0;
    // Size of the guide body once, not a sum over sources.
    std::uint64_t bytes = 0;
};

// Reads the clock itself, so it has to be called directly after the import, before any printing or
// clean-up.
Figures summed(const std::vector<EpgImportResult>& results, std::chrono::steady_clock::time_point started)
{
    Figures f;
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (const auto& r : results) {
        f.inserted += r.inserted_programs;
        f.insert_ms += r.insert_ms;
        // Assigned rather than added, because the sources share one body: three results of 300 MB
        // remain 300 MB, while rows and insert times do add up.
        f.bytes = r.bytes_processed;
    }
    return f;
}

// The argument 0 reads SQLite's own memory high-water mark without resetting it. Both memory
// figures are taken at the time of printing, so scenarios print before they do more work.
void print_many(const std::string& what, int scale, const Figures& f, const std::string& extra = "")
{
    fmt::print("{} x{}: {:.1f} MB body in {:.2f} s (insert {} ms summed over sources), {} rows{}, peak {} MiB (SQLite {} MiB)\n",
        what, scale, static_cast<double>(f.bytes) / 1e6, f.seconds, f.insert_ms, f.inserted, extra, peak_rss_kib() / 1024,
        sqlite3_memory_highwater(0) / (1 << 20));
}

// One download serving three sources that each map every channel, in bulk load mode.
int run_multi(const fs::path& guide, int scale, const fs::path& work)
{
    auto database = fresh_library(work / fmt::format("db-multi-{}", scale), scale, 3);
    fakes::XmltvServer server;
    server.route("/guide", fakes::GuideRoute { .file = guide });
    ImportContext context;
    context.database = database;
    context.spool_folder = work;
    MultiParseRequest request;
    request.epg_url = server.url("/guide");
    for (int s = 0; s < 3; ++s)
        request.sources.push_back(EpgSourceRef { fmt::format("bench{}", s), "Bench", false, 0, true });
    request.feed_ref = "global_epg_bench";
    // The clock starts before the indexes are dropped, so that dropping them counts as part of the
    // import.
    auto started = std::chrono::steady_clock::now();
    (void)drop_programs_secondary_indexes(*database);
    auto results = stream_parse_epg_multi(context, std::move(request));
    if (!results) {
        fmt::print("multi-source import failed: {}\n", results.error().message);
        return 1;
    }
    Figures f = summed(results.value(), started);
    print_many("multi-source 3 sources bulk load", scale, f);
    // The extra copies cost inserts, not downloads or parses: at most the
    // single import's time plus twice its insert time, with 10 % to spare.
    std::ifstream single(single_figures_path(work, scale));
    double single_seconds = 0, single_insert_ms = 0;
    // Fails when the single bulk import left no file, and the comparison is then skipped.
    if (single >> single_seconds >> single_insert_ms) {
        // A single import of 10 s with 3,000 ms of inserts allows (10 + 2 x 3) x 1.1 = 17.6 s.
        // Going over is printed but does not change the exit code.
        double limit = (single_seconds + 2 * single_insert_ms / 1000) * 1.1;
        fmt::print("  against the single bulk import ({:.2f} s, insert {:.0f} ms): limit {:.2f} s, {} ({:.2f}x the limit)\n",
            single_seconds, single_insert_ms, limit, f.seconds <= limit ? "within" : "OVER", f.seconds / limit);
    }
    fs::remove_all(work / fmt::format("db-multi-{}", scale));
    return 0;
}

// Same three sources and the same index drop as the multi-source run, but through the whole-guide
// import, which also leaves a cache file in the library's folder; its size is added to the printed
// line.
int run_cache(const fs::path& guide, int scale, const fs::path& work)
{
    auto folder = work / fmt::format("db-cache-{}", scale);
    auto database = fresh_library(folder, scale, 3);
    fakes::XmltvServer server;
    server.route("/guide", fakes::GuideRoute { .file = guide });
    ImportContext context;
    context.database = database;
    context.spool_folder = work;
    context.connect_timeout = std::chrono::seconds(30);
    CacheImportRequest request;
    request.epg_url = server.url("/guide");
    // Reappears in the cache file's name, epg_cache_bench.db, which is opened by that name below,
    // so the two must change together.
    request.epg_link_id = "bench";
    for (int s = 0; s < 3; ++s)
        request.sources.push_back(EpgSourceRef { fmt::format("bench{}", s), "Bench", false, 0, false });
    auto started = std::chrono::steady_clock::now();
    (void)drop_programs_secondary_indexes(*database);
    auto results = cache_entire_epg_db(context, folder, std::move(request));
    if (!results) {
        fmt::print("cache import failed: {}\n", results.error().message);
        return 1;
    }
    Figures f = summed(results.value(), started);
    print_many("cache_entire_epg_db 3 sources bulk load", scale, f,
        fmt::format(", cache file {:.1f} MB", static_cast<double>(fs::file_size(folder / "epg_cache_bench.db")) / 1e6));
    fs::remove_all(folder);
    return 0;
}

// Imports straight from disk, so no server is started and the time holds no download. It runs with
// the secondary indexes in place, unlike the two scenarios above.
int run_file(const fs::path& guide, int scale, const fs::path& work)
{
    auto folder = work / fmt::format("db-file-{}", scale);
    auto database = fresh_library(folder, scale, 0);
    ImportContext context;
    context.database = database;
    FileParseRequest request;
    request.source_id = "bench";
    request.file_path = guide.string();
    request.channel_mappings = mappings(scale);
    request.clear_existing = true;
    auto started = std::chrono::steady_clock::now();
    auto result = parse_epg_file(context, std::move(request));
    if (!result) {
        fmt::print("file import failed: {}\n", result.error().message);
        return 1;
    }
    // Wrapped into a list of one so that the shared summing and printing can be used.
    Figures f = summed({ result.value() }, started);
    // The label follows the file's extension; "guide-1x.xml.gz" has the extension ".gz".
    print_many(guide.extension() == ".gz" ? "parse_epg_file gzip" : "parse_epg_file plain", scale, f);
    fs::remove_all(folder);
    return 0;
}

// The single-source import over HTTP, in four variants: plain or gzip, with the indexes kept or
// dropped first. In bulk mode the order matters: drop, import, read the figures, then rebuild.
int run_import(const fs::path& guide, int scale, bool gzip, bool bulk, const fs::path& work)
{
    // Each variant has its own folder, for example "db-gzip-1-bulk".
    auto folder = work / fmt::format("db-{}-{}{}", gzip ? "gzip" : "plain", scale, bulk ? "-bulk" : "");
    auto database = fresh_library(folder, scale, 0);

    fakes::XmltvServer server;
    server.route("/guide", fakes::GuideRoute { .file = guide });
    ImportContext context;
    context.database = database;
    context.spool_folder = work;
    StreamParseRequest request;
    request.source_id = "bench";
    request.source_name = "Bench";
    request.epg_url = server.url("/guide");
    request.channel_mappings = mappings(scale);
    request.clear_existing = true;

    auto started = std::chrono::steady_clock::now();
    if (bulk) {
        if (auto dropped = drop_programs_secondary_indexes(*database); !dropped) {
            fmt::print("bulk load start failed: {}\n", dropped.error().message);
            return 1;
        }
    }
    auto result = stream_parse_epg(context, std::move(request));
    // Read before the result is checked and before the rebuild, so it covers the index drop and
    // the import alone.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!result) {
        fmt::print("import failed: {}\n", result.error().message);
        return 1;
    }
    // Both peaks are saved here because the rebuild below could raise them; the process peak is
    // read again afterwards and printed on its own line.
    auto peak_kib = peak_rss_kib();
    auto sqlite_peak = sqlite3_memory_highwater(0);
    double rebuild_seconds = 0;
    if (bulk) {
        auto rebuild_started = std::chrono::steady_clock::now();
        // The thread holds its own reference to the library. It is joined at once because the
        // benchmark wants its duration.
        std::thread rebuild([database] { epg_index_rebuild_thread(database); });
        rebuild.join();
        rebuild_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - rebuild_started).count();
    }
    const auto& r = result.value();
    double mb = static_cast<double>(r.bytes_processed) / 1e6;
    fmt::print("end-to-end {} x{}{}: {:.1f} MB body in {:.2f} s = {:.0f} MB/s (download {} ms, parse {} ms, insert {} ms), "
               "{} programmes, {} rows = {:.0f} rows/s overall, peak {} MiB (SQLite {} MiB)\n",
        gzip ? "gzip " : "plain", scale, bulk ? " bulk load" : "", mb, seconds, mb / seconds, r.download_ms, r.parse_ms,
        r.insert_ms, r.total_programs, r.inserted_programs, static_cast<double>(r.inserted_programs) / seconds,
        peak_kib / 1024, sqlite_peak / (1 << 20));
    if (bulk)
        fmt::print("  background index rebuild after it: {:.2f} s, process peak then {} MiB\n", rebuild_seconds,
            peak_rss_kib() / 1024);
    // Seconds first, then milliseconds, in the order run_multi() reads them. The gzip run is left
    // out, as the multi-source scenario works on the plain guide.
    if (bulk && !gzip)
        std::ofstream(single_figures_path(work, scale)) << seconds << ' ' << r.insert_ms << '\n';
    fs::remove_all(folder);
    return 0;
}

// Quotes each field, so commas and line breaks inside a description stay part of it, and doubles
// inner quotes: a "b" becomes "a ""b""".
std::string csv_field(std::string_view value)
{
    std::string out = "\"";
    for (char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// The write limit: the rows the import writes, through sqlite3's own .import
// into the same table with the same indexes (all of them, or only the stream
// index as during a bulk load).
int run_write_limit(const fs::path& guide, int scale, bool bulk, const fs::path& work)
{
    auto folder = work / fmt::format("db-limit-{}{}", scale, bulk ? "-bulk" : "");
    auto csv_path = work / fmt::format("rows-{}.csv", scale);
    std::uint64_t rows = 0;
    {
        // The enclosing block closes the file, which flushes it before sqlite3 reads it.
        std::ofstream csv(csv_path, std::ios::binary);
        FileSource source(::open(guide.c_str(), O_RDONLY | O_CLOEXEC));
        (void)parse_xmltv_stream(source, build_channel_lookup(mappings(scale)), false,
            [&](ProgramBatch&& batch) {
                for (const auto& p : batch) {
                    // The columns have to follow the order of the programs table, since .import
                    // fills them by position. A missing subtitle or description is written as an
                    // empty string.
                    csv << csv_field(std::string(p.stream_id).append("_").append(p.start)) << ',' << csv_field(p.stream_id) << ','
                        << csv_field(p.title) << ',' << csv_field(p.subtitle.value_or("")) << ','
                        << csv_field(p.description.value_or("")) << ',' << csv_field(p.start) << ',' << csv_field(p.end)
                        << ",\"bench\"\n";
                    ++rows;
                }
                return true;
            },
            {});
    }
    auto database = fresh_library(folder, scale, 0);
    if (bulk)
        (void)drop_programs_secondary_indexes(*database);
    // The path is kept because the library is released next, leaving the file to the sqlite3
    // program.
    auto path = database->path();
    database.reset();
    // The arguments run in order on one connection: the journal settings first, then the whole
    // import inside a single transaction.
    auto outcome = bench::run_program({ "sqlite3", "-batch", path.string(), "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=NORMAL", "BEGIN", ".mode csv", ".import " + csv_path.string() + " programs", "COMMIT" });
    if (outcome.status != 0) {
        fmt::print("sqlite3 .import failed or is missing\n");
        return 1;
    }
    // Covers the whole sqlite3 process, including its start-up and the commit, but not the parse
    // that produced the rows.
    double seconds = outcome.elapsed.count();
    fmt::print("write limit x{}{}: sqlite3 .import of the same {} rows in {:.2f} s = {:.0f} rows/s\n", scale,
        bulk ? " (stream index only)" : " (all indexes)", rows, seconds, static_cast<double>(rows) / seconds);
    fs::remove(csv_path);
    fs::remove_all(folder);
    return 0;
}

// Runs this executable with the given arguments and waits for it, so scenarios never overlap. Four
// arguments plus the program name make the argc of 5 by which main() recognises a child.
int spawn_self(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    std::string self = fs::read_symlink("/proc/self/exe").string();
    argv.push_back(self.data());
    // posix_spawn takes pointers to mutable characters, so the arguments are copied; the copies
    // must stay in place until the call.
    std::vector<std::string> copies = args;
    for (auto& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return 1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit code and counts as failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}

int main(int argc, char** argv)
{
    log::LogConfig quiet;
    quiet.to_stdout = false;
    log::init(quiet);
    // Scenario names are tested from the special to the general: whatever is not named here falls
    // through to run_import().
    if (argc == 5) {
        // A child: <scenario> <guide> <scale> <work folder>
        std::string scenario = argv[1];
        fs::path guide = argv[2];
        int scale = std::stoi(argv[3]);
        fs::path work = argv[4];
        if (scenario == "parse")
            return run_parse_only(guide, scale);
        if (scenario.starts_with("limit"))
            return run_write_limit(guide, scale, scenario.ends_with("-bulk"), work);
        if (scenario == "multi")
            return run_multi(guide, scale, work);
        if (scenario == "cache")
            return run_cache(guide, scale, work);
        if (scenario == "file")
            return run_file(guide, scale, work);
        // The name carries both switches: "gzip-bulk" turns on gzip and bulk, "plain" turns on
        // neither.
        bool bulk = scenario.ends_with("-bulk");
        return run_import(guide, scale, scenario.starts_with("gzip"), bulk, work);
    }

    // The process id keeps two benchmark runs at the same time out of each other's files.
    auto work = fs::temp_directory_path() / fmt::format("kemra-bench-epg-{}", getpid());
    fs::create_directories(work);
    // Exit codes are combined with OR, so one failure makes the whole run fail while the remaining
    // scenarios still run.
    int status = 0;
    auto started = std::chrono::steady_clock::now();
    auto plain1 = work / "guide-1x.xml";
    auto gzip1 = work / "guide-1x.xml.gz";
    auto plain3 = work / "guide-3x.xml";
    auto size1 = write_guide(plain1, 1, false);
    auto packed1 = write_guide(gzip1, 1, true);
    fmt::print("generated guide x1: {:.1f} MB plain, {:.1f} MB gzip, {} programmes ({:.1f} s)\n", size1 / 1e6,
        packed1 / 1e6, CHANNELS * DAYS * PROGRAMMES_PER_DAY,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    // The children write to the same output; without the flush, this line could appear after
    // theirs when the output is a pipe or a file.
    std::fflush(stdout);
    status |= spawn_self({ "parse", plain1.string(), "1", work.string() });
    status |= spawn_self({ "limit", plain1.string(), "1", work.string() });
    status |= spawn_self({ "limit-bulk", plain1.string(), "1", work.string() });
    status |= spawn_self({ "plain", plain1.string(), "1", work.string() });
    status |= spawn_self({ "gzip", gzip1.string(), "1", work.string() });
    // Must stay ahead of "multi" below, which reads the figures this run leaves behind.
    status |= spawn_self({ "plain-bulk", plain1.string(), "1", work.string() });
    status |= spawn_self({ "gzip-bulk", gzip1.string(), "1", work.string() });
    status |= spawn_self({ "multi", plain1.string(), "1", work.string() });
    status |= spawn_self({ "cache", plain1.string(), "1", work.string() });
    status |= spawn_self({ "file", plain1.string(), "1", work.string() });
    status |= spawn_self({ "file", gzip1.string(), "1", work.string() });
    // No later scenario reads the gzip guide, so its space is freed before the larger one is
    // written.
    fs::remove(gzip1);
    // 3,000 channels and 1,344,000 programmes, to show how time and peak memory grow with the
    // guide. The gzip and local file scenarios are not repeated at this size.
    auto size3 = write_guide(plain3, 3, false);
    fmt::print("generated guide x3: {:.1f} MB plain\n", size3 / 1e6);
    std::fflush(stdout);
    status |= spawn_self({ "parse", plain3.string(), "3", work.string() });
    status |= spawn_self({ "limit", plain3.string(), "3", work.string() });
    status |= spawn_self({ "limit-bulk", plain3.string(), "3", work.string() });
    status |= spawn_self({ "plain", plain3.string(), "3", work.string() });
    status |= spawn_self({ "plain-bulk", plain3.string(), "3", work.string() });
    status |= spawn_self({ "multi", plain3.string(), "3", work.string() });
    status |= spawn_self({ "cache", plain3.string(), "3", work.string() });
    fs::remove_all(work);
    return status;
}
