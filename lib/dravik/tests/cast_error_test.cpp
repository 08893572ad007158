/*
 * Checks the text a CastError turns into and the kind an IoError gets from a system error number.
 * Both tests walk a table of cases, so covering a new form means adding a row. The error numbers
 * and system texts in the rows are those of Linux.
 */
#include "dravik/cast_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace dravik {
namespace {

TEST(CastError, TextForms)
{
    struct Case {
        CastError error;
        const char* text;
    };
    // Internal, Parsing, Namespace and Timeout put their text in double quotes; the other variants
    // print it bare. The second row shows the escaping: the two quotes and the one backslash in it
    // gain a backslash each.
    const Case cases[] = {
        { CastError::internal("Binary payload is not supported!"), R"(Internal("Binary payload is not supported!"))" },
        { CastError::internal(R"(say "hi" \ bye)"), R"(Internal("say \"hi\" \\ bye"))" },
        { CastError::parsing("Bad metadataType 7"), R"(Parsing("Bad metadataType 7"))" },
        { CastError::namespace_error("x"), R"(Namespace("x"))" },
        { CastError::timeout("x"), R"(Timeout("x"))" },
        { CastError::io(IoError::from_errno(ECONNABORTED)),
            "Io(ConnectionAborted: Software caused connection abort (os error 103))" },
        { CastError::io(IoError::custom(IoKind::UnexpectedEof, "end of stream")), "Io(UnexpectedEof: end of stream)" },
        { CastError::protobuf({ "message CastMessage is missing required fields" }),
            "Protobuf(message CastMessage is missing required fields)" },
        { CastError::serialization("missing field `volume`"), "Serialization(missing field `volume`)" },
        { CastError::dns({}), "Dns(invalid dns name)" },
        { CastError::tls({ "no context" }), "Tls(no context)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.text(), c.text);
}

TEST(CastError, SystemErrorsKeepTheirKindNames)
{
    struct Case {
        int code;
        IoKind kind;
        const char* name;
    };
    // EIO is the row for the fallback kind: it comes out as Other, yet the text still has to carry
    // its number.
    const Case cases[] = {
        { ECONNABORTED, IoKind::ConnectionAborted, "ConnectionAborted" },
        { ECONNRESET, IoKind::ConnectionReset, "ConnectionReset" },
        { EPIPE, IoKind::BrokenPipe, "BrokenPipe" },
        { ETIMEDOUT, IoKind::TimedOut, "TimedOut" },
        { EAGAIN, IoKind::WouldBlock, "WouldBlock" },
        { ECONNREFUSED, IoKind::ConnectionRefused, "ConnectionRefused" },
        { EINVAL, IoKind::InvalidInput, "InvalidInput" },
        { EHOSTUNREACH, IoKind::HostUnreachable, "HostUnreachable" },
        { EIO, IoKind::Other, "Other" },
    };
    for (const auto& c : cases) {
        IoError error = IoError::from_errno(c.code);
        EXPECT_EQ(error.kind, c.kind);
        // rfind from position 0 can match at the start alone, so this tests a prefix. The system's
        // own wording between the kind name and the number is left unchecked.
        EXPECT_EQ(error.text().rfind(std::string(c.name) + ": ", 0), 0u) << error.text();
        EXPECT_NE(error.text().find(" (os error " + std::to_string(c.code) + ")"), std::string::npos);
    }
}

}
}
