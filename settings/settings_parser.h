// The settings format, read: text pulled from a reader a chunk at a time,
// each entry line handed to a handler that may stop the reading.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace tiltrun {

// Fills `buffer` with up to `size` bytes of the settings file; 0 at its end.
using SettingsReader = std::function<std::size_t(char* buffer, std::size_t size)>;

// Takes one entry line: the name of the section it is filed under, its key
// and its value. Returning false stops the reading.
using EntryHandler =
    std::function<bool(std::string_view section, std::string_view key, std::string_view value)>;

// Reads the file to its end, or until the handler stops it. A UTF-8
// byte-order mark is skipped and UTF-16 behind its byte-order mark becomes
// UTF-8; any other bytes are taken as they are.
void parseSettings(const SettingsReader& read, const EntryHandler& handle);

} // namespace tiltrun
