#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kemra::platform {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions; // without the dot: "m3u", "json"
};

struct OpenDialogOptions {
    bool multiple { false };
    bool directory { false };
    std::vector<FileFilter> filters;
    std::filesystem::path default_path; // a folder to start in, or a file to preselect
    std::string title;
};

struct SaveDialogOptions {
    std::vector<FileFilter> filters;
    std::filesystem::path default_path; // a proposed name, or a whole path
    std::string title;
};

enum class MessageKind : std::uint8_t { Info, Warning, Error };
enum class MessageButtons : std::uint8_t { Ok, OkCancel, YesNo };
// Which way the user left a message dialog: the first button, the second, or
// neither (Escape, the close box).
enum class MessageAnswer : std::uint8_t { Ok, Cancel, Dismissed };

struct MessageDialogOptions {
    std::string title;
    std::string message;
    MessageKind kind { MessageKind::Info };
    MessageButtons buttons { MessageButtons::Ok };
    std::string ok_label;     // empty: the buttons' usual wording
    std::string cancel_label;
};

// The desktop's file and message dialogs. Every method is called on the main
// thread and returns at once; its callback runs later, on the main thread, once.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The chosen paths, or nothing when the user cancelled.
    virtual void open(OpenDialogOptions options, std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) = 0;
    virtual void save(SaveDialogOptions options, std::function<void(std::optional<std::filesystem::path>)> done) = 0;
    virtual void message(MessageDialogOptions options, std::function<void(MessageAnswer)> done) = 0;
};

}
