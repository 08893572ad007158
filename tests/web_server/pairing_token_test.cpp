/*
 * Exercises the pairing token, the choice of the local address, and the checks made on upgrade
 * requests: query parsing, origin matching and the limit on failures. A token comes from the vault
 * entry if there is one, else from the legacy file, else it is newly made; a working vault then
 * stores it. A fake vault, a scripted route probe and explicit time points replace the real
 * surroundings, so the tests need no network and do not sleep.
 */
#include "services/credential_keys.h"
#include "services/fake_platform.h"
#include "support/temp_dir.h"
#include "web_server/local_ip.h"
#include "web_server/pairing_token.h"
#include "web_server/upgrade_guard.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace kemra::testing {
namespace {

using web_server::LEGACY_TOKEN_FILE;
using web_server::PAIRING_TOKEN_KEY;
using web_server::PairingToken;

// 32 hex digits without hyphens: 12, the version digit 4, 3 more, a variant digit from 8 to b, and
// 15 more.
const std::regex TOKEN_FORM("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");

std::shared_ptr<FakeVault> vault_with(std::map<std::string, std::string> entries = {})
{
    auto vault = std::make_shared<FakeVault>();
    vault->entries = std::move(entries);
    return vault;
}

TEST(PairingToken, NewTokensAreRandomVersionFourUuids)
{
    auto a = web_server::new_pairing_token();
    auto b = web_server::new_pairing_token();
    EXPECT_TRUE(std::regex_match(a, TOKEN_FORM)) << a;
    EXPECT_NE(a, b);
}

TEST(PairingToken, TheVaultEntryWinsAndOnlyNativeCodeMayReadIt)
{
    TempDir folder;
    write_text(folder / std::string(LEGACY_TOKEN_FILE), "from-the-file");
    PairingToken token(vault_with({ { std::string(PAIRING_TOKEN_KEY), "stored" } }), folder.path());
    EXPECT_EQ(token.get(), "stored");
    EXPECT_TRUE(std::filesystem::exists(folder / std::string(LEGACY_TOKEN_FILE)));
    EXPECT_FALSE(services::is_allowed_credential_key(PAIRING_TOKEN_KEY));
}

TEST(PairingToken, ALegacyFileMovesIntoTheVault)
{
    TempDir folder;
    write_text(folder / std::string(LEGACY_TOKEN_FILE), "  \n legacy-token \t\n");
    auto vault = vault_with();
    PairingToken token(vault, folder.path());
    EXPECT_EQ(token.get(), "legacy-token");
    EXPECT_EQ(vault->entries.at(std::string(PAIRING_TOKEN_KEY)), "legacy-token");
    EXPECT_FALSE(std::filesystem::exists(folder / std::string(LEGACY_TOKEN_FILE)));
    // The next run reads it back from the vault.
    EXPECT_EQ(PairingToken(vault, folder.path()).get(), "legacy-token");
}

TEST(PairingToken, WithoutAWorkingVaultTheFileStaysAndServesTheProcess)
{
    TempDir folder;
    write_text(folder / std::string(LEGACY_TOKEN_FILE), "legacy-token");
    auto locked = vault_with();
    locked->current = platform::VaultState::Locked;
    // A locked vault and no vault at all must behave alike. Both rounds share one folder, so the
    // second works only because the first left the file in place.
    for (auto vault : { std::shared_ptr<platform::CredentialVault>(locked), std::shared_ptr<platform::CredentialVault>() }) {
        PairingToken token(vault, folder.path());
        EXPECT_EQ(token.get(), "legacy-token");
        EXPECT_TRUE(std::filesystem::exists(folder / std::string(LEGACY_TOKEN_FILE)));
    }

    TempDir empty;
    PairingToken fresh(nullptr, empty.path());
    auto first = fresh.get();
    EXPECT_TRUE(std::regex_match(first, TOKEN_FORM));
    EXPECT_EQ(fresh.get(), first); // loaded once
}

TEST(PairingToken, FilesThatAreNoTokenAreIgnored)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // Trimming leaves nothing of the blank text, and the bytes ff and fe never occur in UTF-8.
    // Both lead to a new token in the vault.
    for (const auto& [name, text] : std::vector<Case> {
             { "blank", " \n\t " },
             { "not UTF-8", std::string("\xff\xfe token") },
         }) {
        SCOPED_TRACE(name);
        TempDir folder;
        write_text(folder / std::string(LEGACY_TOKEN_FILE), text);
        auto vault = vault_with();
        auto token = PairingToken(vault, folder.path()).get();
        EXPECT_TRUE(std::regex_match(token, TOKEN_FORM));
        EXPECT_EQ(vault->entries.at(std::string(PAIRING_TOKEN_KEY)), token);
    }
}

TEST(PairingToken, ALinkInPlaceOfTheFileIsNotFollowed)
{
    TempDir folder;
    write_text(folder / "elsewhere.txt", "someone-elses-secret");
    // Following the link would turn the contents of another file into the token. The link and its
    // target must also survive.
    std::filesystem::create_symlink(folder / "elsewhere.txt", folder / std::string(LEGACY_TOKEN_FILE));
    auto vault = vault_with();
    auto token = PairingToken(vault, folder.path()).get();
    EXPECT_NE(token, "someone-elses-secret");
    EXPECT_TRUE(std::filesystem::exists(folder / "elsewhere.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / std::string(LEGACY_TOKEN_FILE)));
}

class ScriptedProbe final : public web_server::LocalRouteProbe {
public:
    explicit ScriptedProbe(std::map<std::string, std::string> answers)
        : m_answers(std::move(answers))
    {
    }
    // Answers from the script and notes each address asked for, so a test can tell how far the
    // search went. An address without an entry counts as having no route.
    std::optional<std::string> source_address_towards(std::string_view ipv4, std::uint16_t port) override
    {
        EXPECT_EQ(port, 80);
        asked.emplace_back(ipv4);
        auto found = m_answers.find(std::string(ipv4));
        return found == m_answers.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    std::vector<std::string> asked;

private:
    std::map<std::string, std::string> m_answers;
};

TEST(LocalAddress, FirstUsableRouteElseLoopback)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> answers;
        const char* expected;
        std::size_t asked;
    };
    for (const auto& [name, answers, expected, asked] : std::vector<Case> {
             { "default route", { { "1.1.1.1", "192.168.1.20" } }, "192.168.1.20", 1 },
             { "loopback and any skipped", { { "1.1.1.1", "127.0.0.1" }, { "8.8.8.8", "0.0.0.0" }, { "10.0.0.1", "10.0.0.7" } },
                 "10.0.0.7", 4 },
             { "no route at all", {}, "127.0.0.1", 5 },
         }) {
        SCOPED_TRACE(name);
        ScriptedProbe probe(answers);
        EXPECT_EQ(web_server::detect_local_ip(probe), expected);
        EXPECT_EQ(probe.asked.size(), asked);
    }
}

TEST(UpgradeGuard, QueriesDecodeAndMalformedEscapesFail)
{
    using Query = std::map<std::string, std::string>;
    // %2F becomes a slash, + a space, and a name without = gets an empty value.
    EXPECT_EQ(web_server::parse_query("/api/remote?token=a%2Fb+c&x").value(), (Query { { "token", "a/b c" }, { "x", "" } }));
    EXPECT_EQ(web_server::parse_query("/api/remote").value(), Query {});
    EXPECT_FALSE(web_server::parse_query("/api/remote?token=%zz"));
    EXPECT_FALSE(web_server::parse_query("/api/remote?token=%4"));
}

TEST(UpgradeGuard, OriginMatchesHostOrIsAbsent)
{
    // A missing Origin is accepted. Otherwise its host and port must equal the Host value,
    // ignoring letter case; a different port, the literal null and an empty host are refused.
    EXPECT_TRUE(web_server::origin_allowed(std::nullopt, "192.168.1.5:11470"));
    EXPECT_TRUE(web_server::origin_allowed("http://192.168.1.5:11470", "192.168.1.5:11470"));
    EXPECT_TRUE(web_server::origin_allowed("HTTP://Kemra.local:11470", "kemra.local:11470"));
    EXPECT_FALSE(web_server::origin_allowed("http://192.168.1.5:11471", "192.168.1.5:11470"));
    EXPECT_FALSE(web_server::origin_allowed("null", "192.168.1.5:11470"));
    EXPECT_FALSE(web_server::origin_allowed("http://x", ""));
}

}
}

namespace kemra::testing {
namespace {

TEST(UpgradeGuard, TenFailuresWithinAMinuteBlockForAMinute)
{
    using namespace std::chrono_literals;
    web_server::FailedUpgradeLimiter limiter;
    auto t = std::chrono::steady_clock::time_point() + 1h;
    // Failures spread wider than the window never add up.
    for (int i = 0; i < 12; ++i)
        limiter.record_failure("10.0.0.2", t + i * 7s);
    // At 7 seconds apart, at most nine of the twelve failures fall within 60 seconds, one short of
    // the limit.
    EXPECT_FALSE(limiter.blocked("10.0.0.2", t + 84s));

    for (int i = 0; i < 9; ++i)
        limiter.record_failure("10.0.0.3", t + i * 1s);
    EXPECT_FALSE(limiter.blocked("10.0.0.3", t + 9s));
    // The tenth failure, at t + 9s, starts the block. It lasts 60 seconds: still on at t + 68s and
    // over at t + 69s.
    limiter.record_failure("10.0.0.3", t + 9s);
    EXPECT_TRUE(limiter.blocked("10.0.0.3", t + 9s));
    EXPECT_FALSE(limiter.blocked("10.0.0.4", t + 9s)); // other addresses are not affected
    EXPECT_TRUE(limiter.blocked("10.0.0.3", t + 68s));
    EXPECT_FALSE(limiter.blocked("10.0.0.3", t + 69s));
}

}
}
