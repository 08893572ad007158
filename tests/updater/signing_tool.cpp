/*
 * Drives the minisign program to make key pairs and signatures. Each run is a child process that
 * is waited for; a code other than zero becomes an exception, and on success the file it wrote is
 * read back and returned as Base64.
 */
#include "updater/signing_tool.h"

#include "core/base64.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace kemra::testing {

int run_program(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    // execvp finds the end of the arguments by this null pointer. The entries before it point into
    // argv's strings, which outlive the call.
    args.push_back(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        // Input and normal output go to /dev/null while error output stays visible. If execvp
        // fails, the child leaves with 127 and does not return into the test code.
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

SigningKey SigningKey::create(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    SigningKey key { folder, folder / "update.key", folder / "update.pub", {} };
    // -W makes a key without a password, so signing does not have to ask for one.
    if (run_program({ "minisign", "-G", "-f", "-W", "-p", key.public_file.string(), "-s", key.secret.string() }) != 0)
        throw std::runtime_error("minisign could not make a key pair");
    key.public_base64 = base64_encode(read_text(key.public_file));
    return key;
}

std::string SigningKey::sign(const std::filesystem::path& file, bool legacy, const std::string& trusted_comment) const
{
    auto signature = file.string() + ".minisig";
    std::vector<std::string> argv { "minisign", "-S", "-s", secret.string(), "-m", file.string(), "-x", signature };
    if (legacy)
        argv.emplace_back("-l");
    if (!trusted_comment.empty()) {
        argv.emplace_back("-t");
        argv.push_back(trusted_comment);
    }
    if (run_program(argv) != 0)
        throw std::runtime_error("minisign could not sign");
    return base64_encode(read_text(signature));
}

}
