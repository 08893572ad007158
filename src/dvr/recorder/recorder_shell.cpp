/*
 * Connects the recorder to the desktop shell: page events go out through the app handle, the
 * settings store is opened for each lookup, and the child environment and the relay come from the
 * proxy. The base class falls back to a copy of this process's own environment.
 */
#include "dvr/recorder/recorder_shell.h"

#include "proxy/process_proxy.h"
#include "proxy/stream_relay.h"
#include "settings/read_setting.h"
#include "shell/app_handle.h"
#include "shell/store.h"

extern char** environ;

namespace kemra::dvr {

std::vector<std::string> RecorderShell::child_environment()
{
    std::vector<std::string> entries;
    // The list ends with a null pointer, and environ itself can be null, after clearenv for
    // instance; then the child's environment is empty.
    for (char** entry = environ; entry && *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

namespace {

class AppRecorderShell final : public RecorderShell {
public:
    explicit AppRecorderShell(shell::AppHandle& app)
        : m_app(app)
    {
    }

    Result<void> emit(std::string_view event, const Json& payload) override { return m_app.emit(event, payload); }

    Result<std::optional<Json>> settings_store_value(const std::string& key) override
    {
        // A store that cannot be opened is passed on as an error, so it stays distinct from a key
        // that is absent.
        auto store = KEMRA_TRY(m_app.stores().open(settings::SETTINGS_STORE_FILE));
        return store->get(key);
    }

    // The proxy's relay when the proxy is on, as every stream program gets it.
    std::vector<std::string> child_environment() override { return proxy::stream_environment(m_app); }

    std::shared_ptr<proxy::StreamRelay> stream_relay() override { return m_app.state<proxy::StreamRelay>(); }

private:
    shell::AppHandle& m_app;
};

}

std::shared_ptr<RecorderShell> app_recorder_shell(shell::AppHandle& app)
{
    return std::make_shared<AppRecorderShell>(app);
}

}
