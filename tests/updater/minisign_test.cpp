/*
 * Checks parsing and verification of minisign keys and signatures against files signed by the
 * minisign program itself. Key and signature travel as the Base64 text of whole minisign files,
 * and both are parsed before the package bytes are verified. Each tampering case starts from a
 * valid signature and spoils one input, so that its error text points to one cause.
 */
#include "core/base64.h"
#include "support/temp_dir.h"
#include "updater/minisign.h"
#include "updater/signing_tool.h"

#include <gtest/gtest.h>

#include <functional>

namespace kemra::updater {
namespace {

using testing::names_in;
using testing::read_text;
using testing::TempDir;
using testing::write_text;



class MinisignTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        package = dir / "kemra";
        write_text(package, std::string(100'000, 'k') + "#!/bin/sh\necho new\n");
        key = testing::SigningKey::create(dir / "keys");
    }

    std::string bytes() const { return read_text(package); }

    TempDir dir;
    std::filesystem::path package;
    testing::SigningKey key;
};

Result<void> check(const std::string& key_text, const std::string& signature_text, const std::string& package)
{
    // A text that does not parse ends the check with the parser's own error, and the key is parsed
    // before the signature.
    auto key = KEMRA_TRY(PublicKey::parse(key_text));
    auto signature = KEMRA_TRY(Signature::parse(signature_text));
    return verify(key, signature, package);
}

TEST_F(MinisignTest, BothSignatureFormsOfTheToolAreAccepted)
{
    for (bool legacy : { false, true }) {
        auto signature = key.sign(package, legacy);
        auto parsed = Signature::parse(signature);
        ASSERT_TRUE(parsed) << parsed.error().message;
        EXPECT_EQ(parsed.value().kind, legacy ? SignatureKind::Legacy : SignatureKind::Prehashed);
        auto verified = check(key.public_base64, signature, bytes());
        EXPECT_TRUE(verified) << (legacy ? "legacy: " : "prehashed: ") << verified.error().message;
    }
}

TEST_F(MinisignTest, EachTamperingIsRefusedWithItsOwnText)
{
    auto other = testing::SigningKey::create(dir / "other");
    // The leading newline in the search text keeps it from matching inside the first line, which
    // begins with "untrusted comment". The match is 18 characters long, so at + 18 is where the
    // comment's own text starts.
    auto edit_comment = [](const std::string& signature) {
        auto text = base64_decode(signature).value();
        auto at = text.find("\ntrusted comment: ");
        text.insert(at + 18, "edited ");
        return base64_encode(text);
    };
    struct Case {
        const char* name;
        std::function<std::string()> key_text;
        std::function<std::string(const std::string&)> signature;
        std::function<std::string(std::string)> package;
        std::string error;
    };
    // The last case drops one character, which leaves a length that is no multiple of four and so
    // no padded Base64. Its message reports the length of the shortened text.
    const std::vector<Case> cases {
        { "a flipped package byte", [&] { return key.public_base64; }, [](const std::string& s) { return s; },
            [](std::string p) {
                // Flips the lowest bit of one byte, k to j, and leaves the length unchanged.
                p[500] ^= 0x01;
                return p;
            },
            minisign_texts::PACKAGE_MISMATCH },
        { "an edited trusted comment", [&] { return key.public_base64; }, edit_comment,
            [](std::string p) { return p; }, minisign_texts::COMMENT_MISMATCH },
        { "another key", [&] { return other.public_base64; }, [](const std::string& s) { return s; },
            [](std::string p) { return p; }, minisign_texts::OTHER_KEY },
        { "a key one character short", [&] { return key.public_base64.substr(0, key.public_base64.size() - 1); },
            [](const std::string& s) { return s; }, [](std::string p) { return p; },
            fmt::format("Update key is not a minisign public key: expected padded Base64 text, found {} characters",
                key.public_base64.size() - 1) },
    };
    for (bool legacy : { false, true }) {
        auto signature = key.sign(package, legacy, "timestamp:1 file:kemra");
        for (const auto& c : cases) {
            auto verified = check(c.key_text(), c.signature(signature), c.package(bytes()));
            ASSERT_FALSE(verified) << c.name;
            EXPECT_EQ(verified.error().message, c.error) << c.name << (legacy ? " (legacy)" : "");
        }
    }
}

TEST(MinisignForms, TextsThatAreNoKeyOrSignatureAreRefused)
{
    // Empty text, characters outside the Base64 alphabet, and well-formed Base64 that holds
    // neither form.
    for (const char* text : { "", "not base64!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldR" }) {
        EXPECT_FALSE(PublicKey::parse(text)) << text;
        EXPECT_FALSE(Signature::parse(text)) << text;
    }
}

}
}
