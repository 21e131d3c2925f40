// The display servers a POSIX screen size may come from.
#pragma once

#include "platform/platform.h"

#include <optional>

namespace tiltrun::platform::posix {

// The first output of the compositor WAYLAND_DISPLAY names, if it answers.
std::optional<ScreenSize> waylandScreenSize();
// The primary monitor of the X server DISPLAY names, if it answers.
std::optional<ScreenSize> x11ScreenSize();

} // namespace tiltrun::platform::posix
