#pragma once

#include "dravik/io_error.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace dravik {

// What a read gave: some bytes (0 at the end of the stream) or a failure.
struct ReadOutcome {
    std::size_t count { 0 };
    std::optional<IoError> error;
};

// The byte link under the message manager: the device's TLS stream, or an
// in-memory stand-in in tests. Not thread-safe; the message manager's stream
// lock serialises every call.
class ByteStream {
public:
    virtual ~ByteStream() = default;

    // A read that waits past the read time-out fails with WouldBlock or TimedOut.
    virtual ReadOutcome read(std::span<std::uint8_t> buffer) = 0;
    // Writes every byte or fails; whatever was written stays written.
    virtual std::optional<IoError> write_all(std::span<const std::uint8_t> data) = 0;
    // No duration: reads wait without limit.
    virtual std::optional<IoError> set_read_timeout(std::optional<std::chrono::milliseconds> timeout) = 0;
    virtual std::optional<std::chrono::milliseconds> read_timeout() const = 0;
};

}
