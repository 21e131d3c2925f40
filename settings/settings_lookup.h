// The launch's lookup: one value found while the file is read, without
// building the model, and the same lookup on a model that was built.
#pragma once

#include "settings/settings_file.h"
#include "settings/settings_parser.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tiltrun {

struct ValueLookup {
    std::optional<std::string> value; // nothing when the section or key is missing
    bool sectionFound = false;
};

// The value of the first `key` entry filed under `section`, in file order:
// the value getValue gives once the file is loaded, merged sections included.
// Reading stops there, and nothing but that value is kept.
ValueLookup lookUpValue(const SettingsReader& read, std::string_view section, std::string_view key);

// One value a launch looks for, and what the reading found of it.
struct WantedValue {
    std::string_view section;
    std::string_view key;
    ValueLookup found;
};

// Each wanted value as lookUpValue finds it, all in one reading of the file,
// which stops once every one is found.
void lookUpValues(const SettingsReader& read, std::vector<WantedValue>& wanted);

ValueLookup lookUpValue(const SettingsFile& settings, std::string_view section,
                        std::string_view key);

} // namespace tiltrun
