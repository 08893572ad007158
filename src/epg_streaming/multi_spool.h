#pragma once

#include "core/result.h"
#include "epg_streaming/guide_replacement.h"
#include "epg_streaming/program_spool.h"
#include "epg_streaming/xmltv_parser.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kemra::epg_streaming {

// The matched copies of a multi-source pass, one spool file per source, and
// the guide channel that first filled each stream.
class MultiSourceSpool {
public:
    explicit MultiSourceSpool(std::filesystem::path folder)
        : m_folder(std::move(folder))
    {
    }

    // The batch sink and the match observer of the pass.
    MultiBatchSink sink();
    MatchObserver match_observer();

    // A write that failed; the pass was stopped at it.
    const std::optional<Error>& error() const { return m_error; }
    std::map<std::string, std::shared_ptr<ProgramSpool>>& spools() { return m_spools; }
    ChannelOverrides& matched_channels() { return m_matched; }

private:
    std::filesystem::path m_folder;
    std::map<std::string, std::shared_ptr<ProgramSpool>> m_spools;
    ChannelOverrides m_matched;
    std::optional<Error> m_error;
};

}
