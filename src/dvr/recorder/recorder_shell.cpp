#include "dvr/recorder/recorder_shell.h"

#include "settings/read_setting.h"
#include "shell/app_handle.h"
#include "shell/store.h"

namespace kemra::dvr {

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
        auto store = KEMRA_TRY(m_app.stores().open(settings::SETTINGS_STORE_FILE));
        return store->get(key);
    }

private:
    shell::AppHandle& m_app;
};

}

std::shared_ptr<RecorderShell> app_recorder_shell(shell::AppHandle& app)
{
    return std::make_shared<AppRecorderShell>(app);
}

}
