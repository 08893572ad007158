#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dravik {

// What went wrong on the link, named the way callers search error texts for
// ("ConnectionAborted", "TimedOut", ...).
enum class IoKind {
    NotFound,
    PermissionDenied,
    ConnectionRefused,
    ConnectionReset,
    HostUnreachable,
    NetworkUnreachable,
    ConnectionAborted,
    NotConnected,
    AddrInUse,
    AddrNotAvailable,
    NetworkDown,
    BrokenPipe,
    WouldBlock,
    InvalidInput,
    InvalidData,
    TimedOut,
    Interrupted,
    Unsupported,
    UnexpectedEof,
    OutOfMemory,
    Other,
};

std::string_view io_kind_name(IoKind kind);

// An I/O failure of the socket or of the TLS layer above it. `os_code` is the
// errno when the system reported one.
struct IoError {
    IoKind kind { IoKind::Other };
    std::string message;
    std::optional<int> os_code;

    static IoError from_errno(int code);
    static IoError custom(IoKind kind, std::string message) { return { kind, std::move(message), std::nullopt }; }

    // "<Kind>: <message> (os error <n>)", or "<Kind>: <message>" without a number.
    std::string text() const;
};

IoKind io_kind_from_errno(int code);

}
