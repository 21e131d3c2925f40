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

// One line of the file as the reading sorts it, with its number from 1.
struct SettingsLine {
    enum class Kind {
        header,
        entry,
        tooLong, // longer than settingsLineLimit: nothing is taken from it
        other,   // blank, a comment, or an entry no section takes (after a header cut short)
    };
    Kind kind = Kind::other;
    std::size_t number = 0;
    std::string_view section; // a header's name, or the section an entry is filed under
    std::string_view key;     // an entry's
    std::string_view value;   // an entry's: the whole line where it holds no =
    bool assigns = true;      // the entry's line holds an =
};

// Told every line as it is sorted: tiltrun-check names lines by their
// numbers, and loading keeps those of the lines too long.
using LineObserver = std::function<void(const SettingsLine& line)>;

// Reads the file to its end, or until the handler stops it; an empty
// handler takes every entry. A UTF-8 byte-order mark is skipped and UTF-16
// behind its byte-order mark becomes UTF-8; any other bytes are taken as
// they are.
void parseSettings(const SettingsReader& read, const EntryHandler& handle,
                   const LineObserver& observe = {});

// The same for the entries filed under the named sections alone. Outside
// them only their headers are looked for, by a byte scan whose cost grows
// with the bytes in between, not with their lines.
void parseSections(const SettingsReader& read, const std::vector<std::string_view>& sections,
                   const EntryHandler& handle);

} // namespace tiltrun
