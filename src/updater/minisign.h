#pragma once

#include "core/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kemra::updater {

namespace minisign_texts {
inline constexpr const char* KEY_FORM = "Update key is not a minisign public key: {}";
inline constexpr const char* SIGNATURE_FORM = "Update signature is not a minisign signature: {}";
inline constexpr const char* OTHER_KEY = "Update signature was made with another key";
inline constexpr const char* PACKAGE_MISMATCH = "Update package does not match its signature";
inline constexpr const char* COMMENT_MISMATCH = "Update signature's trusted comment does not match";
inline constexpr const char* CRYPTO = "Update signature could not be checked: {}";
}

// The key as the program is configured with it: the Base64 text of the whole
// two-line public-key file (an untrusted comment, then the key line), 152
// characters for the files the signing tool writes (148 for the rare key id
// whose hex form it prints two digits shorter).

struct PublicKey {
    std::array<std::uint8_t, 8> key_id {};
    std::array<std::uint8_t, 32> key {};

    static Result<PublicKey> parse(std::string_view base64_file);
    // The key line alone (the file's second line), as the signing tool prints it.
    static Result<PublicKey> parse_key_line(std::string_view line);
};

enum class SignatureKind : std::uint8_t {
    Prehashed, // "ED": the signature covers the BLAKE2b-512 digest of the file
    Legacy,    // "Ed": the signature covers the file itself
};

struct Signature {
    SignatureKind kind { SignatureKind::Prehashed };
    std::array<std::uint8_t, 8> key_id {};
    std::array<std::uint8_t, 64> signature {};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature {};

    // The Base64 text of the whole signature file, as the release feed carries it.
    static Result<Signature> parse(std::string_view base64_file);
    // The signature file's own text.
    static Result<Signature> parse_file(std::string_view text);
};

// Whether `package` is what the key's owner signed, and the trusted comment
// theirs too. Each refusal has its own text.
Result<void> verify(const PublicKey& key, const Signature& signature, std::string_view package);

}
