/*
 * Looks a device's key hash up in a JSON file and rewrites that file when the hash is new or
 * different. One mutex spans read, comparison and write, so parallel checks on the same object
 * cannot lose each other's pins.
 */
#include "cast/peer_pins.h"

#include "core/json.h"
#include "core/read_file.h"
#include "shell/store.h"

namespace kemra::cast {

Result<PinOutcome> PeerPins::check(const std::string& device, const std::string& key_sha256)
{
    if (m_file.empty() || key_sha256.empty())
        return PinOutcome::Matched;
    std::lock_guard lock(m_mutex);
    Json pins = Json::object();
    if (auto bytes = read_file_bytes(m_file)) {
        Json stored = Json::parse(*bytes, nullptr, false);
        if (stored.is_object())
            pins = std::move(stored);
    }
    auto found = pins.find(device);
    if (found != pins.end() && found->is_string() && found->get<std::string>() == key_sha256)
        return PinOutcome::Matched;
    // Decided before the assignment below adds the name; a stored value that is not a string
    // counts as Changed.
    PinOutcome outcome = found == pins.end() ? PinOutcome::Pinned : PinOutcome::Changed;
    pins[device] = key_sha256;
    std::error_code ignored;
    std::filesystem::create_directories(m_file.parent_path(), ignored);
    KEMRA_TRY(shell::write_file_atomically(m_file, pins.dump(2), 0600));
    return outcome;
}

}
