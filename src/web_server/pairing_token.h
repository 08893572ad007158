#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kemra::platform {
class CredentialVault;
}

namespace kemra::web_server {

// The vault entry of the token. The page's credential service does not list
// it: only native code reads it.
inline constexpr std::string_view PAIRING_TOKEN_KEY = "phoneRemote.pairingToken";
// Where older versions kept the token in plain text, in the data folder.
inline constexpr std::string_view LEGACY_TOKEN_FILE = "remote_pairing_token.txt";

// 32 lower-case hex digits: a random version-4 UUID without hyphens.
std::string new_pairing_token();

// The token of the installation, loaded once per process by its first reader:
// from the vault, else moved there from the legacy file, else newly made.
// Without a working vault the token still serves the whole process.
class PairingToken {
public:
    // `data_folder` empty: there is no legacy file to look at.
    PairingToken(std::shared_ptr<platform::CredentialVault> vault, std::filesystem::path data_folder);

    // Waits for the vault on the first call; never call that one on the main thread.
    const std::string& get();

private:
    std::string load();
    std::optional<std::string> read_legacy_file() const;

    std::shared_ptr<platform::CredentialVault> m_vault;
    std::filesystem::path m_data_folder;
    std::once_flag m_once;
    std::string m_token;
};

}
