#include "gamepad/sdl_library.h"

#include <dlfcn.h>

#include <fmt/format.h>

namespace kemra::gamepad {

namespace {

std::string loader_error()
{
    const char* text = ::dlerror();
    return text ? text : "unknown error";
}

}

Result<std::shared_ptr<const SdlLibrary>> SdlLibrary::load(const char* soname)
{
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return Error::format("{} could not be loaded: {}", soname, loader_error());
    std::shared_ptr<SdlLibrary> library(new SdlLibrary(handle));
#define KEMRA_SDL_RESOLVE(name)                                                                                        \
    library->name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                                       \
    if (!library->name)                                                                                                \
        return Error::format("{} has no {}", soname, #name);
    KEMRA_SDL_FUNCTIONS(KEMRA_SDL_RESOLVE)
#undef KEMRA_SDL_RESOLVE
    return std::shared_ptr<const SdlLibrary>(std::move(library));
}

SdlLibrary::~SdlLibrary()
{
    ::dlclose(m_handle);
}

}
