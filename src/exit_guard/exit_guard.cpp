#include "exit_guard/exit_guard.h"

#include "core/log.h"
#include "dvr/shutdown.h"
#include "platform/dialogs.h"
#include "services/relaunch.h"
#include "shell/main_thread.h"

namespace kemra::exit_guard {

namespace {

std::shared_ptr<spdlog::logger> logger()
{
    return log::logger("kemra::exit_guard");
}

class ProgramDvr final : public DvrShutdown {
public:
    explicit ProgramDvr(shell::AppHandle& app)
        : m_app(app)
    {
    }
    void checkpoint() override { dvr::checkpoint_db_on_close(m_app); }
    bool recording_in_progress() override { return dvr::recording_in_progress(m_app); }
    void stop() override { dvr::dvr_system_stop(m_app); }

private:
    shell::AppHandle& m_app;
};

}

std::shared_ptr<DvrShutdown> dvr_shutdown(shell::AppHandle& app)
{
    return std::make_shared<ProgramDvr>(app);
}

ExitGuard::ExitGuard(shell::AppHandle& app, std::shared_ptr<DvrShutdown> dvr, std::shared_ptr<platform::Dialogs> dialogs,
    std::function<void()> save_window_state)
    : m_app(app)
    , m_dvr(std::move(dvr))
    , m_dialogs(std::move(dialogs))
    , m_save_window_state(std::move(save_window_state))
{
}

bool ExitGuard::judge(int, shell::ExitCause cause)
{
    m_dvr->checkpoint();
    if (cause == shell::ExitCause::Signal) {
        m_dvr->stop();
        return true;
    }
    if (!m_dvr->recording_in_progress())
        return true;
    // A restart asked for with this exit must not happen later, after the user
    // chose to stay, nor turn a quit chosen later into a restart.
    services::cancel_relaunch();
    ask();
    return false;
}

bool ExitGuard::ask_before_close()
{
    if (!m_dvr->recording_in_progress())
        return false;
    ask();
    return true;
}

void ExitGuard::ask()
{
    logger()->info("[ExitGuard] Recording in progress; asking user before quitting.");
    if (!m_dialogs)
        return;
    platform::MessageDialogOptions options;
    options.title = DIALOG_TITLE;
    options.message = DIALOG_TEXT;
    options.kind = platform::MessageKind::Warning;
    options.buttons = platform::MessageButtons::OkCancel;
    options.ok_label = KEEP_LABEL;
    options.cancel_label = STOP_LABEL;
    m_dialogs->message(std::move(options), [this](platform::MessageAnswer answer) {
        // The first button and a dismissed dialog both leave everything running.
        if (answer != platform::MessageAnswer::Cancel)
            return;
        // Stopping the recordings may take a while: not on the main thread.
        m_app.runtime().spawn([this] {
            m_dvr->stop();
            m_app.main_thread().post([this] {
                if (m_save_window_state)
                    m_save_window_state();
                m_app.exit(0);
            });
        });
    });
}

}
