/*
 * Gives each source a spool of its own, opened on that source's first batch, and notes which guide
 * channel filled each stream. Both callbacks capture `this`, so the object must outlive them and
 * stay at its address.
 */
#include "epg_streaming/multi_spool.h"

namespace kemra::epg_streaming {

MultiBatchSink MultiSourceSpool::sink()
{
    return [this](const std::string& source_id, ProgramBatch&& batch) {
        auto& spool = m_spools[source_id];
        // The map lookup adds a null pointer for a new source, which triggers the create.
        if (!spool) {
            auto created = ProgramSpool::create(m_folder);
            if (!created) {
                m_error = Error::format("Failed to spool EPG programmes: {}", created.error().message);
                return false;
            }
            spool = std::make_shared<ProgramSpool>(created.release_value());
        }
        auto appended = spool->append(batch);
        if (!appended) {
            m_error = Error::format("Failed to spool EPG programmes: {}", appended.error().message);
            return false;
        }
        return true;
    };
}

MatchObserver MultiSourceSpool::match_observer()
{
    return [this](const std::string& stream_id, const std::string& channel_id) {
        m_matched.try_emplace(stream_id, channel_id); // the first report wins
    };
}

}
