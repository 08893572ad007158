#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace dravik {

// An allocator whose growth leaves new elements unset instead of zeroing them:
// the encoder writes every byte of a frame, so zeroing them first only doubled
// the work of each send.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };

    UnsetAllocator() = default;
    template <typename U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept
    {
    }

    template <typename U>
    void construct(U* place) noexcept
    {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

// The bytes of one outgoing frame; reused from send to send.
using FrameBuffer = std::vector<std::uint8_t, UnsetAllocator<std::uint8_t>>;

}
