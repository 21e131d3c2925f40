// Lists of entries joined by one separator, as search paths are: every entry
// is kept, an empty one too, so that whoever reads the list can tell it.
#pragma once

#include <string>
#include <vector>

namespace tiltrun::platform {

inline std::vector<std::string> splitList(const std::string& list, char separator) {
    std::vector<std::string> entries;
    for (std::size_t start = 0;;) {
        const std::size_t end = list.find(separator, start);
        entries.push_back(list.substr(start, end - start));
        if (end == std::string::npos) {
            return entries;
        }
        start = end + 1;
    }
}

} // namespace tiltrun::platform
