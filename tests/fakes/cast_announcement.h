#pragma once

#include "core/result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kemra::fakes {

// A fake Cast device's announcement on the system's Avahi daemon (the
// private one of tests/support/private-mdns in tests): the service
// "_googlecast._tcp" under `instance`, TXT "fn" when a friendly name is given,
// on the host "fake-cast-<port>.local", which points at 127.0.0.1. Withdrawn
// when released.
class CastAnnouncement {
public:
    static Result<std::unique_ptr<CastAnnouncement>> publish(std::string instance, std::optional<std::string> friendly_name,
        std::uint16_t port);

    virtual ~CastAnnouncement() = default;
};

}
