/*
 * Sets up the process's logging: every logger made here writes to one shared folding sink, which
 * passes lines on to the terminal, a dated file and an in-memory stream, as configured. Repeats
 * are folded before the outputs, while long lines are cut by the formatter of each written output.
 * init swaps the outputs and moves existing loggers over; loggers made later take what it left.
 * The stream collects records in a batch and wakes its reader, which then takes the batch whole.
 */
#include "core/log.h"

#include "core/dated_file_sink.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <string_view>
#include <vector>

namespace kemra::log {

namespace {

// Keeps the start of a line longer than MAX_LINE_BYTES and says how much of it
// was dropped, so one huge value cannot fill the disk or the terminal.
class LineCapFormatter final : public spdlog::formatter {
public:
    explicit LineCapFormatter(std::unique_ptr<spdlog::formatter> inner)
        : m_inner(std::move(inner))
    {
    }

    // Cuts twice: the message before formatting, then the finished line with its prefix. Were the
    // limit 100, a 150-byte message under a 40-byte prefix would leave 50 bytes unformatted and
    // give 140 formatted ones; the full length is 190, so 100 are kept and the note says 90 were
    // dropped.
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override
    {
        // The buffer may already hold text, so every position below counts from here.
        const std::size_t start = dest.size();
        std::size_t unformatted = 0;
        if (msg.payload.size() > MAX_LINE_BYTES) {
            // No more of the message than could be kept is ever formatted.
            auto shortened = msg;
            shortened.payload = spdlog::string_view_t(msg.payload.data(), MAX_LINE_BYTES);
            unformatted = msg.payload.size() - MAX_LINE_BYTES;
            m_inner->format(shortened, dest);
            // The inner formatter records the colour range in the message it was given, here the
            // copy; the sink looks for it in the original.
            msg.color_range_start = shortened.color_range_start;
            msg.color_range_end = shortened.color_range_end;
        } else {
            m_inner->format(msg, dest);
        }

        std::string_view formatted(dest.data() + start, dest.size() - start);
        std::size_t line_end = formatted.size();
        // The line ending is set aside: it does not count towards the limit and goes back on after
        // the note.
        while (line_end > 0 && (formatted[line_end - 1] == '\n' || formatted[line_end - 1] == '\r'))
            --line_end;
        std::size_t length = line_end + unformatted;
        if (length <= MAX_LINE_BYTES)
            return;

        // Never half a UTF-8 character.
        std::size_t kept = MAX_LINE_BYTES;
        // Bytes of the form 10xxxxxx continue a character. If the cut falls between the two bytes
        // of "é" (C3 A9), it steps back from A9 to C3 and drops both.
        while (kept > 0 && (static_cast<unsigned char>(formatted[kept]) & 0xC0) == 0x80)
            --kept;
        // Copied out because `formatted` points into dest, which is about to be shortened and
        // written over.
        std::string eol(formatted.substr(line_end));
        dest.resize(start + kept);
        fmt::format_to(std::back_inserter(dest), " [line cut: {} bytes dropped]{}", length - kept, eol);
        // A colour range must not reach past the kept text into the note.
        msg.color_range_start = std::min(msg.color_range_start, start + kept);
        msg.color_range_end = std::min(msg.color_range_end, start + kept);
    }

    std::unique_ptr<spdlog::formatter> clone() const override
    {
        return std::make_unique<LineCapFormatter>(m_inner->clone());
    }

private:
    std::unique_ptr<spdlog::formatter> m_inner;
};

// Lines that repeat the one before them (same logger, level and text) reach
// the outputs once: the first as it comes, then, when a different line arrives
// or the outputs are replaced, one note "(repeated N times)" counting the whole
// run. A loop that logs the same line for each of its items leaves two lines.
class RepeatFoldingSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit RepeatFoldingSink(std::vector<spdlog::sink_ptr> outputs)
        : m_outputs(std::move(outputs))
    {
    }

    // Writes the note of a run still open when the sink is replaced; its count would be lost
    // otherwise.
    ~RepeatFoldingSink() override
    {
        std::lock_guard lock(mutex_);
        note_repeats();
    }

protected:
    // base_sink calls this with mutex_ held, which guards the run's fields. The lines A, A, A, B
    // come out as A, "(repeated 3 times)", B.
    void sink_it_(const spdlog::details::log_msg& message) override
    {
        std::string_view name(message.logger_name.data(), message.logger_name.size());
        std::string_view text(message.payload.data(), message.payload.size());
        if (m_count > 0 && message.level == m_level && name == m_name && text == m_text) {
            ++m_count;
            m_last_time = message.time;
            return;
        }
        // Has to come before the fields are overwritten, since the note is written with the old
        // run's name, level and time.
        note_repeats();
        // Copies, because the message only views text that may be gone after this call.
        m_name = name;
        m_text = text;
        m_level = message.level;
        m_last_time = message.time;
        m_count = 1;
        deliver(message);
    }

    void flush_() override
    {
        // An open run stays open over a flush; its note still waits for a different line.
        for (auto& output : m_outputs)
            output->flush();
    }

private:
    void deliver(const spdlog::details::log_msg& message)
    {
        // The outputs are called directly, not through a logger, so their own levels have to be
        // checked here.
        for (auto& output : m_outputs) {
            if (output->should_log(message.level))
                output->log(message);
        }
    }

    void note_repeats()
    {
        // A run of one has already been written in full and needs no note.
        if (m_count > 1) {
            auto note = fmt::format("(repeated {} times)", m_count);
            spdlog::details::log_msg message(m_last_time, spdlog::source_loc {}, m_name, m_level, note);
            deliver(message);
        }
        m_count = 0;
    }

    std::vector<spdlog::sink_ptr> m_outputs;
    std::string m_name;
    std::string m_text;
    spdlog::level::level_enum m_level { spdlog::level::off };
    spdlog::log_clock::time_point m_last_time;
    std::size_t m_count { 0 };
};

// The stream's output. Its first step is one atomic load, taken before any
// lock, so a detached stream costs a line nothing more.
class StreamSink final : public spdlog::sinks::sink {
public:
    void log(const spdlog::details::log_msg& message) override
    {
        // The silence count belongs to the calling thread, so lines of other threads still get
        // through.
        if (!m_attached.load(std::memory_order_acquire) || s_silenced > 0)
            return;
        std::function<void()> wake;
        {
            std::lock_guard lock(m_mutex);
            // Asked again under the lock, because detach may have run since the first look.
            if (!m_attached.load(std::memory_order_relaxed))
                return;
            // A reader that falls behind costs a bounded number of records; further lines are only
            // counted.
            if (m_batch.records.size() >= STREAM_BATCH_LIMIT) {
                ++m_batch.dropped;
                return;
            }
            std::string_view payload(message.payload.data(), std::min(message.payload.size(), MAX_LINE_BYTES));
            m_batch.records.push_back({ message.level, std::string(message.logger_name.data(), message.logger_name.size()),
                std::string(payload) });
            // One wake per batch: five lines logged before the reader calls take wake it once.
            if (!m_woken) {
                m_woken = true;
                wake = m_wake;
            }
        }
        // Called after m_mutex is released, so wake may take the batch itself. It runs on the
        // logging thread while the folding sink's lock is held, so it must not log through these
        // loggers there.
        if (wake)
            wake();
    }
    // Records carry level, name and text separately, so there is nothing to flush or format.
    void flush() override { }
    void set_pattern(const std::string&) override { }
    void set_formatter(std::unique_ptr<spdlog::formatter>) override { }

    // Starts from an empty batch, so a new reader sees no lines meant for the one before.
    void attach(std::function<void()> wake)
    {
        std::lock_guard lock(m_mutex);
        m_wake = std::move(wake);
        m_batch = {};
        m_woken = false;
        m_attached.store(true, std::memory_order_release);
    }

    // A wake that log has already copied out can still run after this returns, so what it captures
    // has to live longer than that.
    void detach()
    {
        std::lock_guard lock(m_mutex);
        m_attached.store(false, std::memory_order_release);
        m_wake = nullptr;
        m_batch = {};
        m_woken = false;
    }

    bool attached() const { return m_attached.load(std::memory_order_acquire); }

    StreamBatch take()
    {
        std::lock_guard lock(m_mutex);
        // Lets the next line wake the reader again for the batch that starts now.
        m_woken = false;
        return std::exchange(m_batch, {});
    }

    // A count and not a flag, so that silences can nest.
    static thread_local int s_silenced;

private:
    std::atomic<bool> m_attached { false };
    std::mutex m_mutex;
    std::function<void()> m_wake;
    StreamBatch m_batch;
    bool m_woken { false };
};

thread_local int StreamSink::s_silenced = 0;

StreamSink& stream_sink()
{
    // Never destroyed: loggers of threads that end after main may still reach it.
    static auto* instance = new StreamSink;
    return *instance;
}

spdlog::sink_ptr stream_output()
{
    // The empty deleter lets the sink lists share the instance without ever deleting it.
    return spdlog::sink_ptr(&stream_sink(), [](spdlog::sinks::sink*) {});
}

// %^ and %$ enclose the coloured part, here the level.
constexpr const char* PATTERN = "[%Y-%m-%d %H:%M:%S.%e] [%^%l%$] [%n] %v";

std::unique_ptr<spdlog::formatter> line_formatter()
{
    return std::make_unique<LineCapFormatter>(
        std::make_unique<spdlog::pattern_formatter>(PATTERN, spdlog::pattern_time_type::local));
}

// A sink owns its formatter, so each one gets a new one.
spdlog::sink_ptr with_line_formatter(spdlog::sink_ptr sink)
{
    sink->set_formatter(line_formatter());
    return sink;
}

// The process-wide log outputs, which every logger reaches through one
// folding sink. Guarded because modules create their loggers lazily from any
// thread.
struct Outputs {
    std::mutex mutex;
    // What loggers write to until init is called: plain stdout, at level info.
    std::vector<spdlog::sink_ptr> sinks { with_line_formatter(std::make_shared<spdlog::sinks::stdout_sink_mt>()) };
    // The same sink as in `sinks`, kept under its own type so that current_file can ask for its
    // path; null when no folder is set.
    std::shared_ptr<DatedFileSink> file;
    // Must stay declared after `sinks`, which it copies: members are initialised in the order they
    // are declared.
    spdlog::sink_ptr entry = std::make_shared<RepeatFoldingSink>(sinks);
    spdlog::level::level_enum level = spdlog::level::info;
};

Outputs& outputs()
{
    static Outputs instance;
    return instance;
}

}

// Call it while no other thread is logging, because the sink lists of existing loggers are
// replaced without a lock that logging would take. It also resets levels given earlier through
// set_level.
void init(const LogConfig& config)
{
    auto& out = outputs();
    std::lock_guard lock(out.mutex);
    out.sinks.clear();
    out.file.reset();
    if (config.to_stdout) {
        auto mode = config.stdout_colours ? spdlog::color_mode::automatic : spdlog::color_mode::never;
        out.sinks.push_back(std::make_shared<spdlog::sinks::stdout_color_sink_mt>(mode));
    }
    if (!config.folder.empty()) {
        out.file = std::make_shared<DatedFileSink>(config.folder, config.file_stem, config.max_file_bytes);
        out.sinks.push_back(out.file);
    }
    for (auto& sink : out.sinks)
        with_line_formatter(sink);
    if (config.stream)
        out.sinks.push_back(stream_output());
    // Takes a copy of the list, so a change to `sinks` needs a new entry to have an effect. The
    // previous one goes when its last logger lets go of it, writing its pending note to the old
    // outputs.
    out.entry = std::make_shared<RepeatFoldingSink>(out.sinks);
    out.level = config.level;
    spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& existing) {
        existing->sinks() = { out.entry };
        existing->set_level(out.level);
    });
}

std::shared_ptr<spdlog::logger> logger(const std::string& name)
{
    // The usual case, answered without taking the lock of the outputs.
    if (auto existing = spdlog::get(name))
        return existing;
    auto& out = outputs();
    std::lock_guard lock(out.mutex);
    // Another thread may have registered the name while this one waited for the lock, and spdlog
    // throws when a name is registered twice.
    if (auto existing = spdlog::get(name))
        return existing;
    auto created = std::make_shared<spdlog::logger>(name, out.entry);
    created->set_level(out.level);
    // Warnings and worse are flushed at once; lower levels may wait in a buffer.
    created->flush_on(spdlog::level::warn);
    spdlog::register_logger(created);
    return created;
}

void set_level(const std::string& name, spdlog::level::level_enum level)
{
    // Creates the logger if it does not exist yet, so a level can be set before its module first
    // logs.
    logger(name)->set_level(level);
}

std::filesystem::path current_file()
{
    auto& out = outputs();
    std::lock_guard lock(out.mutex);
    // An empty path means that no log file is in use.
    return out.file ? out.file->path() : std::filesystem::path {};
}

}

namespace kemra::log {

void attach_stream(std::function<void()> wake)
{
    stream_sink().attach(std::move(wake));
}

void detach_stream()
{
    stream_sink().detach();
}

bool stream_attached()
{
    return stream_sink().attached();
}

StreamBatch take_stream_batch()
{
    return stream_sink().take();
}

StreamSilence::StreamSilence()
{
    ++StreamSink::s_silenced;
}

// Has to run on the thread that made the object, since it lowers that thread's own count.
StreamSilence::~StreamSilence()
{
    --StreamSink::s_silenced;
}

}
