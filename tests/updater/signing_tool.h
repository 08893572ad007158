#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kemra::testing {

// A throw-away minisign key pair made with the signing tool itself, in a
// folder of the test's.
struct SigningKey {
    std::filesystem::path folder;
    std::filesystem::path secret;
    std::filesystem::path public_file;
    std::string public_base64; // the public-key file as the program is configured with it

    static SigningKey create(const std::filesystem::path& folder);

    // The Base64 text of the signature file of `file`; legacy signs the file
    // itself instead of its BLAKE2b-512 digest.
    std::string sign(const std::filesystem::path& file, bool legacy = false,
        const std::string& trusted_comment = "") const;
};

// Runs a program with the given arguments and answers its exit code.
int run_program(const std::vector<std::string>& argv);

}
