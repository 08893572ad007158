/*
 * Reads minisign public keys and signatures and checks a package against them with OpenSSL.
 * Parsing peels off the layers: the outer Base64, the lines of the file, then the Base64 of a
 * single line, whose length is checked before its bytes are copied into fixed arrays. verify()
 * takes the parsed values, compares the key ids, checks the package's signature and last the one
 * over the comment. Success is returned only after both signatures hold, so the comment should not
 * be relied on before that.
 */
#include "updater/minisign.h"

#include "core/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace kemra::updater {

namespace {

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";
// Both lines begin with a 2-byte algorithm mark and the 8-byte key id, so the key or signature
// starts at byte 10. The totals are 42 and 74 bytes.
constexpr std::size_t KEY_LINE_BYTES = 2 + 8 + 32;
constexpr std::size_t SIGNATURE_LINE_BYTES = 2 + 8 + 64;
constexpr std::size_t BLAKE2B_512_BYTES = 64;

// The file's lines without their line ends; a last line may lack one.
std::vector<std::string_view> lines_of(std::string_view text)
{
    // The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b", with no
    // empty line for the final line end; an empty line in the middle is kept and counts in the
    // callers' indexes.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& target, std::string_view bytes)
{
    // Copies N bytes without looking at the length, so callers must have checked the size first.
    std::memcpy(target.data(), bytes.data(), N);
}

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Ed25519 over `message`: true when the signature holds, false when it does
// not, an error when OpenSSL could not check it at all.
Result<bool> ed25519_holds(const PublicKey& key, const std::array<std::uint8_t, 64>& signature,
    const unsigned char* message, std::size_t length)
{
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
    if (!pkey)
        return Error::format(minisign_texts::CRYPTO, "the key is not an Ed25519 key");
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing; OpenSSL then takes the message in
    // one call and not in pieces.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return Error::format(minisign_texts::CRYPTO, "Ed25519 is not available");
    // Anything but 1 counts as a signature that does not hold, including OpenSSL's error codes
    // from this call.
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message, length) == 1;
}

}

Result<PublicKey> PublicKey::parse_key_line(std::string_view line)
{
    auto decoded = base64_decode(line);
    if (!decoded)
        return Error::format(minisign_texts::KEY_FORM, "the key line is not Base64 text");
    const auto& bytes = decoded.value();
    // The exact length makes the two copies below stay in bounds. The mark of a key is "Ed" even
    // when its signatures carry "ED".
    if (bytes.size() != KEY_LINE_BYTES || bytes.compare(0, 2, "Ed") != 0)
        return Error::format(minisign_texts::KEY_FORM, "the key line is not an Ed25519 key");
    PublicKey key;
    copy_into(key.key_id, std::string_view(bytes).substr(2, 8));
    copy_into(key.key, std::string_view(bytes).substr(10, 32));
    return key;
}

Result<PublicKey> PublicKey::parse(std::string_view base64_file)
{
    // Padded Base64 only: a text cut short by a character can still decode
    // unpadded, to a file missing its end.
    if (base64_file.empty() || base64_file.size() % 4 != 0)
        return Error::format(minisign_texts::KEY_FORM,
            fmt::format("expected padded Base64 text, found {} characters", base64_file.size()));
    auto file = base64_decode(base64_file);
    if (!file)
        return Error::format(minisign_texts::KEY_FORM, "not Base64 text");
    auto lines = lines_of(file.value());
    // Later lines are ignored. The comment must begin with the prefix, but its text is not kept.
    if (lines.size() < 2 || !lines[0].starts_with(UNTRUSTED_PREFIX))
        return Error::format(minisign_texts::KEY_FORM, "expected a comment line and a key line");
    return parse_key_line(lines[1]);
}

Result<Signature> Signature::parse_file(std::string_view text)
{
    auto lines = lines_of(text);
    if (lines.size() < 4 || !lines[0].starts_with(UNTRUSTED_PREFIX) || !lines[2].starts_with(TRUSTED_PREFIX))
        return Error::format(minisign_texts::SIGNATURE_FORM, "expected four lines with their comments");
    auto line = base64_decode(lines[1]);
    // Once the length is known to be 74, the cuts at 2 and 10 below are in range.
    if (!line || line.value().size() != SIGNATURE_LINE_BYTES)
        return Error::format(minisign_texts::SIGNATURE_FORM, "the signature line is not a signature");
    std::string_view bytes = line.value();
    Signature signature;
    if (bytes.starts_with("ED"))
        signature.kind = SignatureKind::Prehashed;
    else if (bytes.starts_with("Ed"))
        signature.kind = SignatureKind::Legacy;
    else
        return Error::format(minisign_texts::SIGNATURE_FORM, "unknown signature algorithm");
    copy_into(signature.key_id, bytes.substr(2, 8));
    copy_into(signature.signature, bytes.substr(10, 64));
    // Drops the 17 characters of the prefix, since the signature over the comment covers only the
    // text after it. lines_of has already removed a carriage return at the end.
    signature.trusted_comment = std::string(lines[2].substr(TRUSTED_PREFIX.size()));
    auto global = base64_decode(lines[3]);
    if (!global || global.value().size() != signature.global_signature.size())
        return Error::format(minisign_texts::SIGNATURE_FORM, "the trusted comment's signature is not a signature");
    copy_into(signature.global_signature, global.value());
    return signature;
}

Result<Signature> Signature::parse(std::string_view base64_file)
{
    auto text = base64_decode(base64_file);
    if (!text)
        return Error::format(minisign_texts::SIGNATURE_FORM, "not Base64 text");
    return parse_file(text.value());
}

Result<void> verify(const PublicKey& key, const Signature& signature, std::string_view package)
{
    // The id is only a label, compared first so that a wrong key gets its own message; the proof
    // is in the signature checks below.
    if (key.key_id != signature.key_id)
        return Error { minisign_texts::OTHER_KEY };
    const auto* data = reinterpret_cast<const unsigned char*>(package.data());
    bool holds = false;
    // The kind decides which bytes Ed25519 sees: the 64-byte digest, or the whole package. Mixing
    // them up would make a genuine signature fail.
    if (signature.kind == SignatureKind::Prehashed) {
        std::array<unsigned char, BLAKE2B_512_BYTES> digest {};
        unsigned int digest_length = 0;
        if (EVP_Digest(data, package.size(), digest.data(), &digest_length, EVP_blake2b512(), nullptr) != 1
            || digest_length != digest.size())
            return Error::format(minisign_texts::CRYPTO, "BLAKE2b-512 is not available");
        holds = KEMRA_TRY(ed25519_holds(key, signature.signature, digest.data(), digest.size()));
    } else {
        holds = KEMRA_TRY(ed25519_holds(key, signature.signature, data, package.size()));
    }
    if (!holds)
        return Error { minisign_texts::PACKAGE_MISMATCH };
    // The trusted comment is signed together with the package's signature.
    std::string global(signature.signature.begin(), signature.signature.end());
    // The comment follows the 64 raw signature bytes with nothing between: a comment of 20
    // characters makes a message of 84 bytes. This ties the comment to this signature, so one
    // taken from another release does not match.
    global += signature.trusted_comment;
    auto comment_holds = KEMRA_TRY(ed25519_holds(
        key, signature.global_signature, reinterpret_cast<const unsigned char*>(global.data()), global.size()));
    if (!comment_holds)
        return Error { minisign_texts::COMMENT_MISMATCH };
    return {};
}

}
