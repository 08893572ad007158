/*
 * Sends requests to the platform receiver and turns its messages into typed results. Each public
 * call takes a fresh request id, writes the JSON with it and waits through request() with a test
 * that judges incoming messages. The tests decode with parse_receiver_message, which the
 * dispatcher in device_client.cpp uses too. Answers are matched by request id, except that a
 * launch may also be answered by a status for another request.
 */
#include "dravik/channels/receiver.h"

#include "dravik/json/json_writer.h"
#include "dravik/logging.h"

#include <fmt/format.h>

namespace dravik {

namespace {

auto& receiver_log()
{
    static auto logger = dravik_logger("dravik::channels::receiver");
    return *logger;
}

template <typename T>
using Test = std::function<ReplyVerdict<T>(const CastMessage&)>;

const std::string& reason_or_unknown(const std::optional<std::string>& reason)
{
    // Static because the function returns a reference, so the text has to outlive the call. With a
    // reason present, the reference points into the caller's optional.
    static const std::string unknown = "Unknown";
    return reason ? *reason : unknown;
}

// Decodes a receiver message for a reply test: none for another namespace.
std::optional<Result<ReceiverMessage>> decoded_receiver_message(const CastMessage& message)
{
    // Checked before parsing, so traffic of other channels is not decoded or taken for a broken
    // reply.
    if (message.namespace_ != RECEIVER_NAMESPACE)
        return std::nullopt;
    return parse_receiver_message(message);
}

// The status that answers request `id`, as one of a reply test's outcomes.
template <typename T>
Test<T> status_for(std::uint32_t id, std::function<T(ReceiverStatus&&)> answer,
    bool invalid_request_refuses = false)
{
    // Captures by copy, since the test runs after status_for has returned.
    return [=](const CastMessage& message) -> ReplyVerdict<T> {
        auto parsed = decoded_receiver_message(message);
        if (!parsed)
            return NotTheAnswer {};
        if (!*parsed) {
            if (auto refusal = own_broken_reply(message, id, parsed->release_error()))
                return std::move(*refusal);
            return NotTheAnswer {};
        }
        ReceiverMessage value = parsed->release_value();
        // A status for another request leaves the wait running: with id 7, one that carries
        // request id 6 is passed over.
        if (auto* status = std::get_if<ReceiverStatus>(&value); status && status->request_id == id)
            return answer(std::move(*status));
        // Without invalid_request_refuses, an INVALID_REQUEST for this id is not taken as an
        // answer and the wait goes on.
        if (auto* invalid = std::get_if<receiver_message::InvalidRequest>(&value);
            invalid && invalid_request_refuses && invalid->request_id == id)
            return CastError::internal(fmt::format("Invalid request ({}).", reason_or_unknown(invalid->reason)));
        return NotTheAnswer {};
    };
}

}

std::string receiver_app_id(const ReceiverApp& app)
{
    switch (app.kind) {
    case ReceiverApp::Kind::DefaultMediaReceiver: return "CC1AD845";
    case ReceiverApp::Kind::AppE8C28D3C: return "E8C28D3C";
    case ReceiverApp::Kind::App233637DE: return "233637DE";
    case ReceiverApp::Kind::Custom: return app.custom_id;
    }
    return app.custom_id;
}

// The type text picks the layout. A known type with a bad shape is an error, while an unknown
// type, or a payload without a text type, succeeds as OtherMessage.
Result<ReceiverMessage> parse_receiver_message(const CastMessage& message)
{
    nlohmann::json value = DRAVIK_TRY(parse_payload(message));
    std::string type = payload_type_of(value);
    if (type == "RECEIVER_STATUS") {
        auto reply = DRAVIK_TRY(decode_record(value, receiver_status_reply_layout()));
        // Flattens the reply and its nested status into one struct; the type text is dropped, as
        // the variant alternative now tells the kind.
        return ReceiverMessage { ReceiverStatus { reply.request_id, std::move(reply.status.applications),
            reply.status.is_active_input, reply.status.is_stand_by, reply.status.volume } };
    }
    if (type == "LAUNCH_ERROR") {
        auto reply = DRAVIK_TRY(decode_record(value, launch_error_reply_layout()));
        return ReceiverMessage { receiver_message::LaunchError { reply.request_id, std::move(reply.reason) } };
    }
    if (type == "INVALID_REQUEST") {
        auto reply = DRAVIK_TRY(decode_record(value, receiver_invalid_request_reply_layout()));
        return ReceiverMessage { receiver_message::InvalidRequest { reply.request_id, std::move(reply.reason) } };
    }
    return ReceiverMessage { OtherMessage { std::move(type), std::move(value) } };
}

CastMessage ReceiverChannel::message(std::string payload) const
{
    return text_message(RECEIVER_NAMESPACE, m_sender_id, m_receiver_id, std::move(payload));
}

Result<Application> ReceiverChannel::receiver_launch_app(const ReceiverApp& app) const
{
    // Taken once and used both in the JSON and in the test, which is how an answer is tied to this
    // request.
    std::uint32_t id = m_manager->next_request_id();
    std::string app_id = receiver_app_id(app);
    json::JsonWriter writer;
    writer.begin_object().key("requestId").u32(id).key("type").text("LAUNCH").key("appId").text(app_id).end_object();

    Test<Application> test = [id, app_id](const CastMessage& message) -> ReplyVerdict<Application> {
        auto parsed = decoded_receiver_message(message);
        if (!parsed)
            return NotTheAnswer {};
        if (!*parsed) {
            if (auto refusal = own_broken_reply(message, id, parsed->release_error()))
                return std::move(*refusal);
            return NotTheAnswer {};
        }
        ReceiverMessage value = parsed->release_value();
        if (auto* error = std::get_if<receiver_message::LaunchError>(&value); error && error->request_id == id)
            return CastError::internal(fmt::format("Could not run application ({}).", reason_or_unknown(error->reason)));
        auto* status = std::get_if<ReceiverStatus>(&value);
        if (!status)
            return NotTheAnswer {};
        // An empty list is not a failure: the application may still be starting, so the test waits
        // for a later status.
        if (status->applications.empty()) {
            if (status->request_id == id)
                receiver_log().debug("Receiver status for launch request {} did not include applications yet.", id);
            return NotTheAnswer {};
        }
        // A status that lists the application ends the wait whatever request
        // it answers: devices also announce a launch unasked.
        for (auto& application : status->applications) {
            if (application.app_id == app_id)
                return std::move(application);
        }
        // The receiver answered this very request without listing the requested id, so its first
        // entry is taken. For example, a status for request 7 that lists just "E8C28D3C" gives
        // that entry even if "CC1AD845" was asked for. front() needs a list with entries, which
        // the check above ensures.
        if (status->request_id == id)
            return std::move(status->applications.front());
        return NotTheAnswer {};
    };
    return request<Application>(*m_manager, message(writer.release()), test);
}

Result<ReceiverStatus> ReceiverChannel::receiver_get_status() const
{
    std::uint32_t id = m_manager->next_request_id();
    json::JsonWriter writer;
    writer.begin_object().key("requestId").u32(id).key("type").text("GET_STATUS").end_object();
    return request<ReceiverStatus>(*m_manager, message(writer.release()),
        status_for<ReceiverStatus>(id, [](ReceiverStatus&& status) { return std::move(status); }));
}

Result<Volume> ReceiverChannel::set_volume(std::optional<float> level, std::optional<bool> muted) const
{
    std::uint32_t id = m_manager->next_request_id();
    json::JsonWriter writer;
    writer.begin_object().key("requestId").u32(id).key("type").text("SET_VOLUME").key("volume").begin_object();
    // Both keys are written each time, with null for the one that is not being changed:
    // receiver_set_muted(true) sends a null level and a true muted.
    writer.key("level").f32_or_null(level).key("muted").boolean_or_null(muted).end_object().end_object();
    // Returns the volume from the receiver's status, not the values that were asked for.
    return request<Volume>(*m_manager, message(writer.release()),
        status_for<Volume>(id, [](ReceiverStatus&& status) { return status.volume; }));
}

Result<Volume> ReceiverChannel::receiver_set_volume_level(float level) const
{
    return set_volume(level, std::nullopt);
}

Result<Volume> ReceiverChannel::receiver_set_muted(bool muted) const
{
    return set_volume(std::nullopt, muted);
}

Result<void> ReceiverChannel::receiver_stop_app(std::string_view session_id) const
{
    std::uint32_t id = m_manager->next_request_id();
    json::JsonWriter writer;
    writer.begin_object().key("requestId").u32(id).key("type").text("STOP").key("sessionId").text(session_id).end_object();
    // The last argument makes an INVALID_REQUEST for this id end the wait with an error. The bool
    // merely gives the test a value to carry.
    auto stopped = request<bool>(*m_manager, message(writer.release()),
        status_for<bool>(id, [](ReceiverStatus&&) { return true; }, true));
    if (!stopped)
        return stopped.release_error();
    return {};
}

}
