#include "platform/platform.h"

#include <windows.h>

namespace tiltrun::platform {

ScreenSize screenSize() {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    return ScreenSize{width, height, ScreenSource::system};
}

} // namespace tiltrun::platform
