#include "platform/posix/posix_screen.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace tiltrun::platform::posix {

namespace {

// Xlib's default handler ends the process on a protocol error; the launcher
// must end quietly with its own exit code instead.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

bool hasMonitorList(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return XRRQueryExtension(display, &eventBase, &errorBase) &&
           XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
}

// The primary monitor, else the first one, else the whole root window.
ScreenSize primaryMonitorSize(Display* display) {
    const Window root = DefaultRootWindow(display);
    ScreenSize size{DisplayWidth(display, DefaultScreen(display)),
                    DisplayHeight(display, DefaultScreen(display)), ScreenSource::x11};
    if (!hasMonitorList(display)) {
        return size;
    }
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
    if (monitors && count > 0) {
        const XRRMonitorInfo* chosen = &monitors[0];
        for (int i = 0; i < count; ++i) {
            if (monitors[i].primary) {
                chosen = &monitors[i];
                break;
            }
        }
        size = ScreenSize{chosen->width, chosen->height, ScreenSource::x11};
    }
    if (monitors) {
        XRRFreeMonitors(monitors);
    }
    return size;
}

} // namespace

std::optional<ScreenSize> x11ScreenSize() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return std::nullopt;
    }
    XSetErrorHandler(ignoreXError);
    const ScreenSize size = primaryMonitorSize(display);
    XCloseDisplay(display);
    return size;
}

} // namespace tiltrun::platform::posix
