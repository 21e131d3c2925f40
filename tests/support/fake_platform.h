// A platform of memory for the launcher's tests: a screen of any size, files
// held as text, and every shell request recorded instead of made.
#pragma once

#include "platform/platform.h"

#include <map>
#include <set>
#include <vector>

namespace tiltrun::fake {

struct FakePlatform {
    platform::ScreenSize screen;
    std::u16string executablePath = u"/opt/tiltrun/tiltrun";
    std::map<std::u16string, std::u16string> files;
    std::set<std::u16string> unreadableFiles;
    std::set<std::u16string> unwritableFiles;
    std::vector<platform::ShellRequest> shellRequests;
};

// The one fake every platform call works on; tests reset it with `= {}`.
FakePlatform& fakePlatform();

} // namespace tiltrun::fake
