#pragma once

#include "core/result.h"

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <utility>

namespace kemra::db {

// One write transaction taken with BEGIN IMMEDIATE, so the write lock is held
// from the start. Dropped without commit() it rolls back.
class Transaction {
public:
    static Result<Transaction> begin_immediate(sqlite3* handle);

    Transaction(Transaction&& other) noexcept
        : m_handle(std::exchange(other.m_handle, nullptr))
    {
    }
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() { rollback(); }

    // On failure the transaction is rolled back and SQLite's error returned.
    Result<void> commit();
    void rollback();

private:
    explicit Transaction(sqlite3* handle)
        : m_handle(handle)
    {
    }

    sqlite3* m_handle = nullptr;
};

// How writers that retry on a busy or locked database wait between attempts.
struct RetryPolicy {
    int attempts = 5;
    std::chrono::milliseconds step { 100 }; // attempt n is followed by n x step of sleep
    std::function<void(std::chrono::milliseconds)> sleep;
};

// A lock or busy failure, worth another attempt.
bool is_busy_error(const Error& error);

void sleep_for(const RetryPolicy& policy, std::chrono::milliseconds duration);

// Runs the whole attempt again while it fails with a lock or busy error, up to
// the policy's number of attempts; any other error is returned at once.
template <typename Attempt>
auto with_busy_retry(const RetryPolicy& policy, Attempt&& attempt) -> decltype(attempt())
{
    for (int n = 1;; ++n) {
        auto outcome = attempt();
        if (outcome.has_value() || n >= policy.attempts || !is_busy_error(outcome.error()))
            return outcome;
        sleep_for(policy, policy.step * n);
    }
}

}
