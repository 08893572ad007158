/*
 * Turns media messages into typed replies and decides which one answers a waiting request.
 * parse_media_message looks at the type text first and then decodes the payload with the layout
 * for that type. The three wait functions return reply tests; media_test does their common part,
 * passing over other namespaces and dealing with malformed messages, and leaves the judgement to a
 * small function per command. A test gives a value, an error or NotTheAnswer, the last for a
 * message that does not settle this request.
 */
#include "dravik/channels/media_replies.h"

#include <fmt/format.h>

#include <algorithm>

namespace dravik {

using namespace json;

namespace {

struct StatusReply {
    std::uint32_t request_id { 0 };
    std::string type;
    std::vector<json_form::Status> status;
};

// Enough for the three replies of which only the request id is used.
struct RequestIdReply {
    std::uint32_t request_id { 0 };
};

struct InvalidRequestReply {
    std::uint32_t request_id { 0 };
    std::string type;
    std::optional<std::string> reason;
};

struct MediaErrorReply {
    std::int32_t detailed_error_code { 0 };
    std::string type;
};

const RecordLayout<StatusReply>& status_reply_layout()
{
    using R = StatusReply;
    // requestId is defaulted here, while the other replies that have one require it.
    static const RecordLayout<R> layout { struct_name("StatusReply"), struct_count("StatusReply", 3),
        {
            defaulted<R, std::uint32_t>("requestId", &R::request_id, read_u32),
            required<R, std::string>("type", &R::type, read_text),
            required<R, std::vector<json_form::Status>>(
                "status", &R::status, list_of(record_reader(media_status_layout()))),
        } };
    return layout;
}

// Returned by value because the record name differs per reply; parse_media_message keeps one
// static copy for each of its three names.
RecordLayout<RequestIdReply> request_id_layout(std::string_view name)
{
    return { struct_name(name), struct_count(name, 1),
        { required<RequestIdReply, std::uint32_t>("requestId", &RequestIdReply::request_id, read_u32) } };
}

const RecordLayout<InvalidRequestReply>& invalid_request_layout()
{
    using R = InvalidRequestReply;
    static const RecordLayout<R> layout { struct_name("InvalidRequestReply"), struct_count("InvalidRequestReply", 3),
        {
            required<R, std::uint32_t>("requestId", &R::request_id, read_u32),
            required<R, std::string>("type", &R::type, read_text),
            optional<R, std::string>("reason", &R::reason, read_text),
        } };
    return layout;
}

const RecordLayout<MediaErrorReply>& error_layout()
{
    using R = MediaErrorReply;
    static const RecordLayout<R> layout { struct_name("MediaErrorReply"), struct_count("MediaErrorReply", 2),
        {
            required<R, std::int32_t>("detailedErrorCode", &R::detailed_error_code, read_i32),
            required<R, std::string>("type", &R::type, read_text),
        } };
    return layout;
}

// Exactly these codes are accepted, with no ranges between them: 104 and 110 are in, 105 is not.
const std::vector<std::int32_t>& error_numbers()
{
    static const std::vector<std::int32_t> numbers { 100, 101, 102, 103, 104, 110, 200, 201, 202, 203, 300, 301, 311,
        312, 313, 314, 315, 316, 321, 322, 331, 332, 400, 411, 412, 420, 421, 422, 423, 431, 500, 600, 900, 901, 902, 903,
        904, 905, 906, 999 };
    return numbers;
}

// A media message for a reply test: none for another namespace.
std::optional<Result<MediaMessage>> decoded(const CastMessage& message)
{
    if (message.namespace_ != MEDIA_NAMESPACE)
        return std::nullopt;
    return parse_media_message(message);
}

// A missing reason is replaced by the fallback, which gives "Invalid request (Unknown)." for the
// callers here.
CastError invalid_request(const std::optional<std::string>& reason, const char* fallback)
{
    return CastError::internal(fmt::format("Invalid request ({}).", reason ? *reason : fallback));
}

// Wraps a judge, which sees only media messages that parsed. Both id and judge are captured by
// copy, so the returned test depends on nothing in the caller's frame.
template <typename T, typename Judge>
std::function<ReplyVerdict<T>(const CastMessage&)> media_test(std::uint32_t id, Judge judge)
{
    return [id, judge](const CastMessage& message) -> ReplyVerdict<T> {
        // Two layers: an empty optional means another namespace, a held error means a media
        // message that could not be parsed.
        auto parsed = decoded(message);
        if (!parsed)
            return NotTheAnswer {};
        // A malformed media message ends the wait only when it is this request's reply.
        if (!*parsed) {
            if (auto refusal = own_broken_reply(message, id, parsed->release_error()))
                return std::move(*refusal);
            return NotTheAnswer {};
        }
        return judge(parsed->release_value());
    };
}

}

Result<MediaErrorCode> media_error_code_from_number(std::int32_t number)
{
    const auto& numbers = error_numbers();
    // The cast below checks nothing, so the lookup must come first, and the list and the enum have
    // to be kept in step.
    if (std::find(numbers.begin(), numbers.end(), number) == numbers.end())
        return CastError::parsing(fmt::format("media error code {} is not supported", number));
    return static_cast<MediaErrorCode>(number);
}

Result<MediaMessage> parse_media_message(const CastMessage& message)
{
    static const auto cancelled_layout = request_id_layout("LoadCancelledReply");
    static const auto failed_layout = request_id_layout("LoadFailedReply");
    static const auto player_state_layout = request_id_layout("InvalidPlayerStateReply");

    nlohmann::json value = DRAVIK_TRY(parse_payload(message));
    std::string type = payload_type_of(value);
    if (type == "MEDIA_STATUS") {
        // The whole list is read before any entry is converted.
        auto reply = DRAVIK_TRY(decode_record(value, status_reply_layout()));
        // One entry that cannot be converted fails the whole message, so a caller never gets a
        // shortened list.
        media_message::MediaStatus status { reply.request_id, {} };
        status.entries.reserve(reply.status.size());
        for (const auto& entry : reply.status)
            status.entries.push_back(DRAVIK_TRY(convert_media_status(entry)));
        return MediaMessage { std::move(status) };
    }
    if (type == "LOAD_CANCELLED")
        return MediaMessage { media_message::LoadCancelled { DRAVIK_TRY(decode_record(value, cancelled_layout)).request_id } };
    if (type == "LOAD_FAILED")
        return MediaMessage { media_message::LoadFailed { DRAVIK_TRY(decode_record(value, failed_layout)).request_id } };
    if (type == "INVALID_PLAYER_STATE")
        return MediaMessage {
            media_message::InvalidPlayerState { DRAVIK_TRY(decode_record(value, player_state_layout)).request_id }
        };
    if (type == "INVALID_REQUEST") {
        auto reply = DRAVIK_TRY(decode_record(value, invalid_request_layout()));
        return MediaMessage { media_message::InvalidRequest { reply.request_id, std::move(reply.reason) } };
    }
    if (type == "ERROR") {
        auto reply = DRAVIK_TRY(decode_record(value, error_layout()));
        // An unlisted code makes the whole message a parsing error rather than an Error with an
        // unknown code.
        MediaErrorCode code = DRAVIK_TRY(media_error_code_from_number(reply.detailed_error_code));
        return MediaMessage { media_message::Error { code, std::move(reply.type) } };
    }
    // Types not handled above are no failure; they keep their full payload, and the reply tests
    // below pass over them.
    return MediaMessage { OtherMessage { std::move(type), std::move(value) } };
}

// Only a matching id counts, and an empty list under that id is still an answer.
StatusListTest wait_get_status_reply(std::uint32_t id)
{
    using Verdict = ReplyVerdict<std::vector<media::Status>>;
    return media_test<std::vector<media::Status>>(id, [id](MediaMessage message) -> Verdict {
        if (auto* status = std::get_if<media_message::MediaStatus>(&message); status && status->request_id == id)
            return std::move(status->entries);
        if (auto* invalid = std::get_if<media_message::InvalidRequest>(&message); invalid && invalid->request_id == id)
            return invalid_request(invalid->reason, "Unknown");
        return NotTheAnswer {};
    });
}

// A load is answered by its own id or by its content. For id 7 and content "a", a status under id
// 0 with an entry for "a" ends the wait, and the whole list is returned, other entries included.
StatusListTest wait_load_reply(std::uint32_t id, const Media& media)
{
    using Verdict = ReplyVerdict<std::vector<media::Status>>;
    // The content id is copied, so the test does not rely on the media reference staying alive.
    return media_test<std::vector<media::Status>>(id, [id, content_id = media.content_id](MediaMessage message) -> Verdict {
        if (auto* status = std::get_if<media_message::MediaStatus>(&message)) {
            // An entry may come without media, so that is checked before its content id is read.
            bool plays_it = std::any_of(status->entries.begin(), status->entries.end(),
                [&](const media::Status& entry) { return entry.media && entry.media->content_id == content_id; });
            if (status->request_id == id || plays_it)
                return std::move(status->entries);
            return NotTheAnswer {};
        }
        // Unlike a status, a refusal counts only under this request's own id.
        if (auto* m = std::get_if<media_message::LoadCancelled>(&message); m && m->request_id == id)
            return CastError::internal("Load cancelled by another request.");
        if (auto* m = std::get_if<media_message::LoadFailed>(&message); m && m->request_id == id)
            return CastError::internal("Failed to load media.");
        if (auto* m = std::get_if<media_message::InvalidPlayerState>(&message); m && m->request_id == id)
            return CastError::internal("Load failed because of invalid player state.");
        if (auto* m = std::get_if<media_message::InvalidRequest>(&message); m && m->request_id == id)
            return CastError::internal(fmt::format(
                "Load failed because of invalid media request (reason: {}).", m->reason ? *m->reason : "UNKNOWN"));
        return NotTheAnswer {};
    });
}

// Looks for one session in the answer. For id 9 and session 2, a status under id 9 listing
// sessions 1 and 2 gives the entry for 2; one listing only session 1 is not taken as the answer.
StatusEntryTest wait_media_command_reply(std::uint32_t id, std::int32_t media_session_id)
{
    using Verdict = ReplyVerdict<media::Status>;
    return media_test<media::Status>(id, [id, media_session_id](MediaMessage message) -> Verdict {
        if (auto* status = std::get_if<media_message::MediaStatus>(&message); status && status->request_id == id) {
            for (auto& entry : status->entries) {
                if (entry.media_session_id == media_session_id)
                    return std::move(entry);
            }
            return NotTheAnswer {};
        }
        if (auto* m = std::get_if<media_message::InvalidPlayerState>(&message); m && m->request_id == id)
            return CastError::internal("Request failed because of invalid player state.");
        if (auto* m = std::get_if<media_message::InvalidRequest>(&message); m && m->request_id == id)
            return invalid_request(m->reason, "Unknown");
        return NotTheAnswer {};
    });
}

}
