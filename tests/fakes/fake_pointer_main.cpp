// A user's mouse for end-to-end tests: moves the pointer and presses or
// releases the left button through the X server's XTEST extension, so a
// window manager's move sees the same events a real mouse gives it.
//   fake_pointer move <x> <y>   pointer to root-window coordinates
//   fake_pointer press          left button down
//   fake_pointer release        left button up
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: fake_pointer move <x> <y> | press | release\n");
    return 2;
}

}

int main(int argc, char** argv)
{
    std::string action = argc > 1 ? argv[1] : "";
    bool move = action == "move" && argc == 4;
    bool button = (action == "press" || action == "release") && argc == 2;
    if (!move && !button)
        return usage();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        std::fprintf(stderr, "the display has no XTEST extension\n");
        XCloseDisplay(display);
        return 1;
    }
    if (move)
        XTestFakeMotionEvent(display, -1, std::atoi(argv[2]), std::atoi(argv[3]), CurrentTime);
    else
        XTestFakeButtonEvent(display, 1, action == "press" ? True : False, CurrentTime);
    // Returns once the server has taken the event, so the next call comes after it.
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
