/*
 * Builds the state the logo cache works on and lends out its download clients through leases that
 * return them on destruction, so the pool must outlive its leases.
 */
#include "logo_cache/logo_cache_state.h"

namespace kemra::logo_cache {

namespace {

constexpr std::size_t KEPT_CLIENTS = 16;

Result<net::HttpClient> new_client()
{
    if (auto client = net::HttpClient::create({ .user_agent = LOGO_USER_AGENT }))
        return client;
    return net::HttpClient::create();
}

}

LogoClientPool::LogoClientPool(std::size_t kept)
    : m_kept(kept)
{
}

LogoClientPool::Lease::~Lease()
{
    // A moved-from lease holds no client, so a client goes back once.
    if (m_client)
        m_pool->give_back(std::move(*m_client));
}

Result<LogoClientPool::Lease> LogoClientPool::borrow()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            net::HttpClient client = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(*this, std::move(client));
        }
    }
    // Made outside the lock, so a slow creation does not hold up other borrowers.
    return Lease(*this, KEMRA_TRY(new_client()));
}

std::size_t LogoClientPool::idle() const
{
    std::lock_guard lock(m_mutex);
    return m_idle.size();
}

void LogoClientPool::give_back(net::HttpClient client)
{
    std::lock_guard lock(m_mutex);
    // The limit covers idle clients only: if 20 come back to an empty pool, 16 stay and 4 are
    // destroyed.
    if (m_idle.size() < m_kept)
        m_idle.push_back(std::move(client));
}

std::shared_ptr<LogoCacheState> logo_cache_state_new(const std::filesystem::path& cache_dir)
{
    auto state = std::make_shared<LogoCacheState>();
    state->cache_dir = cache_dir;
    state->db_path = cache_dir / LOGO_CACHE_DATABASE;
    state->clients = std::make_unique<LogoClientPool>(KEPT_CLIENTS);
    return state;
}

}
