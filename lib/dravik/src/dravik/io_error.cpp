/*
 * Maps errno codes to IoKind values and renders errors as text. from_errno joins the two halves:
 * io_kind_from_errno picks the kind, strerror gives the message, and the code is kept for text()
 * to append.
 */
#include "dravik/io_error.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace dravik {

std::string_view io_kind_name(IoKind kind)
{
    switch (kind) {
    case IoKind::NotFound: return "NotFound";
    case IoKind::PermissionDenied: return "PermissionDenied";
    case IoKind::ConnectionRefused: return "ConnectionRefused";
    case IoKind::ConnectionReset: return "ConnectionReset";
    case IoKind::HostUnreachable: return "HostUnreachable";
    case IoKind::NetworkUnreachable: return "NetworkUnreachable";
    case IoKind::ConnectionAborted: return "ConnectionAborted";
    case IoKind::NotConnected: return "NotConnected";
    case IoKind::AddrInUse: return "AddrInUse";
    case IoKind::AddrNotAvailable: return "AddrNotAvailable";
    case IoKind::NetworkDown: return "NetworkDown";
    case IoKind::BrokenPipe: return "BrokenPipe";
    case IoKind::WouldBlock: return "WouldBlock";
    case IoKind::InvalidInput: return "InvalidInput";
    case IoKind::InvalidData: return "InvalidData";
    case IoKind::TimedOut: return "TimedOut";
    case IoKind::Interrupted: return "Interrupted";
    case IoKind::Unsupported: return "Unsupported";
    case IoKind::UnexpectedEof: return "UnexpectedEof";
    case IoKind::OutOfMemory: return "OutOfMemory";
    case IoKind::Other: return "Other";
    }
    // Reached only by a value outside the enumerators. With no default label in the switch, a
    // compiler can warn when a new kind lacks its name.
    return "Other";
}

// InvalidData and UnexpectedEof come from no errno; the frame reader makes them through custom.
IoKind io_kind_from_errno(int code)
{
    switch (code) {
    case ENOENT: return IoKind::NotFound;
    case EPERM:
    case EACCES: return IoKind::PermissionDenied;
    case ECONNREFUSED: return IoKind::ConnectionRefused;
    case ECONNRESET: return IoKind::ConnectionReset;
    case EHOSTUNREACH: return IoKind::HostUnreachable;
    case ENETUNREACH: return IoKind::NetworkUnreachable;
    case ECONNABORTED: return IoKind::ConnectionAborted;
    case ENOTCONN: return IoKind::NotConnected;
    case EADDRINUSE: return IoKind::AddrInUse;
    case EADDRNOTAVAIL: return IoKind::AddrNotAvailable;
    case ENETDOWN: return IoKind::NetworkDown;
    case EPIPE: return IoKind::BrokenPipe;
    // On Linux EWOULDBLOCK has the same value, so a case of its own would be a duplicate.
    case EAGAIN: return IoKind::WouldBlock;
    case EINVAL: return IoKind::InvalidInput;
    case ETIMEDOUT: return IoKind::TimedOut;
    case EINTR: return IoKind::Interrupted;
    case ENOSYS:
    case EOPNOTSUPP: return IoKind::Unsupported;
    case ENOMEM: return IoKind::OutOfMemory;
    // The kind is lost for an unlisted code, but from_errno still keeps the number in os_code.
    default: return IoKind::Other;
    }
}

// The code has to be taken right after the failed call, before another one overwrites errno. The
// message is copied at once, since strerror may reuse its buffer.
IoError IoError::from_errno(int code)
{
    return { io_kind_from_errno(code), std::strerror(code), code };
}

std::string IoError::text() const
{
    // On Linux a refused connection reads "ConnectionRefused: Connection refused (os error 111)".
    if (os_code)
        return fmt::format("{}: {} (os error {})", io_kind_name(kind), message, *os_code);
    return fmt::format("{}: {}", io_kind_name(kind), message);
}

}
