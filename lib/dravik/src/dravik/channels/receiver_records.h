/*
 * Holds the structs that receiver JSON is decoded into and declares the layouts that fill them.
 * The structs follow the nesting of the JSON; parse_receiver_message then flattens a StatusReply
 * into the ReceiverStatus that callers see.
 */
#pragma once

#include "dravik/json/record_reader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravik {

struct AppNamespace {
    std::string name;
};

struct Application {
    std::string app_id;
    // receiver_stop_app takes an id of this kind, not the app_id.
    std::string session_id;
    std::string transport_id;
    std::vector<AppNamespace> namespaces;
    std::string display_name;
    std::string status_text;
};

// An unset member means the receiver did not report the value, which differs from a level of 0 or
// a muted of false.
struct Volume {
    std::optional<float> level;
    std::optional<bool> muted;
};

namespace receiver {

struct Status {
    std::vector<Application> applications;
    bool is_active_input { false };
    bool is_stand_by { false };
    Volume volume;
};

struct StatusReply {
    std::uint32_t request_id { 0 };
    std::string type;
    Status status;
};

// LAUNCH_ERROR and INVALID_REQUEST share this shape.
struct ErrorReply {
    std::uint32_t request_id { 0 };
    std::string type;
    std::optional<std::string> reason;
};

}

const json::RecordLayout<AppNamespace>& app_namespace_layout();
const json::RecordLayout<Application>& application_layout();
const json::RecordLayout<Volume>& volume_layout();
const json::RecordLayout<receiver::Status>& receiver_status_layout();
const json::RecordLayout<receiver::StatusReply>& receiver_status_reply_layout();
const json::RecordLayout<receiver::ErrorReply>& launch_error_reply_layout();
const json::RecordLayout<receiver::ErrorReply>& receiver_invalid_request_reply_layout();

}
