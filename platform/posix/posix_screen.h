// The display servers a POSIX screen size may come from.
#pragma once

#include "platform/platform.h"

#include <chrono>
#include <optional>

namespace tiltrun::platform::posix {

// The first output of the compositor WAYLAND_DISPLAY names, if it answers.
std::optional<ScreenSize> waylandScreenSize();
// The first output's size, asked over the Wayland wire protocol of the
// compositor at the other end of `socket`; nullopt when it answers with an
// error or anything malformed, goes away, or has not answered by `deadline`.
std::optional<ScreenSize> askCompositor(int socket, std::chrono::steady_clock::time_point deadline);
// The primary monitor of the X server DISPLAY names, if it answers.
std::optional<ScreenSize> x11ScreenSize();

} // namespace tiltrun::platform::posix
