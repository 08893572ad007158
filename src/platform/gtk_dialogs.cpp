/*
 * Builds GTK file choosers and message boxes from plain option structs and reports each answer
 * through a callback. Opening and saving both configure a native chooser and end in one shared
 * display step, which turns the response into a list of paths; saving then narrows that list to a
 * single path. Message boxes follow the same pattern with their own response mapping. In both
 * cases the callback sits in a heap record tied to the signal connection, so it outlives the call
 * that showed the dialog.
 */
#include "platform/gtk_dialogs.h"

#include <cctype>
#include <memory>

namespace kemra::platform {

namespace {

// Looks the text up in GTK's own message catalog, so the standard wording follows the user's
// language without translations of ours. Text without a translation comes back unchanged.
const char* gtk_text(const char* text)
{
    return g_dgettext("gtk30", text);
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters)
{
    for (const auto& filter : filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const auto& extension : filter.extensions)
            gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension).c_str());
        gtk_file_chooser_add_filter(chooser, gtk_filter); // takes the floating reference
    }
}

// Picks the chooser's starting point from a path that may be a folder, an existing file or just a
// proposed name. The error_code overloads keep an unreadable path from throwing; it then counts as
// not being a folder.
void start_at(GtkFileChooser* chooser, const std::filesystem::path& path, bool saving)
{
    if (path.empty())
        return;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
        return;
    }
    // A file to be saved need not exist yet, so its folder and name are set separately.
    // "/home/u/list.m3u" starts in /home/u with "list.m3u" filled in, while a bare "list.m3u" has
    // no parent and sets the name only.
    if (saving) {
        if (path.has_parent_path() && std::filesystem::is_directory(path.parent_path(), error))
            gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
        gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
    } else if (std::filesystem::exists(path, error)) {
        // Preselects the file when opening; a path that does not exist leaves the chooser where it
        // would start by itself.
        gtk_file_chooser_set_filename(chooser, path.c_str());
    }
}

// Carries a callback through the untyped data pointer of a GTK signal. The connection owns it and
// deletes it through the destroy function given when connecting.
template <typename Done>
struct Pending {
    Done done;
};

std::vector<std::filesystem::path> chosen_paths(GtkFileChooser* chooser)
{
    std::vector<std::filesystem::path> paths;
    // The list and its strings belong to the caller. Each string is copied into a path before it
    // is freed, and g_slist_free then releases just the list nodes.
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = names; item; item = item->next) {
        paths.emplace_back(static_cast<const char*>(item->data));
        g_free(item->data);
    }
    g_slist_free(names);
    return paths;
}


using ChooserDone = std::function<void(std::optional<std::vector<std::filesystem::path>>)>;

// Shows the chooser modally; `done` gets the chosen paths, or nothing when the dialog was dismissed. The
// dialog owns itself until its answer.
void show_chooser(GtkFileChooserNative* dialog, ChooserDone done)
{
    g_signal_connect_data(dialog, "response",
        G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
            auto* pending = static_cast<Pending<ChooserDone>*>(data);
            std::optional<std::vector<std::filesystem::path>> chosen;
            // The paths must be read while the dialog still exists. Any other response leaves
            // `chosen` without a value, which callers take as a cancel.
            if (response == GTK_RESPONSE_ACCEPT)
                chosen = chosen_paths(GTK_FILE_CHOOSER(native));
            // The callback is moved out first, since dropping the dialog's reference can end the
            // connection and delete `pending`. Clearing the member makes a repeated response do
            // nothing, and calling last lets the callback open another dialog with this one
            // already released.
            auto finish = std::move(pending->done);
            pending->done = nullptr;
            g_object_unref(native);
            if (finish)
                finish(std::move(chosen));
        }),
        new Pending<ChooserDone> { std::move(done) },
        +[](gpointer data, GClosure*) { delete static_cast<Pending<ChooserDone>*>(data); }, GConnectFlags(0));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}
}

// Writes each letter as a two-character set because glob patterns match case-sensitively: "tar.gz"
// becomes "*.[tT][aA][rR].[gG][zZ]". Digits, dots and other ordinary characters pass through.
std::string extension_pattern(const std::string& extension)
{
    std::string pattern = "*.";
    // Taken as unsigned because std::isalpha and its relatives are undefined for negative values,
    // which bytes above 127 would be where char is signed.
    for (unsigned char c : extension) {
        if (std::isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(c));
            pattern += static_cast<char>(std::toupper(c));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            // Glob characters in an extension would widen the filter.
            pattern += '[';
            pattern += static_cast<char>(c);
            pattern += ']';
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

GtkDialogs::GtkDialogs(std::function<GtkWindow*()> parent)
    : m_parent(std::move(parent))
{
}

void GtkDialogs::open(
    OpenDialogOptions options, std::function<void(std::optional<std::vector<std::filesystem::path>>)> done)
{
    auto action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* title = !options.title.empty() ? options.title.c_str()
        : options.directory                    ? gtk_text("Select a Folder")
                                               : gtk_text("Open File");
    // The parent is asked for anew with each dialog, so it is the window current at that moment;
    // without a provider the dialog has no parent.
    GtkFileChooserNative* dialog
        = gtk_file_chooser_native_new(title, m_parent ? m_parent() : nullptr, action, nullptr, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, options.multiple);
    add_filters(chooser, options.filters);
    start_at(chooser, options.default_path, false);

    show_chooser(dialog, std::move(done));
}

void GtkDialogs::save(SaveDialogOptions options, std::function<void(std::optional<std::filesystem::path>)> done)
{
    const char* title = options.title.empty() ? gtk_text("Save File") : options.title.c_str();
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title, m_parent ? m_parent() : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, options.filters);
    start_at(chooser, options.default_path, true);

    // The shared chooser step reports a list, but a save has one target: the first path is passed
    // on, and a cancel or an empty list becomes no value.
    show_chooser(dialog, [done = std::move(done)](std::optional<std::vector<std::filesystem::path>> paths) {
        std::optional<std::filesystem::path> chosen;
        if (paths && !paths->empty())
            chosen = paths->front();
        done(std::move(chosen));
    });
}

void GtkDialogs::message(MessageDialogOptions options, std::function<void(MessageAnswer)> done)
{
    GtkMessageType type = options.kind == MessageKind::Error ? GTK_MESSAGE_ERROR
        : options.kind == MessageKind::Warning              ? GTK_MESSAGE_WARNING
                                                            : GTK_MESSAGE_INFO;
    // An informational box that offers a choice is shown as a question; warnings and errors keep
    // their own type whatever the buttons.
    if (options.buttons != MessageButtons::Ok && options.kind == MessageKind::Info)
        type = GTK_MESSAGE_QUESTION;
    // The message goes in as an argument of "%s", so percent signs in it are shown literally
    // instead of being read as format directives. No stock buttons are requested because they are
    // added below with their own labels.
    GtkWidget* dialog = gtk_message_dialog_new(m_parent ? m_parent() : nullptr,
        GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type, GTK_BUTTONS_NONE, "%s",
        options.message.c_str());
    if (!options.title.empty())
        gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());

    // An empty custom label selects GTK's translated wording, where "_" marks the keyboard
    // mnemonic.
    auto add = [&](const std::string& custom, const char* standard, gint response) {
        GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog),
            custom.empty() ? gtk_text(standard) : custom.c_str(), response);
        // The page's own labels are shown as written, "_" included.
        if (!custom.empty())
            gtk_button_set_use_underline(GTK_BUTTON(button), FALSE);
    };
    switch (options.buttons) {
    case MessageButtons::Ok:
        add(options.ok_label, "_OK", GTK_RESPONSE_OK);
        break;
    case MessageButtons::OkCancel:
        // Buttons are laid out in the order they are added, so the declining one comes before the
        // accepting one.
        add(options.cancel_label, "_Cancel", GTK_RESPONSE_CANCEL);
        add(options.ok_label, "_OK", GTK_RESPONSE_OK);
        break;
    case MessageButtons::YesNo:
        add(options.cancel_label, "_No", GTK_RESPONSE_NO);
        add(options.ok_label, "_Yes", GTK_RESPONSE_YES);
        break;
    }
    gtk_dialog_set_default_response(
        GTK_DIALOG(dialog), options.buttons == MessageButtons::YesNo ? GTK_RESPONSE_YES : GTK_RESPONSE_OK);

    using Done = std::function<void(MessageAnswer)>;
    g_signal_connect_data(dialog, "response",
        G_CALLBACK(+[](GtkDialog* widget, gint response, gpointer data) {
            auto* pending = static_cast<Pending<Done>*>(data);
            // OK and Yes both answer Ok, Cancel and No both answer Cancel. Closing the box or
            // pressing Escape yields a different response code and so ends up as Dismissed.
            auto answer = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES ? MessageAnswer::Ok
                : response == GTK_RESPONSE_CANCEL || response == GTK_RESPONSE_NO     ? MessageAnswer::Cancel
                                                                                      : MessageAnswer::Dismissed;
            // Same order as in the file chooser: destroying the widget drops the connection and
            // with it `pending`, so the callback has to be held locally by then.
            auto finish = std::move(pending->done);
            pending->done = nullptr;
            gtk_widget_destroy(GTK_WIDGET(widget));
            if (finish)
                finish(answer);
        }),
        new Pending<Done> { std::move(done) },
        +[](gpointer data, GClosure*) { delete static_cast<Pending<Done>*>(data); }, GConnectFlags(0));
    gtk_widget_show(dialog);
}

}
