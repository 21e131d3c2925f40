// Paths as the POSIX backend takes them apart.
#pragma once

#include <string>
#include <vector>

namespace tiltrun::platform::posix {

// The directory that holds `path`: "." for a bare name, "/" at the root.
inline std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The entries of a colon-separated list such as PATH, empty ones included.
inline std::vector<std::string> colonSeparated(const std::string& list) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = list.find(':', start);
        entries.push_back(list.substr(start, end - start));
        if (end == std::string::npos) {
            return entries;
        }
        start = end + 1;
    }
}

} // namespace tiltrun::platform::posix
