#pragma once

#include "dravik/envelope.h"
#include "dravik/json/record_reader.h"
#include "dravik/message_manager.h"
#include "dravik/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravik {

inline constexpr std::string_view SENDER_ID = "sender-0";
inline constexpr std::string_view RECEIVER_ID = "receiver-0";
inline constexpr std::string_view BINARY_PAYLOAD_TEXT = "Binary payload is not supported!";

// The JSON value of a received payload: Internal for a byte payload,
// Serialization for text that is not one JSON value (or nests too deep).
Result<nlohmann::json> parse_payload(const CastMessage& message);

// The "type" of a payload object when it is a string, else the empty text.
std::string payload_type_of(const nlohmann::json& value);

// A message to send: text payload from `source` to `destination`.
CastMessage text_message(std::string_view namespace_, std::string_view source, std::string destination, std::string payload);

// Builds a record from a payload value; a failure is Serialization with its text.
template <typename Record>
Result<Record> decode_record(const nlohmann::json& value, const json::RecordLayout<Record>& layout)
{
    Record record {};
    if (auto failure = json::read_record(value, layout, record))
        return CastError::serialization(std::move(*failure));
    return record;
}

// For a reply test, a message of the request's own channel that did not
// decode: its error when the payload names request `id` (the reply came,
// broken), else none, as it is no reply to this request; that one is logged
// and left to the receive road.
std::optional<CastError> own_broken_reply(const CastMessage& message, std::uint32_t id, CastError error);

// Sends a request and waits for the answer that `test` recognises.
template <typename T>
Result<T> request(MessageManager& manager, const CastMessage& message,
    const std::function<ReplyVerdict<T>(const CastMessage&)>& test)
{
    DRAVIK_TRY(manager.send_cast_message(message));
    return manager.receive_until_reply<T>(test);
}

// A message that no decoder of its channel recognises: its type text and value.
struct OtherMessage {
    std::string type;
    nlohmann::json value;
};

}
