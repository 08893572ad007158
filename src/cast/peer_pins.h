#pragma once

#include "core/result.h"

#include <filesystem>
#include <mutex>
#include <string>

namespace kemra::cast {

enum class PinOutcome { Pinned, Matched, Changed };

// The SHA-256 of each device's key, pinned on first use in a JSON file of its
// own (owner read and write only). Devices renew their self-signed keys, so a
// changed key is re-pinned, never refused; the caller warns about it. An
// empty path pins nothing.
class PeerPins {
public:
    explicit PeerPins(std::filesystem::path file)
        : m_file(std::move(file))
    {
    }

    Result<PinOutcome> check(const std::string& device, const std::string& key_sha256);

private:
    std::mutex m_mutex;
    std::filesystem::path m_file;
};

}
