/*
 * Builds the text of an autostart desktop entry. The program path passes through two layers, first
 * the quoting of an Exec argument and then the escaping of a desktop file value, and the order
 * matters because a reader undoes them in reverse.
 */
#include "autostart/desktop_entry.h"

#include "autostart/startup_tray.h"

namespace kemra::autostart {

std::string quote_exec_argument(std::string_view argument)
{
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted.push_back('\\');
        if (c == '%')
            quoted.push_back('%');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// On an Exec line this escapes the backslashes that quoting added too: `$` in a path becomes `\$`
// and is stored as `\\$`.
std::string escape_desktop_value(std::string_view value)
{
    std::string escaped;
    for (std::size_t index = 0; index < value.size(); ++index) {
        char c = value[index];
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        case ' ': escaped += index == 0 ? "\\s" : " "; break;
        default: escaped.push_back(c);
        }
    }
    return escaped;
}

std::string exec_line(const std::filesystem::path& program, bool tray)
{
    auto line = quote_exec_argument(program.string());
    if (tray)
        line += std::string(" ") + STARTUP_TRAY_ARGUMENT;
    return line;
}

std::string autostart_entry(const std::filesystem::path& program, bool tray, const std::filesystem::path& icon)
{
    std::string entry = "[Desktop Entry]\nType=Application\nName=Kemra\n";
    entry += "Exec=" + escape_desktop_value(exec_line(program, tray)) + "\n";
    // An icon path is a plain value, not a command line, so it gets no quoting; an empty one
    // leaves the key out.
    if (!icon.empty())
        entry += "Icon=" + escape_desktop_value(icon.string()) + "\n";
    entry += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
    return entry;
}

}
