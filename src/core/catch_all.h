#pragma once

#include "core/result.h"

#include <exception>
#include <utility>

namespace kemra {

// Errors travel as values here, so an exception is a bug; but it must not end
// the thread it reaches, nor the process. Whoever runs work it did not write
// (the dispatcher, the worker threads) runs it through this one catch, which
// answers what the exception said.
template <typename Work>
Result<void> catch_all(Work&& work) noexcept
{
    try {
        std::forward<Work>(work)();
        return {};
    } catch (const std::exception& error) {
        return Error { error.what() };
    } catch (...) {
        return Error { "unknown exception" };
    }
}

}
