// A platform of memory for the launcher's tests: a screen of any size, files
// held as bytes, and every shell request recorded instead of made.
#pragma once

#include "platform/platform.h"

#include <map>
#include <set>
#include <vector>

namespace tiltrun::fake {

struct OpenFile {
    std::string bytes;
    std::size_t position;
};

struct FakePlatform {
    platform::ScreenSize screen;
    std::string executablePath = "/opt/tiltrun/tiltrun";
    std::string invocationName;                    // argv[0]; the executable's path when empty
    platform::ConfigDirectories configDirectories; // none, as on Windows
    std::map<std::string, std::string> files;
    std::set<std::string> unreadableFiles;
    // Read whole, then unreadable, as a FIFO whose writer never ends it.
    std::set<std::string> lateFiles;
    std::set<std::string> unwritableFiles;
    std::vector<OpenFile> openFiles; // by FileReader handle
    std::vector<platform::ShellRequest> shellRequests;
};

// The one fake every platform call works on; tests reset it with `= {}`.
FakePlatform& fakePlatform();

} // namespace tiltrun::fake
