// A settings reader over bytes in memory, for tests that read from strings.
#pragma once

#include "settings/settings_parser.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace tiltrun::testing {

// Hands out the text at most `chunkSize` bytes a read, then 0.
inline SettingsReader textReader(std::string_view text, std::size_t chunkSize = SIZE_MAX) {
    return [text, chunkSize](char* buffer, std::size_t size) mutable {
        const std::size_t count = std::min({size, chunkSize, text.size()});
        text.copy(buffer, count);
        text.remove_prefix(count);
        return count;
    };
}

} // namespace tiltrun::testing
