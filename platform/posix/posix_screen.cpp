#include "platform/posix/posix_screen.h"

namespace tiltrun::platform {

// A Wayland session may also run an X server for older programs; the
// compositor itself knows the screen best.
ScreenSize screenSize() {
    if (std::optional<ScreenSize> size = posix::waylandScreenSize()) {
        return *size;
    }
    return posix::x11ScreenSize().value_or(ScreenSize{});
}

} // namespace tiltrun::platform
