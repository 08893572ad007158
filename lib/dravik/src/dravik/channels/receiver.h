/*
 * Offers the typed interface to the platform receiver and the forms its messages take after
 * decoding. A ReceiverChannel holds two ids and a shared MessageManager, and its const methods
 * send through that manager, so the channel itself keeps no state between calls.
 * parse_receiver_message yields a variant whose last alternative, OtherMessage, takes types that
 * have no struct here.
 */
#pragma once

#include "dravik/channels/payload.h"
#include "dravik/channels/receiver_records.h"
#include "dravik/message_manager.h"

#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace dravik {

inline constexpr std::string_view RECEIVER_NAMESPACE = "urn:x-cast:com.google.cast.receiver";

// The application to launch.
struct ReceiverApp {
    enum class Kind { DefaultMediaReceiver, AppE8C28D3C, App233637DE, Custom };
    Kind kind { Kind::DefaultMediaReceiver };
    // Read just for Kind::Custom; the fixed kinds ignore it.
    std::string custom_id;

    static ReceiverApp default_media_receiver() { return {}; }
    static ReceiverApp custom(std::string id) { return { Kind::Custom, std::move(id) }; }
};

std::string receiver_app_id(const ReceiverApp& app);

struct ReceiverStatus {
    // Id of the request this status answers; the reply tests compare it with the pending one.
    std::uint32_t request_id { 0 };
    std::vector<Application> applications;
    bool is_active_input { false };
    bool is_stand_by { false };
    Volume volume;
};

namespace receiver_message {
struct LaunchError {
    std::uint32_t request_id;
    std::optional<std::string> reason;
};
struct InvalidRequest {
    std::uint32_t request_id;
    std::optional<std::string> reason;
};
}
using ReceiverMessage
    = std::variant<ReceiverStatus, receiver_message::LaunchError, receiver_message::InvalidRequest, OtherMessage>;

Result<ReceiverMessage> parse_receiver_message(const CastMessage& message);

// Talks to the device's platform receiver: launch, status, volume, stop.
// Every request waits for the receiver's answer to it.
class ReceiverChannel {
public:
    ReceiverChannel(std::string sender_id, std::string receiver_id, std::shared_ptr<MessageManager> manager)
        : m_sender_id(std::move(sender_id))
        , m_receiver_id(std::move(receiver_id))
        , m_manager(std::move(manager))
    {
    }

    Result<Application> receiver_launch_app(const ReceiverApp& app) const;
    Result<ReceiverStatus> receiver_get_status() const;
    Result<Volume> receiver_set_volume_level(float level) const;
    Result<Volume> receiver_set_muted(bool muted) const;
    Result<void> receiver_stop_app(std::string_view session_id) const;

private:
    CastMessage message(std::string payload) const;
    // Serves both the level and the mute setter; an empty argument is sent as null.
    Result<Volume> set_volume(std::optional<float> level, std::optional<bool> muted) const;

    std::string m_sender_id;
    std::string m_receiver_id;
    // cast_device_new gives the same manager to the other channels, so they draw request ids from
    // one source and read from one stream.
    std::shared_ptr<MessageManager> m_manager;
};

}
