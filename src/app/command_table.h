#pragma once

#include "shell/dispatcher.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kemra::app {

// The subsystem that owns a command's handler.
enum class Subsystem : std::uint8_t {
    Shell = 1,
    LibraryDatabase = 2,
    SourceSync = 3,
    PlaybackEngine = 4,
    EpgGuide = 5,
    OnDemand = 6,
    SidecarEngine = 7,
    StreamProbing = 8,
    DvrScheduling = 9,
    DvrRecording = 10,
    CastManager = 12,
    RemoteControl = 13,
    TvShows = 14,
    Jellyfin = 15,
    Downloads = 16,
    LocalLibrary = 17,
    ChannelLogos = 18,
    NowPlaying = 19,
};

// One page command: its exact name, the owner of its handler, whether it runs
// on the main thread or as a task, and the argument keys its handler reads.
struct CommandEntry {
    std::string_view name;
    Subsystem owner;
    shell::RunMode mode;
    std::string_view argument_keys; // in parameter order, separated by single spaces

    std::vector<std::string_view> keys() const;
};

// Every command the page may call, fixed at build time.
std::span<const CommandEntry> command_table();

// The table entry of exactly this name (no case folding, no prefixes), or null.
const CommandEntry* find_command(std::string_view name);

}
