/*
 * Wraps dlopen, dlsym and dlclose behind one owned handle, with load failures returned as errors.
 */
#include "core/shared_library.h"

#include <dlfcn.h>

namespace kemra {

Result<SharedLibrary> SharedLibrary::open(const std::string& file_name)
{
    void* handle = ::dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        return Error { reason ? std::string(reason) : file_name };
    }
    return SharedLibrary(handle);
}

void* SharedLibrary::symbol(const char* name) const
{
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

void SharedLibrary::close()
{
    // Null after a move or keep_for_process; clearing it here stops a second dlclose.
    if (m_handle)
        ::dlclose(std::exchange(m_handle, nullptr));
}

}
