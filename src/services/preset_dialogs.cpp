/*
 * Answers file and folder choosers from one stored answer instead of a window, and passes
 * everything else to the wrapped desktop dialogs. The next open or save takes the stored answer
 * out, turns it into the value a real chooser would give and posts it to the main thread. The
 * mutex covers only the slot that holds the answer.
 */
#include "services/preset_dialogs.h"

#include "shell/main_thread.h"

namespace kemra::services {

PresetDialogs::PresetDialogs(std::shared_ptr<platform::Dialogs> desktop, shell::MainThread& main_thread)
    : m_desktop(std::move(desktop))
    , m_main_thread(main_thread)
{
}

Result<void> PresetDialogs::set_next_answer(PresetAnswer answer)
{
    std::lock_guard lock(m_mutex);
    if (m_next)
        return Error { "a dialog answer is already waiting for the next file or folder dialog" };
    m_next = std::move(answer);
    return {};
}

std::optional<PresetAnswer> PresetDialogs::take_answer()
{
    std::lock_guard lock(m_mutex);
    // Exchange rather than a plain move: a moved-from optional still counts as filled, and
    // set_next_answer() would then refuse later answers.
    return std::exchange(m_next, std::nullopt);
}

void PresetDialogs::open(platform::OpenDialogOptions options,
    std::function<void(std::optional<std::vector<std::filesystem::path>>)> done)
{
    auto answer = take_answer();
    if (!answer)
        return m_desktop->open(std::move(options), std::move(done));
    std::optional<std::vector<std::filesystem::path>> chosen;
    // Empty paths leave `chosen` unset, which is how a cancel arrives. For a single pick, two
    // paths shrink to the first; resize(1) never adds one, since the list is not empty here.
    if (!answer->paths.empty()) {
        if (!options.multiple)
            answer->paths.resize(1);
        chosen = std::move(answer->paths);
    }
    // Later, as a real dialog answers: never inside the call that opened it.
    m_main_thread.post([done = std::move(done), chosen = std::move(chosen)] { done(chosen); });
}

void PresetDialogs::save(platform::SaveDialogOptions options, std::function<void(std::optional<std::filesystem::path>)> done)
{
    auto answer = take_answer();
    if (!answer)
        return m_desktop->save(std::move(options), std::move(done));
    std::optional<std::filesystem::path> chosen;
    if (!answer->paths.empty())
        chosen = answer->paths.front();
    m_main_thread.post([done = std::move(done), chosen = std::move(chosen)] { done(chosen); });
}

void PresetDialogs::message(platform::MessageDialogOptions options, std::function<void(platform::MessageAnswer)> done)
{
    m_desktop->message(std::move(options), std::move(done));
}

}
