/*
 * Supplies the secret that pairs phones with this installation and keeps it stable between runs.
 * The first get runs load, which tries the vault, then the legacy file, then makes a new token;
 * later calls return the cached string. Vault failures are logged and do not stop the search.
 */
#include "web_server/pairing_token.h"

#include "core/log.h"
#include "core/unicode_space.h"
#include "platform/credential_vault.h"
#include "web_server/logger.h"

#include <simdjson.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace kemra::web_server {

namespace {

// A token file is a few dozen bytes; anything far larger is not one.
constexpr std::size_t LEGACY_FILE_LIMIT = 4096;

}

std::string new_pairing_token()
{
    std::random_device device;
    std::array<unsigned char, 16> bytes {};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        // Each word fills four bytes, low byte first: 0xA1B2C3D4 becomes D4, C3, B2, A1.
        auto word = device();
        for (std::size_t j = 0; j < 4; ++j)
            bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
    }
    // The two masks overwrite six of the 128 random bits: 0xFF becomes 0x4F here and 0xBF on the
    // next line.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char HEX[] = "0123456789abcdef";
    std::string token;
    token.reserve(32);
    for (auto byte : bytes) {
        token += HEX[byte >> 4];
        token += HEX[byte & 0x0F];
    }
    return token;
}

PairingToken::PairingToken(std::shared_ptr<platform::CredentialVault> vault, std::filesystem::path data_folder)
    : m_vault(std::move(vault))
    , m_data_folder(std::move(data_folder))
{
}

const std::string& PairingToken::get()
{
    // Concurrent first callers wait for the one load. If it throws, the flag stays unset and the
    // next call tries again.
    std::call_once(m_once, [this] { m_token = load(); });
    return m_token;
}

std::string PairingToken::load()
{
    if (m_vault) {
        // There are two layers here: a failed read is an error, while a missing entry is a success
        // without a value. Only the first is logged.
        auto stored = m_vault->get_now(std::string(PAIRING_TOKEN_KEY));
        if (stored && stored.value() && !stored.value()->empty())
            return *stored.value();
        if (!stored)
            logger()->warn("[remote-server] Could not read the pairing token from the vault: {}", stored.error().message);
    }

    if (auto legacy = read_legacy_file()) {
        // The file goes only once its token is safely in the vault; otherwise
        // it is the one copy that keeps paired phones working next time.
        if (m_vault && m_vault->set_now(std::string(PAIRING_TOKEN_KEY), *legacy)) {
            // If the removal fails the token is still returned, and the vault is asked before the
            // file next time.
            std::error_code ignored;
            std::filesystem::remove(m_data_folder / LEGACY_TOKEN_FILE, ignored);
        }
        return *legacy;
    }

    auto token = new_pairing_token();
    if (m_vault) {
        if (auto stored = m_vault->set_now(std::string(PAIRING_TOKEN_KEY), token); !stored)
            logger()->warn("[remote-server] Could not store the pairing token in the vault: {}", stored.error().message);
    }
    return token;
}

std::optional<std::string> PairingToken::read_legacy_file() const
{
    if (m_data_folder.empty())
        return std::nullopt;
    auto path = m_data_folder / LEGACY_TOKEN_FILE;
    // O_NOFOLLOW: a link planted in the folder must not make us read (or later
    // remove) some other file.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    // Stays true unless a read succeeds, so anything but a regular file is refused below.
    bool failed = true;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::array<char, 1024> chunk {};
        // Reading stops soon after the limit is passed, so a huge file is never loaded whole: at
        // most 4096 + 1024 bytes are kept. Exactly 4096 bytes still pass the check below, 4097 do
        // not.
        while (text.size() <= LEGACY_FILE_LIMIT) {
            auto got = ::read(fd, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR)
                continue;
            failed = got < 0;
            if (got <= 0)
                break;
            text.append(chunk.data(), static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    if (failed || text.empty() || text.size() > LEGACY_FILE_LIMIT || !simdjson::validate_utf8(text.data(), text.size()))
        return std::nullopt;
    auto trimmed = trim_unicode_space(text);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

}
