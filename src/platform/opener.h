#pragma once

#include "core/result.h"

#include <string>

namespace kemra::platform {

// Hands an address or a path to the desktop's default handler for it. Returns
// once the handler was started; nothing waits for it. Any thread.
class Opener {
public:
    virtual ~Opener() = default;
    virtual Result<void> open(const std::string& target) = 0;
};

// The freedesktop way: "xdg-open <target>".
class XdgOpener final : public Opener {
public:
    explicit XdgOpener(std::string program = "xdg-open")
        : m_program(std::move(program))
    {
    }
    Result<void> open(const std::string& target) override;

private:
    std::string m_program;
};

}
