#pragma once

#include "core/result.h"

#include <string>
#include <utility>

namespace kemra {

// A library opened while the program runs rather than linked into it, its
// symbols resolved at once and kept to itself. Closed when dropped, unless
// kept for the rest of the process.
class SharedLibrary {
public:
    // The library of that file name; the error is the loader's reason.
    static Result<SharedLibrary> open(const std::string& file_name);

    SharedLibrary(SharedLibrary&& other) noexcept
        : m_handle(std::exchange(other.m_handle, nullptr))
    {
    }
    SharedLibrary& operator=(SharedLibrary&& other) noexcept
    {
        if (this != &other) {
            close();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary() { close(); }

    // The entry point `name` into `slot`; false when the library has none.
    template <typename Function>
    bool bind(const char* name, Function& slot) const
    {
        void* found = symbol(name);
        if (found)
            slot = reinterpret_cast<Function>(found);
        return found != nullptr;
    }

    // Leaves the library loaded until the process ends, for code whose threads may outlive this object.
    void keep_for_process() { m_handle = nullptr; }

private:
    explicit SharedLibrary(void* handle)
        : m_handle(handle)
    {
    }
    void* symbol(const char* name) const;
    void close();

    void* m_handle;
};

}
