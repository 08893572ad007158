/*
 * Describes how the receiver's JSON records map onto the structs of receiver_records.h. Larger
 * layouts build on smaller ones: a status reply holds a status, which holds applications and a
 * volume. Each public function keeps its layout in a static that is built on the first call, so
 * the returned references stay valid. parse_receiver_message picks one of the three reply layouts
 * by message type and decodes with it.
 */
#include "dravik/channels/receiver_records.h"

namespace dravik {

using namespace json;

const RecordLayout<AppNamespace>& app_namespace_layout()
{
    // The number given to struct_count equals the number of fields listed, here 1; the two have to
    // change together.
    static const RecordLayout<AppNamespace> layout { struct_name("AppNamespace"), struct_count("AppNamespace", 1),
        { required<AppNamespace, std::string>("name", &AppNamespace::name, read_text) } };
    return layout;
}

const RecordLayout<Application>& application_layout()
{
    using A = Application;
    // transportId and namespaces may be absent and then stay empty. The other four keys must be
    // there, or the application and the status around it fail to decode.
    static const RecordLayout<A> layout { struct_name("Application"), struct_count("Application", 6),
        {
            required<A, std::string>("appId", &A::app_id, read_text),
            required<A, std::string>("sessionId", &A::session_id, read_text),
            defaulted<A, std::string>("transportId", &A::transport_id, read_text),
            defaulted<A, std::vector<AppNamespace>>(
                "namespaces", &A::namespaces, list_of(record_reader(app_namespace_layout()))),
            required<A, std::string>("displayName", &A::display_name, read_text),
            required<A, std::string>("statusText", &A::status_text, read_text),
        } };
    return layout;
}

const RecordLayout<Volume>& volume_layout()
{
    // Neither key is required, so an empty volume object decodes with both members unset.
    static const RecordLayout<Volume> layout { struct_name("Volume"), struct_count("Volume", 2),
        {
            optional<Volume, float>("level", &Volume::level, read_f32),
            optional<Volume, bool>("muted", &Volume::muted, read_bool),
        } };
    return layout;
}

const RecordLayout<receiver::Status>& receiver_status_layout()
{
    using S = receiver::Status;
    // A status without applications decodes to an empty list, a case the launch test handles by
    // waiting on. The volume object itself must be present.
    static const RecordLayout<S> layout { struct_name("Status"), struct_count("Status", 4),
        {
            defaulted<S, std::vector<Application>>(
                "applications", &S::applications, list_of(record_reader(application_layout()))),
            defaulted<S, bool>("isActiveInput", &S::is_active_input, read_bool),
            defaulted<S, bool>("isStandBy", &S::is_stand_by, read_bool),
            required<S, Volume>("volume", &S::volume, record_reader(volume_layout())),
        } };
    return layout;
}

const RecordLayout<receiver::StatusReply>& receiver_status_reply_layout()
{
    using R = receiver::StatusReply;
    static const RecordLayout<R> layout { struct_name("StatusReply"), struct_count("StatusReply", 3),
        {
            required<R, std::uint32_t>("requestId", &R::request_id, read_u32),
            required<R, std::string>("type", &R::type, read_text),
            required<R, receiver::Status>("status", &R::status, record_reader(receiver_status_layout())),
        } };
    return layout;
}

namespace {

// Returns by value so that each caller stores its own layout; the two differ just in the record
// name.
RecordLayout<receiver::ErrorReply> error_reply_layout(std::string_view name)
{
    using R = receiver::ErrorReply;
    return { struct_name(name), struct_count(name, 3),
        {
            required<R, std::uint32_t>("requestId", &R::request_id, read_u32),
            required<R, std::string>("type", &R::type, read_text),
            optional<R, std::string>("reason", &R::reason, read_text),
        } };
}

}

const RecordLayout<receiver::ErrorReply>& launch_error_reply_layout()
{
    static const auto layout = error_reply_layout("LaunchErrorReply");
    return layout;
}

const RecordLayout<receiver::ErrorReply>& receiver_invalid_request_reply_layout()
{
    static const auto layout = error_reply_layout("InvalidRequestReply");
    return layout;
}

}
