#pragma once

#include "core/json.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace kemra::downloads {

// What the page asks for: the `request` argument of download_media. Field
// names on the wire are snake_case, unlike the other commands' arguments.
struct DownloadRequest {
    std::string id;
    std::string title;
    std::string url;
    std::string save_path;
    std::optional<std::string> user_agent;
    std::optional<std::uint64_t> duration_secs;
    bool resume { false };
    bool extract_subtitles { true };

    // A missing required field or a wrong type names the field.
    static Result<DownloadRequest> from_json(const Json& object);
};

enum class DownloadStatus : std::uint8_t { Downloading, Paused, Canceled, Failed, Completed };

const char* status_name(DownloadStatus status);

// Every progress and status report, the payload of "download:event".
struct DownloadEvent {
    std::string id;
    std::string title;
    DownloadStatus status { DownloadStatus::Downloading };
    double progress { 0.0 };
    std::uint64_t bytes_written { 0 };
    std::optional<std::uint64_t> total_bytes;
    std::uint64_t speed_bytes { 0 };
    std::string file_path;
    std::optional<std::string> error;
    std::optional<std::string> status_text;

    // Fields in the order the page's list shows them; a progress that is not
    // finite goes out as null.
    Json to_json() const;
};

inline constexpr const char* DOWNLOAD_EVENT = "download:event";

// Where a stopped transfer had got to: the figures of its last progress event
// (progress before the scaling for a remuxed working file).
struct TransferFigures {
    std::uint64_t bytes_written { 0 };
    double progress { 0.0 };
    std::optional<std::uint64_t> total_bytes;

    bool operator==(const TransferFigures&) const = default;
};

// How the Downloader ended.
struct OutcomeCompleted {
    bool operator==(const OutcomeCompleted&) const = default;
};
struct OutcomePaused {
    TransferFigures figures;
    bool operator==(const OutcomePaused&) const = default;
};
struct OutcomeCanceled {
    TransferFigures figures;
    bool operator==(const OutcomeCanceled&) const = default;
};
struct OutcomeFailed {
    std::string message;
    bool operator==(const OutcomeFailed&) const = default;
};
// The program is ending: the download stops where it is, keeps its files and
// reports nothing, so the page finds it interrupted at the next start.
struct OutcomeInterrupted {
    bool operator==(const OutcomeInterrupted&) const = default;
};
using DownloadOutcome = std::variant<OutcomeCompleted, OutcomePaused, OutcomeCanceled, OutcomeFailed, OutcomeInterrupted>;

}
