// The screen's size on Windows: the primary screen, as the system measures
// it. A [screen] setting does not apply here.
#include "platform/platform.h"

#include <windows.h>

namespace tiltrun::platform {

ScreenSize screenSize(const ScreenRequest&) {
    ScreenSize screen;
    screen.width = GetSystemMetrics(SM_CXSCREEN);
    screen.height = GetSystemMetrics(SM_CYSCREEN);
    screen.source = ScreenSource::system;
    screen.rule = ScreenRule::primary;
    return screen;
}

} // namespace tiltrun::platform
