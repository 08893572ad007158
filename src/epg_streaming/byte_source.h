#pragma once

#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kemra::epg_streaming {

// A blocking source of bytes: a download, a file, a decoder. read() answers the
// count written into the buffer; 0 means the end.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual Result<std::size_t> read(std::span<char> buffer) = 0;
};

// Bytes already taken from a source, handed out again before the rest of it.
class PrefixedSource final : public ByteSource {
public:
    PrefixedSource(std::vector<char> prefix, ByteSource& rest)
        : m_prefix(std::move(prefix))
        , m_rest(rest)
    {
    }

    Result<std::size_t> read(std::span<char> buffer) override;

private:
    std::vector<char> m_prefix;
    std::size_t m_position = 0;
    ByteSource& m_rest;
};

// A fixed text, for tests and small inputs.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string data, std::size_t max_read = SIZE_MAX)
        : m_data(std::move(data))
        , m_max_read(max_read)
    {
    }

    Result<std::size_t> read(std::span<char> buffer) override;

private:
    std::string m_data;
    std::size_t m_position = 0;
    std::size_t m_max_read;
};

// Reads a source until `wanted` bytes are collected or it ends; an error ends early.
struct CollectedBytes {
    std::vector<char> bytes;
    bool ended = false;
    std::optional<Error> error;
};
CollectedBytes collect_bytes(ByteSource& source, std::size_t wanted);

}
