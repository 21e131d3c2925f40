// Paths as the POSIX backend takes them apart.
#pragma once

#include <string>

namespace tiltrun::platform::posix {

// The directory that holds `path`: "." for a bare name, "/" at the root.
inline std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace tiltrun::platform::posix
