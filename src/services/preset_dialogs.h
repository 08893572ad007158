#pragma once

#include "core/result.h"
#include "platform/dialogs.h"

#include <memory>
#include <mutex>
#include <optional>

namespace kemra::shell {
class MainThread;
}

namespace kemra::services {

// What the next file or folder chooser answers: the paths picked, or a cancel
// when there are none.
struct PresetAnswer {
    std::vector<std::filesystem::path> paths;
};

// For end-to-end tests only: dialogs whose next file or folder chooser is
// answered ahead, without a window. The answer reaches the caller as a pick
// does, so it goes the same way on (into the file scope too). A chooser that
// picks one path gets the first; message boxes, and choosers with no answer
// waiting, go to the desktop's dialogs.
class PresetDialogs final : public platform::Dialogs {
public:
    PresetDialogs(std::shared_ptr<platform::Dialogs> desktop, shell::MainThread& main_thread);

    // One answer waits at a time and is used once.
    Result<void> set_next_answer(PresetAnswer answer);

    void open(platform::OpenDialogOptions options,
        std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) override;
    void save(platform::SaveDialogOptions options, std::function<void(std::optional<std::filesystem::path>)> done) override;
    void message(platform::MessageDialogOptions options, std::function<void(platform::MessageAnswer)> done) override;

private:
    std::optional<PresetAnswer> take_answer();

    std::shared_ptr<platform::Dialogs> m_desktop;
    shell::MainThread& m_main_thread;
    std::mutex m_mutex;
    std::optional<PresetAnswer> m_next;
};

}
