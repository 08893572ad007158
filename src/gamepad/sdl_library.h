/*
 * Declares a table of SDL2 function pointers that is filled at run time, so the program needs
 * SDL's headers to build but does not link against it. One macro list names the functions; it is
 * expanded once here to declare a pointer for each and once in load() to look each up. Callers get
 * the table only from a successful load(), so every pointer they see is set. They must keep the
 * shared pointer for as long as they call through it.
 */
#pragma once

#include "core/result.h"
#include "core/shared_library.h"

#include <SDL2/SDL.h>

#include <memory>

namespace kemra::gamepad {

// The SDL functions the controller backend calls.
#define KEMRA_SDL_FUNCTIONS(X)                                                                                         \
    X(SDL_SetHint)                                                                                                     \
    X(SDL_Init)                                                                                                        \
    X(SDL_GetError)                                                                                                    \
    X(SDL_QuitSubSystem)                                                                                               \
    X(SDL_Quit)                                                                                                        \
    X(SDL_NumJoysticks)                                                                                                \
    X(SDL_FlushEvents)                                                                                                 \
    X(SDL_PollEvent)                                                                                                   \
    X(SDL_IsGameController)                                                                                            \
    X(SDL_GameControllerOpen)                                                                                          \
    X(SDL_GameControllerClose)                                                                                         \
    X(SDL_GameControllerName)                                                                                          \
    X(SDL_GameControllerGetAttached)                                                                                   \
    X(SDL_GameControllerGetJoystick)                                                                                   \
    X(SDL_JoystickOpen)                                                                                                \
    X(SDL_JoystickClose)                                                                                               \
    X(SDL_JoystickGetAttached)                                                                                         \
    X(SDL_JoystickGetGUID)                                                                                             \
    X(SDL_JoystickGetVendor)                                                                                           \
    X(SDL_JoystickGetProduct)                                                                                          \
    X(SDL_JoystickInstanceID)

// SDL2, loaded when the controller listener first starts instead of with the
// program: the library and the audio and video libraries it brings would
// otherwise be loaded and linked before the window can come up. Unloaded when
// the last holder lets go.
class SdlLibrary {
public:
    // The versioned name is the one the runtime package installs; the plain .so name usually comes
    // only with the development files.
    static constexpr const char* SONAME = "libSDL2-2.0.so.0";

    // The installed SDL2 (or the library of that name), or why it cannot be used.
    static Result<std::shared_ptr<const SdlLibrary>> load(const char* soname = SONAME);

    // Not copyable: holders share one table through the shared pointer, so the pointers and the
    // library they lead into stay together.
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;

// For SDL_Init this declares a member called SDL_Init with the exact type of the header's
// function. The leading :: picks the global function rather than the member of the same name, and
// decltype does not evaluate it, so no link to SDL arises.
#define KEMRA_SDL_POINTER(name) decltype(&::name) name = nullptr;
    // A function added to the list gets both its member and its lookup; nothing else needs
    // changing.
    KEMRA_SDL_FUNCTIONS(KEMRA_SDL_POINTER)
#undef KEMRA_SDL_POINTER

private:
    // Private because the pointers are still null at this point; load() binds them before handing
    // the object out.
    explicit SdlLibrary(SharedLibrary library)
        : m_library(std::move(library))
    {
    }

    // Keeps the library loaded; the pointers above are valid only while it lives.
    SharedLibrary m_library;
};

}
