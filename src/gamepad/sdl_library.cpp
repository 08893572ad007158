/*
 * Opens the SDL2 shared library and fills the function table from it, all or nothing.
 */
#include "gamepad/sdl_library.h"

#include <fmt/format.h>

namespace kemra::gamepad {

Result<std::shared_ptr<const SdlLibrary>> SdlLibrary::load(const char* soname)
{
    auto opened = SharedLibrary::open(soname);
    if (!opened)
        return Error::format("{} could not be loaded: {}", soname, opened.error().message);
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<SdlLibrary> library(new SdlLibrary(std::move(opened).value()));
#define KEMRA_SDL_RESOLVE(name)                                                                                        \
    if (!library->m_library.bind(#name, library->name))                                                                \
        return Error::format("{} has no {}", soname, #name);
    // Expands to one lookup per listed function; the first missing name returns an error and drops
    // the half-filled table with its library.
    KEMRA_SDL_FUNCTIONS(KEMRA_SDL_RESOLVE)
#undef KEMRA_SDL_RESOLVE
    return std::shared_ptr<const SdlLibrary>(std::move(library));
}

}
