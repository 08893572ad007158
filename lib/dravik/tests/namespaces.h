#pragma once

#include "dravik/channels/connection.h"
#include "dravik/channels/heartbeat.h"
#include "dravik/channels/media_replies.h"
#include "dravik/channels/receiver.h"

#include <string>

// The channels' namespaces as the strings a message carries, for comparing.
namespace dravik {

inline const std::string CONNECTION(CONNECTION_NAMESPACE);
inline const std::string HEARTBEAT(HEARTBEAT_NAMESPACE);
inline const std::string MEDIA(MEDIA_NAMESPACE);
inline const std::string RECEIVER(RECEIVER_NAMESPACE);

}
