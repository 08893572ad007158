#pragma once

#include "platform/dialogs.h"

#include <gtk/gtk.h>

#include <functional>

namespace kemra::platform {

// File choosers through GtkFileChooserNative (the desktop portal where there is
// one) and message boxes through GtkMessageDialog, each shown without a nested
// main loop: the callback runs from the dialog's "response" signal.
class GtkDialogs final : public Dialogs {
public:
    // `parent` answers the window the dialogs belong to (or nullptr).
    explicit GtkDialogs(std::function<GtkWindow*()> parent);

    void open(OpenDialogOptions options, std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) override;
    void save(SaveDialogOptions options, std::function<void(std::optional<std::filesystem::path>)> done) override;
    void message(MessageDialogOptions options, std::function<void(MessageAnswer)> done) override;

private:
    std::function<GtkWindow*()> m_parent;
};

// "m3u" -> "*.[mM]3[uU]": the extension in either case.
std::string extension_pattern(const std::string& extension);

}
