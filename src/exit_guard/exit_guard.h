#pragma once

#include "shell/app_handle.h"

#include <functional>
#include <memory>

namespace kemra::platform {
class Dialogs;
}

namespace kemra::exit_guard {

inline constexpr const char* DIALOG_TITLE = "Recording in progress";
inline constexpr const char* DIALOG_TEXT
    = "A recording is currently in progress. Keep it running by staying open, or stop the recording and quit.";
inline constexpr const char* KEEP_LABEL = "Keep recording & stay open";
inline constexpr const char* STOP_LABEL = "Stop recording & quit";

// What the guard needs of the DVR; the program's goes to src/dvr/shutdown.h.
class DvrShutdown {
public:
    virtual ~DvrShutdown() = default;
    // Bounded; a failure is the checkpoint's own to log.
    virtual void checkpoint() = 0;
    virtual bool recording_in_progress() = 0;
    // Returns once the scheduler and the recordings have stopped.
    virtual void stop() = 0;
};

std::shared_ptr<DvrShutdown> dvr_shutdown(shell::AppHandle& app);

// Every way out of the program passes here: the database's write-ahead log is
// made small, and while a recording runs the user is asked first.
class ExitGuard {
public:
    // `save_window_state` runs on the main thread before a quit the user chose.
    ExitGuard(shell::AppHandle& app, std::shared_ptr<DvrShutdown> dvr, std::shared_ptr<platform::Dialogs> dialogs,
        std::function<void()> save_window_state);

    // An exit request, on the main thread: false cancels it (and any restart
    // it was to be followed by). A signal is never questioned: it checkpoints
    // and stops the DVR, then the exit goes ahead.
    bool judge(int code, shell::ExitCause cause);

    // The main window's close, before anything is stopped: true when a
    // recording runs and the question was asked instead, so the window stays.
    bool ask_before_close();

    void checkpoint() { m_dvr->checkpoint(); }

private:
    void ask();

    shell::AppHandle& m_app;
    std::shared_ptr<DvrShutdown> m_dvr;
    std::shared_ptr<platform::Dialogs> m_dialogs;
    std::function<void()> m_save_window_state;
};

}
