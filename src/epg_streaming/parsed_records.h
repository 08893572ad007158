#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::epg_streaming {

// One guide channel kept for the source's channel table.
struct ParsedChannel {
    std::string id;
    std::string display_name;
    std::optional<std::string> icon_url;
};

// One programme copy as views into texts it does not own (a batch's storage,
// the parser's programme in progress, a ParsedProgram), valid while their
// owner lives and keeps them. `stream_id`
// holds the guide's channel reference until it is matched, then the receiving
// stream.
struct ProgramView {
    std::string_view stream_id;
    std::string_view title;
    std::string_view start;
    std::string_view end;
    std::optional<std::string_view> subtitle;
    std::optional<std::string_view> description;
};

// A programme that owns its texts, for one that must outlive a batch.
struct ParsedProgram {
    std::string stream_id;
    std::string title;
    std::string start;
    std::string end;
    std::optional<std::string> subtitle;
    std::optional<std::string> description;

    ParsedProgram() = default;
    explicit ParsedProgram(const ProgramView& view);
    ProgramView view() const;
};

// A batch of programme copies. Their texts lie end to end in a few large
// blocks the batch owns, so a copy costs one small record and its bytes rather
// than a heap block per text; a cleared batch fills the same blocks again.
class ProgramBatch {
public:
    // Yields each programme's view in order.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = ProgramView;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = ProgramView;

        const_iterator() = default;
        ProgramView operator*() const { return (*m_batch)[m_index]; }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            auto copy = *this;
            ++m_index;
            return copy;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        friend class ProgramBatch;
        const_iterator(const ProgramBatch* batch, std::size_t index)
            : m_batch(batch)
            , m_index(index)
        {
        }
        const ProgramBatch* m_batch = nullptr;
        std::size_t m_index = 0;
    };

    ProgramBatch() = default;
    ProgramBatch(std::initializer_list<ProgramView> programs);
    ProgramBatch(ProgramBatch&& other) noexcept;
    ProgramBatch& operator=(ProgramBatch&& other) noexcept;
    ProgramBatch(const ProgramBatch& other);
    ProgramBatch& operator=(const ProgramBatch& other);
    ~ProgramBatch() = default;

    // Copies the programme's texts in.
    void push_back(const ProgramView& program);
    void push_back(const ParsedProgram& program) { push_back(program.view()); }
    // The programme's texts, filed under `stream_id` instead of its own.
    void push_back(const ProgramView& program, std::string_view stream_id);

    std::size_t size() const { return m_records.size(); }
    bool empty() const { return m_records.empty(); }
    void reserve(std::size_t count) { m_records.reserve(count); }
    // Drops the programmes and keeps the storage for the next ones.
    void clear();

    ProgramView operator[](std::size_t index) const;
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, m_records.size() }; }

private:
    static constexpr std::uint32_t ABSENT = 0xFFFF'FFFF;
    static constexpr std::size_t BLOCK_BYTES = 1 << 20;

    // A programme's six texts in the order of ProgramView, end to end at `text`.
    struct Record {
        const char* text;
        std::uint32_t lengths[6];
    };
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size;
    };

    char* reserve_text(std::size_t bytes);

    std::vector<Record> m_records;
    std::vector<Block> m_blocks;
    std::size_t m_block = 0; // the block being filled
    std::size_t m_used = 0;  // bytes taken in it
};

inline constexpr std::size_t PROGRAM_BATCH_SIZE = 25'000;
inline constexpr std::uint64_t PROGRESS_INTERVAL_PROGRAMS = 125'000;

}
