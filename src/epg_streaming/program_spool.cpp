/*
 * Holds batches in a temporary file without a name, which the system removes once its descriptor
 * is closed. append() encodes programmes into a memory buffer that flush() writes out as it fills,
 * and records where each batch lies. read_batch() decodes one batch from that extent with
 * ExtentReader, taking the fields in the order append() put them. Reads see only the file, so
 * finish_writing() must come after the last append and before the first read.
 */
#include "epg_streaming/program_spool.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace kemra::epg_streaming {

namespace {

constexpr std::size_t WRITE_BUFFER_BYTES = 1 << 20;
constexpr std::size_t READ_WINDOW_BYTES = 1 << 20;
// Stands in place of a length for a missing optional text; a present but empty text has length 0.
constexpr std::uint32_t ABSENT = 0xFFFF'FFFF;

// Reads errno, so it must be called before anything else can change it.
Error system_error(const char* what)
{
    return Error::format("{}: {}", what, std::strerror(errno));
}

// Bytes go out in the machine's own order, which ExtentReader::u32 copies back the same way.
void put_u32(std::vector<char>& out, std::uint32_t value)
{
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    out.insert(out.end(), bytes, bytes + 4);
}

void put_text(std::vector<char>& out, std::string_view text)
{
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

void put_optional(std::vector<char>& out, const std::optional<std::string_view>& text)
{
    if (!text)
        put_u32(out, ABSENT);
    else
        put_text(out, *text);
}

// One batch's bytes read through a window of bounded size, so that decoding a
// batch costs its programmes and not also a copy of all its encoded bytes.
class ExtentReader {
public:
    ExtentReader(int fd, std::uint64_t offset, std::uint64_t size)
        : m_fd(fd)
        , m_next(offset)
        , m_left(size)
    {
    }

    bool u32(std::uint32_t& value)
    {
        if (!ensure(4))
            return false;
        std::memcpy(&value, m_window.data() + m_pos, 4);
        m_pos += 4;
        return true;
    }

    bool text(std::string& out)
    {
        std::uint32_t size;
        if (!u32(size) || !ensure(size))
            return false;
        out.assign(m_window.data() + m_pos, size);
        m_pos += size;
        return true;
    }

    bool optional(std::optional<std::string>& out)
    {
        std::uint32_t size;
        if (!u32(size))
            return false;
        if (size == ABSENT) {
            out.reset();
            return true;
        }
        if (!ensure(size))
            return false;
        // Assigning to an existing string lets its storage be reused from one programme to the
        // next.
        if (out)
            out->assign(m_window.data() + m_pos, size);
        else
            out.emplace(m_window.data() + m_pos, size);
        m_pos += size;
        return true;
    }

    // Why the bytes ran out, when it was the file and not the batch's own lengths.
    const std::optional<Error>& error() const { return m_error; }

private:
    // Makes `count` bytes available at m_pos; false when the extent or the file ends first.
    bool ensure(std::size_t count)
    {
        const std::size_t available = m_window.size() - m_pos;
        if (available >= count)
            return true;
        // A length that runs past the extent fails here, before the window grows, and leaves
        // m_error empty. With 10 bytes available, 50 asked for and 25 left in the extent, the
        // missing 40 exceed 25.
        if (count - available > m_left)
            return false;
        // Used bytes are dropped and the unread tail moves to the front, so a text that straddles
        // two reads ends up contiguous.
        m_window.erase(m_window.begin(), m_window.begin() + static_cast<std::ptrdiff_t>(m_pos));
        m_pos = 0;
        // Reads at least a full window where the extent has that much, and more for a larger text,
        // but never goes beyond the extent into the next batch.
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(m_left, std::max(count - available, READ_WINDOW_BYTES)));
        const std::size_t at = m_window.size();
        m_window.resize(at + wanted);
        std::size_t done = 0;
        while (done < wanted) {
            ssize_t got = ::pread(m_fd, m_window.data() + at + done, wanted - done, static_cast<off_t>(m_next + done));
            if (got < 0 && errno == EINTR)
                continue;
            // pread may return fewer bytes than asked, hence the loop; 0 means the file ended, and
            // errno has no meaning then.
            if (got <= 0) {
                m_error = got < 0 ? system_error("Failed to read EPG spool file") : Error { "EPG spool file is short" };
                return false;
            }
            done += static_cast<std::size_t>(got);
        }
        m_next += wanted;
        m_left -= wanted;
        return true;
    }

    int m_fd;
    // File offset of the first byte not yet loaded into the window.
    std::uint64_t m_next;
    // Bytes of the extent not yet loaded; unread bytes in the window are not counted.
    std::uint64_t m_left;
    std::vector<char> m_window;
    std::size_t m_pos = 0;
    std::optional<Error> m_error;
};

Result<int> open_unnamed(const std::filesystem::path& folder)
{
    // A failure here needs no handling, because opening a file in the folder then fails and is
    // reported.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // File systems without O_TMPFILE: a private name, removed at once.
    std::string pattern = (folder / "epg-spool-XXXXXX").string();
    // mkostemp writes the chosen name into `pattern`, which unlink then uses. The file stays
    // usable through the descriptor after its name is gone.
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return system_error("Failed to create EPG spool file");
    ::unlink(pattern.c_str());
    return fd;
}

}

Result<ProgramSpool> ProgramSpool::create(const std::filesystem::path& folder)
{
    int fd = KEMRA_TRY(open_unnamed(folder));
    return ProgramSpool(fd);
}

ProgramSpool::ProgramSpool(int fd)
    : m_fd(fd)
{
    // The buffer is flushed only after a whole programme, so the extra room lets it pass the
    // threshold a little without reallocating.
    m_buffer.reserve(WRITE_BUFFER_BYTES + 4096);
}

// The source's descriptor becomes -1, so that only one object closes it.
ProgramSpool::ProgramSpool(ProgramSpool&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_buffer(std::move(other.m_buffer))
    , m_batches(std::move(other.m_batches))
    , m_written(other.m_written)
{
}

ProgramSpool& ProgramSpool::operator=(ProgramSpool&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_buffer = std::move(other.m_buffer);
        m_batches = std::move(other.m_batches);
        m_written = other.m_written;
    }
    return *this;
}

ProgramSpool::~ProgramSpool()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<void> ProgramSpool::flush()
{
    std::size_t done = 0;
    // write may accept only part of the buffer, so the loop carries on from the bytes already
    // taken.
    while (done < m_buffer.size()) {
        ssize_t written = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return system_error("Failed to write EPG spool file");
        }
        done += static_cast<std::size_t>(written);
    }
    // Moving the count from the buffer to m_written leaves their sum unchanged, and append()
    // relies on that sum as the file position.
    m_written += m_buffer.size();
    m_buffer.clear();
    return {};
}

Result<void> ProgramSpool::append(const ProgramBatch& batch)
{
    // Buffered bytes count towards the offset: with 1,048,600 written and 400 buffered, the batch
    // starts at 1,049,000, even if a flush happens midway through it.
    std::uint64_t before = m_written + m_buffer.size();
    put_u32(m_buffer, static_cast<std::uint32_t>(batch.size()));
    for (const auto& program : batch) {
        put_text(m_buffer, program.stream_id);
        put_text(m_buffer, program.title);
        put_text(m_buffer, program.start);
        put_text(m_buffer, program.end);
        put_optional(m_buffer, program.subtitle);
        put_optional(m_buffer, program.description);
        if (m_buffer.size() >= WRITE_BUFFER_BYTES)
            KEMRA_TRY(flush());
    }
    m_batches.push_back(Extent { before, m_written + m_buffer.size() - before });
    return {};
}

Result<void> ProgramSpool::finish_writing()
{
    KEMRA_TRY(flush());
    // clear() would keep the capacity; swapping with an empty vector gives up the buffer's memory.
    std::vector<char>().swap(m_buffer);
    return {};
}

Result<ProgramBatch> ProgramSpool::read_batch(std::size_t index) const
{
    if (index >= m_batches.size())
        return Error { "EPG spool has no such batch" };
    const Extent& extent = m_batches[index];
    ExtentReader reader(m_fd, extent.offset, extent.size);
    // Prefers the read error when there is one; otherwise the stored lengths did not fit the
    // extent.
    auto damaged = [&] { return reader.error() ? *reader.error() : Error { "EPG spool file is damaged" }; };
    std::uint32_t count = 0;
    if (!reader.u32(count))
        return damaged();
    ProgramBatch batch;
    batch.reserve(count);
    // One programme's texts are read into the same strings each time, then copied into the batch.
    ParsedProgram program;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!reader.text(program.stream_id) || !reader.text(program.title) || !reader.text(program.start)
            || !reader.text(program.end) || !reader.optional(program.subtitle) || !reader.optional(program.description))
            return damaged();
        batch.push_back(program);
    }
    return batch;
}

}
