/*
 * Sends the two fixed heartbeat texts through the shared message manager and sorts an incoming
 * heartbeat payload by its type; neither text carries a request id.
 */
#include "dravik/channels/heartbeat.h"

namespace dravik {

Result<void> HeartbeatChannel::send_ping() const
{
    return m_manager->send_cast_message(text_message(HEARTBEAT_NAMESPACE, m_sender_id, m_receiver_id, R"({"type":"PING"})"));
}

Result<void> HeartbeatChannel::send_pong() const
{
    return m_manager->send_cast_message(text_message(HEARTBEAT_NAMESPACE, m_sender_id, m_receiver_id, R"({"type":"PONG"})"));
}

Result<HeartbeatMessage> parse_heartbeat_message(const CastMessage& message)
{
    nlohmann::json value = DRAVIK_TRY(parse_payload(message));
    std::string type = payload_type_of(value);
    if (type == "PING")
        return HeartbeatMessage { heartbeat::Ping {} };
    if (type == "PONG")
        return HeartbeatMessage { heartbeat::Pong {} };
    // An unknown type is no error: the caller gets the type text and the whole parsed payload.
    return HeartbeatMessage { OtherMessage { std::move(type), std::move(value) } };
}

}
