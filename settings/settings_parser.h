// The settings format, read: text pulled from a reader a chunk at a time,
// each entry line handed to a handler that may stop the reading.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace tiltrun {

// The most of one line that is kept, in bytes, without its line end. A
// longer line is not an entry, and a longer header begins a section that no
// name matches: nothing is ever taken from a line that was cut.
constexpr std::size_t settingsLineLimit = 64 * 1024;

// Fills `buffer` with up to `size` bytes of the settings file; 0 at its end.
using SettingsReader = std::function<std::size_t(char* buffer, std::size_t size)>;

// Takes one entry line: the name of the section it is filed under, its key
// and its value. Returning false stops the reading.
using EntryHandler =
    std::function<bool(std::string_view section, std::string_view key, std::string_view value)>;

// Told the number, from 1, of each line longer than settingsLineLimit.
using LongLineHandler = std::function<void(std::size_t lineNumber)>;

// Reads the file to its end, or until the handler stops it. A UTF-8
// byte-order mark is skipped and UTF-16 behind its byte-order mark becomes
// UTF-8; any other bytes are taken as they are.
void parseSettings(const SettingsReader& read, const EntryHandler& handle,
                   const LongLineHandler& tellLongLine = {});

// The same for the entries filed under the named sections alone. Outside
// them only their headers are looked for, by a byte scan whose cost grows
// with the bytes in between, not with their lines.
void parseSections(const SettingsReader& read, const std::vector<std::string_view>& sections,
                   const EntryHandler& handle);

} // namespace tiltrun
