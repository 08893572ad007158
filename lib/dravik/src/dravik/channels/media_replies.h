/*
 * Gives the media channel its decoded message forms, its numbered error codes, and the tests that
 * pick out the answer to a pending request. parse_media_message turns one CastMessage into a
 * MediaMessage variant, whose OtherMessage alternative takes types that have no struct here. The
 * wait_ functions return callables in the form that request() in payload.h takes, so the id given
 * to them must be the one written into the request being sent.
 */
#pragma once

#include "dravik/channels/media_status.h"
#include "dravik/channels/payload.h"
#include "dravik/message_manager.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dravik {

inline constexpr std::string_view MEDIA_NAMESPACE = "urn:x-cast:com.google.cast.media";

// The detailed error codes of media ERROR messages.
enum class MediaErrorCode : std::int32_t {
    // The numbers have gaps, for example 104 is followed by 110, so a plain cast from an integer
    // can give a value with no enumerator; media_error_code_from_number refuses those.
    MediaUnknown = 100,
    MediaAborted = 101,
    MediaDecode = 102,
    MediaNetwork = 103,
    MediaSrcNotSupported = 104,
    SourceBufferFailure = 110,
    MediakeysUnknown = 200,
    MediakeysNetwork = 201,
    MediakeysUnsupported = 202,
    MediakeysWebcrypto = 203,
    NetworkUnknown = 300,
    SegmentNetwork = 301,
    HlsNetworkMasterPlaylist = 311,
    HlsNetworkPlaylist = 312,
    HlsNetworkNoKeyResponse = 313,
    HlsNetworkKeyLoad = 314,
    HlsNetworkInvalidSegment = 315,
    HlsSegmentParsing = 316,
    DashNetwork = 321,
    DashNoInit = 322,
    SmoothNetwork = 331,
    SmoothNoMediaData = 332,
    ManifestUnknown = 400,
    HlsManifestMaster = 411,
    HlsManifestPlaylist = 412,
    DashManifestUnknown = 420,
    DashManifestNoPeriods = 421,
    DashManifestNoMimetype = 422,
    DashInvalidSegmentInfo = 423,
    SmoothManifest = 431,
    SegmentUnknown = 500,
    TextUnknown = 600,
    App = 900,
    BreakClipLoadingError = 901,
    BreakSeekInterceptorError = 902,
    ImageError = 903,
    LoadInterrupted = 904,
    LoadFailed = 905,
    MediaErrorMessage = 906,
    Generic = 999,
};

// Parsing "media error code <n> is not supported" for any other number.
Result<MediaErrorCode> media_error_code_from_number(std::int32_t number);

namespace media_message {
struct MediaStatus {
    std::uint32_t request_id { 0 };
    std::vector<media::Status> entries;
};
struct LoadCancelled {
    std::uint32_t request_id;
};
struct LoadFailed {
    std::uint32_t request_id;
};
struct InvalidPlayerState {
    std::uint32_t request_id;
};
struct InvalidRequest {
    std::uint32_t request_id;
    std::optional<std::string> reason;
};
// Has no request id, unlike the other structs here, so a reply test can't match this value to its
// request by id.
struct Error {
    MediaErrorCode code;
    std::string type;
};
}
using MediaMessage = std::variant<media_message::MediaStatus, media_message::LoadCancelled, media_message::LoadFailed,
    media_message::InvalidPlayerState, media_message::InvalidRequest, media_message::Error, OtherMessage>;

Result<MediaMessage> parse_media_message(const CastMessage& message);

using StatusListTest = std::function<ReplyVerdict<std::vector<media::Status>>(const CastMessage&)>;
using StatusEntryTest = std::function<ReplyVerdict<media::Status>(const CastMessage&)>;

StatusListTest wait_get_status_reply(std::uint32_t request_id);
StatusListTest wait_load_reply(std::uint32_t request_id, const Media& media);
// Its verdict carries a single status, where the two above carry a list.
StatusEntryTest wait_media_command_reply(std::uint32_t request_id, std::int32_t media_session_id);

}
