/*
 * Stores programmes as raw text bytes in large blocks, plus a pointer and six lengths for each,
 * and turns them back into views on request. push_back takes space from reserve_text and writes
 * the texts in a fixed order; operator[] walks the same order, so the two must change together.
 * Blocks never move or grow once allocated, which keeps the pointers held by records valid while
 * more programmes are added.
 */
#include "epg_streaming/parsed_records.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kemra::epg_streaming {

namespace {

std::optional<std::string> owned(const std::optional<std::string_view>& text)
{
    return text ? std::optional<std::string>(std::in_place, *text) : std::nullopt;
}

std::optional<std::string_view> viewed(const std::optional<std::string>& text)
{
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

}

ParsedProgram::ParsedProgram(const ProgramView& view)
    : stream_id(view.stream_id)
    , title(view.title)
    , start(view.start)
    , end(view.end)
    , subtitle(owned(view.subtitle))
    , description(owned(view.description))
{
}

ProgramView ParsedProgram::view() const
{
    return ProgramView { stream_id, title, start, end, viewed(subtitle), viewed(description) };
}

ProgramBatch::ProgramBatch(std::initializer_list<ProgramView> programs)
{
    m_records.reserve(programs.size());
    for (const auto& program : programs)
        push_back(program);
}

// Moving the block vector leaves the character arrays at their addresses, so the records' pointers
// stay valid. The source ends up as an empty batch that can be filled again.
ProgramBatch::ProgramBatch(ProgramBatch&& other) noexcept
    : m_records(std::move(other.m_records))
    , m_blocks(std::move(other.m_blocks))
    , m_block(std::exchange(other.m_block, 0))
    , m_used(std::exchange(other.m_used, 0))
{
    other.m_records.clear();
    other.m_blocks.clear();
}

ProgramBatch& ProgramBatch::operator=(ProgramBatch&& other) noexcept
{
    if (this != &other) {
        m_records = std::move(other.m_records);
        m_blocks = std::move(other.m_blocks);
        m_block = std::exchange(other.m_block, 0);
        m_used = std::exchange(other.m_used, 0);
        other.m_records.clear();
        other.m_blocks.clear();
    }
    return *this;
}

// Copied records would still point into the other batch's blocks, so each programme is appended
// anew into blocks of this batch.
ProgramBatch::ProgramBatch(const ProgramBatch& other)
{
    m_records.reserve(other.size());
    for (const auto& program : other)
        push_back(program);
}

ProgramBatch& ProgramBatch::operator=(const ProgramBatch& other)
{
    if (this != &other) {
        // Copying into a local first leaves this batch unchanged if an allocation throws.
        ProgramBatch copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// A programme's bytes are never split over two blocks. With 1,048,000 of 1,048,576 bytes used, a
// request for 1,000 does not fit in the remaining 576, so it starts the next block and those 576
// stay unused.
char* ProgramBatch::reserve_text(std::size_t bytes)
{
    if (m_block < m_blocks.size() && m_blocks[m_block].size - m_used >= bytes) {
        char* at = m_blocks[m_block].bytes.get() + m_used;
        m_used += bytes;
        return at;
    }
    // The next block that has room: a kept one after a clear, else a new one
    // (a programme larger than a block gets one of its own size).
    std::size_t next = m_blocks.empty() ? 0 : m_block + 1;
    // A kept block that is too small is not replaced: the larger one goes in before it, and the
    // kept one is next in turn. The insertion shifts only Block entries, not the text they own.
    if (next >= m_blocks.size() || m_blocks[next].size < bytes) {
        const std::size_t size = std::max(bytes, BLOCK_BYTES);
        Block block { std::unique_ptr<char[]>(new char[size]), size };
        if (next >= m_blocks.size())
            m_blocks.push_back(std::move(block));
        else
            m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(next), std::move(block));
    }
    m_block = next;
    m_used = bytes;
    return m_blocks[m_block].bytes.get();
}

void ProgramBatch::push_back(const ProgramView& program, std::string_view stream_id)
{
    const std::string_view texts[6] = { stream_id, program.title, program.start, program.end,
        program.subtitle.value_or(std::string_view {}), program.description.value_or(std::string_view {}) };
    std::size_t total = 0;
    for (const auto& text : texts)
        total += text.size();
    Record record {};
    char* at = total == 0 ? nullptr : reserve_text(total);
    record.text = at;
    for (std::size_t i = 0; i < 6; ++i) {
        if (!texts[i].empty())
            std::memcpy(at, texts[i].data(), texts[i].size());
        at += texts[i].size();
        record.lengths[i] = static_cast<std::uint32_t>(texts[i].size());
    }
    // An absent text took no bytes above; the marker tells it apart from a present but empty one,
    // whose length is 0.
    if (!program.subtitle)
        record.lengths[4] = ABSENT;
    if (!program.description)
        record.lengths[5] = ABSENT;
    m_records.push_back(record);
}

void ProgramBatch::push_back(const ProgramView& program)
{
    push_back(program, program.stream_id);
}

// Views taken earlier must not be used after this, since larger blocks are freed and the others
// get overwritten.
void ProgramBatch::clear()
{
    m_records.clear();
    // Blocks of a programme larger than usual are not worth keeping.
    std::erase_if(m_blocks, [](const Block& block) { return block.size != BLOCK_BYTES; });
    m_block = 0;
    m_used = 0;
}

ProgramView ProgramBatch::operator[](std::size_t index) const
{
    const Record& record = m_records[index];
    const char* at = record.text;
    // Each call moves `at` past its text, so the calls must follow the stored order: with lengths
    // 3 and 5, the title starts at byte 3 and the start time at byte 8.
    auto take = [&](std::uint32_t length) {
        std::string_view text(at, length);
        at += length;
        return text;
    };
    auto take_optional = [&](std::uint32_t length) {
        return length == ABSENT ? std::nullopt : std::optional<std::string_view>(take(length));
    };
    ProgramView view;
    view.stream_id = take(record.lengths[0]);
    view.title = take(record.lengths[1]);
    view.start = take(record.lengths[2]);
    view.end = take(record.lengths[3]);
    view.subtitle = take_optional(record.lengths[4]);
    view.description = take_optional(record.lengths[5]);
    return view;
}

}
