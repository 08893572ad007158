#pragma once

#include "dravik/io_error.h"

#include <cstdint>
#include <string>
#include <variant>

namespace dravik {

// A failure of the envelope codec.
struct ProtobufError {
    std::string message;
    std::string text() const { return message; }
};

// The host text is neither a DNS name nor an address literal. Holds no details.
struct DnsError {
    std::string text() const { return "invalid dns name"; }
};

// The TLS client could not be created for a connection.
struct TlsError {
    std::string message;
    std::string text() const { return message; }
};

// The one error of the Cast client. Callers mostly use its text form: the
// variant name with what it carries in parentheses.
class CastError {
public:
    enum class Variant { Internal, Io, Protobuf, Serialization, Parsing, Dns, Tls, Namespace, Timeout };

    static CastError internal(std::string text) { return { Variant::Internal, std::move(text) }; }
    static CastError io(IoError error) { return CastError(std::move(error)); }
    static CastError protobuf(ProtobufError error) { return { Variant::Protobuf, std::move(error.message) }; }
    // A JSON reader's or writer's failure, or a record that did not decode.
    static CastError serialization(std::string text) { return { Variant::Serialization, std::move(text) }; }
    static CastError parsing(std::string text) { return { Variant::Parsing, std::move(text) }; }
    static CastError dns(DnsError error) { return { Variant::Dns, error.text() }; }
    static CastError tls(TlsError error) { return { Variant::Tls, std::move(error.message) }; }
    static CastError namespace_error(std::string text) { return { Variant::Namespace, std::move(text) }; }
    // A reply or a handshake that did not come in time; a read time-out ends
    // a reply wait with it, never with Io.
    static CastError timeout(std::string text) { return { Variant::Timeout, std::move(text) }; }

    Variant variant() const { return m_variant; }
    // The carried text: the fixed text of Internal and Parsing, the message of the others.
    const std::string& message() const { return m_text; }
    // Only for the Io variant.
    const IoError& io_error() const { return m_io; }
    bool is_io(IoKind kind) const { return m_variant == Variant::Io && m_io.kind == kind; }

    std::string text() const;

private:
    CastError(Variant variant, std::string text)
        : m_variant(variant)
        , m_text(std::move(text))
    {
    }
    explicit CastError(IoError error)
        : m_variant(Variant::Io)
        , m_text(error.text())
        , m_io(std::move(error))
    {
    }

    Variant m_variant;
    std::string m_text;
    IoError m_io;
};

std::string_view variant_name(CastError::Variant variant);

}
