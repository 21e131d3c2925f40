// Paths as the POSIX backend takes them apart, through splitPath.
#pragma once

#include "platform/platform.h"

#include <string>

namespace tiltrun::platform::posix {

// The directory that holds `path`, as a path of its own: "." for a bare
// name, "/" at the root, and the last "/" dropped elsewhere ("a/" of "a//b").
inline std::string directoryOf(const std::string& path) {
    std::string directory = splitPath(path).directory;
    if (directory.empty()) {
        return ".";
    }
    if (directory.size() > 1) {
        directory.pop_back();
    }
    return directory;
}

} // namespace tiltrun::platform::posix
