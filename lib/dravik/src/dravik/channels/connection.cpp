/*
 * Sends the fixed CONNECT and CLOSE payloads on the connection namespace and sorts incoming
 * payloads by their type. Sending goes through the shared message manager, whose result is
 * returned unchanged.
 */
#include "dravik/channels/connection.h"

namespace dravik {

namespace {

constexpr std::string_view CONNECT_PAYLOAD = R"({"type":"CONNECT","userAgent":"Dravik"})";
constexpr std::string_view CLOSE_PAYLOAD = R"({"type":"CLOSE","userAgent":"Dravik"})";

}

Result<void> ConnectionChannel::send_connect(std::string destination) const
{
    return m_manager->send_cast_message(
        text_message(CONNECTION_NAMESPACE, m_sender_id, std::move(destination), std::string(CONNECT_PAYLOAD)));
}

// Copies the view, because the message needs a string of its own.
Result<void> ConnectionChannel::send_connect_to_transport(std::string_view destination) const
{
    return send_connect(std::string(destination));
}

Result<void> ConnectionChannel::send_close(std::string destination) const
{
    return m_manager->send_cast_message(
        text_message(CONNECTION_NAMESPACE, m_sender_id, std::move(destination), std::string(CLOSE_PAYLOAD)));
}

Result<ConnectionMessage> parse_connection_message(const CastMessage& message)
{
    nlohmann::json value = DRAVIK_TRY(parse_payload(message));
    // Types are compared exactly, so "connect" in lower case is not taken for CONNECT.
    std::string type = payload_type_of(value);
    if (type == "CONNECT")
        return ConnectionMessage { connection::Connect {} };
    if (type == "CLOSE")
        return ConnectionMessage { connection::Close {} };
    // An unknown type is not an error: its name and parsed JSON are kept for the caller.
    return ConnectionMessage { OtherMessage { std::move(type), std::move(value) } };
}

}
