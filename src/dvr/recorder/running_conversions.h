#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace kemra::dvr {

// The recordings being converted right now, so one recording is never
// converted twice at once (the automatic conversion and the user's).
class RunningConversions {
public:
    // Held while one conversion runs; the recording is free again once it is dropped.
    class Claim {
    public:
        Claim(std::shared_ptr<RunningConversions> owner, std::int64_t id)
            : m_owner(std::move(owner))
            , m_id(id)
        {
        }
        ~Claim()
        {
            if (m_owner)
                m_owner->release(m_id);
        }
        Claim(Claim&& other) noexcept
            : m_owner(std::move(other.m_owner))
            , m_id(other.m_id)
        {
        }
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        Claim& operator=(Claim&&) = delete;

    private:
        std::shared_ptr<RunningConversions> m_owner;
        std::int64_t m_id;
    };

    // None while another conversion of the recording runs.
    static std::optional<Claim> claim(const std::shared_ptr<RunningConversions>& self, std::int64_t id)
    {
        std::lock_guard lock(self->m_mutex);
        if (!self->m_ids.insert(id).second)
            return std::nullopt;
        return std::optional<Claim>(std::in_place, self, id);
    }

private:
    void release(std::int64_t id)
    {
        std::lock_guard lock(m_mutex);
        m_ids.erase(id);
    }

    std::mutex m_mutex;
    std::set<std::int64_t> m_ids;
};

}
