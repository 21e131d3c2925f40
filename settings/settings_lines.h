// The lines of a settings file as they stand, with their numbers, for telling
// the user which line to fix. Loading keeps no line numbers: it stays as lean
// as a launch needs it.
#pragma once

#include "settings/settings_parser.h"

#include <functional>
#include <string_view>

namespace tiltrun {

struct SettingsLine {
    std::size_t number = 0; // from 1
    bool header = false;
    std::string_view section; // a header's name, or the section an entry is filed under
    std::string_view key;     // an entry's
    bool assigns = true;      // the entry's line holds an =
    std::string_view value;   // an entry's, the whole line where it holds no =
};

using LineTaker = std::function<void(const SettingsLine& line)>;

// Hands every header and entry line to `take`, as loading reads them. False,
// with nothing handed on, for a UTF-16 file, whose lines are not counted.
bool scanSettingsLines(const SettingsReader& read, const LineTaker& take);

} // namespace tiltrun
