/*
 * Checks a socket upgrade has to pass: splitting and decoding the request target, comparing Origin
 * with Host, and counting failed attempts per address. The limiter keeps its state in m_records
 * without a lock, so its calls must not overlap. Both public calls first drop expired records,
 * which keeps old addresses from piling up.
 */
#include "web_server/upgrade_guard.h"

#include "core/ascii.h"
#include "core/percent_encoding.h"

namespace kemra::web_server {

std::string_view target_path(std::string_view target)
{
    return target.substr(0, target.find('?'));
}

std::optional<std::map<std::string, std::string>> parse_query(std::string_view target)
{
    std::map<std::string, std::string> query;
    auto mark = target.find('?');
    if (mark == std::string_view::npos)
        return query;
    auto rest = target.substr(mark + 1);
    while (!rest.empty()) {
        auto end = rest.find('&');
        auto pair = rest.substr(0, end);
        // For the last pair end is npos, and npos + 1 would wrap to 0 and yield the same rest
        // forever.
        rest = end == std::string_view::npos ? std::string_view {} : rest.substr(end + 1);
        if (pair.empty())
            continue;
        // Splits at the first '=', so a=b=c gives the value b=c; a bare key gets an empty value.
        auto equals = pair.find('=');
        auto key = percent_decode(pair.substr(0, equals), PlusSign::Space);
        auto value = percent_decode(equals == std::string_view::npos ? std::string_view {} : pair.substr(equals + 1), PlusSign::Space);
        if (!key || !value)
            return std::nullopt;
        query.emplace(key.release_value(), value.release_value()); // the first of repeated keys counts
    }
    return query;
}

bool origin_allowed(std::optional<std::string_view> origin, std::string_view host)
{
    if (!origin)
        return true;
    return !host.empty() && ascii_lower(*origin) == "http://" + ascii_lower(host);
}

bool FailedUpgradeLimiter::blocked(const std::string& address, Clock::time_point now)
{
    forget_stale(now);
    auto found = m_records.find(address);
    return found != m_records.end() && found->second.blocked_until && now < *found->second.blocked_until;
}

void FailedUpgradeLimiter::record_failure(const std::string& address, Clock::time_point now)
{
    forget_stale(now);
    auto& record = m_records[address];
    record.failures.push_back(now);
    // With the default limits the tenth failure inside a minute starts the block. Clearing the
    // list makes counting start from zero afterwards.
    if (record.failures.size() >= m_limits.max_failures) {
        record.blocked_until = now + m_limits.block_for;
        record.failures.clear();
    }
}

void FailedUpgradeLimiter::forget_stale(Clock::time_point now)
{
    for (auto it = m_records.begin(); it != m_records.end();) {
        auto& record = it->second;
        // A failure exactly one window old no longer counts.
        while (!record.failures.empty() && now - record.failures.front() >= m_limits.window)
            record.failures.pop_front();
        if (record.blocked_until && now >= *record.blocked_until)
            record.blocked_until.reset();
        if (!record.blocked_until && record.failures.empty())
            it = m_records.erase(it);
        else
            ++it;
    }
}

}
