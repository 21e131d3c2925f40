#include "settings/settings_lookup.h"

namespace tiltrun {

ValueLookup lookUpValue(const SettingsReader& read, std::string_view section,
                        std::string_view key) {
    ValueLookup lookup;
    parseSettings(read, [&](std::string_view entrySection, std::string_view entryKey,
                            std::string_view value) {
        if (entrySection != section) {
            return true;
        }
        lookup.sectionFound = true;
        if (entryKey != key) {
            return true;
        }
        lookup.value = std::string(value);
        return false;
    });
    return lookup;
}

ValueLookup lookUpValue(const SettingsFile& settings, std::string_view section,
                        std::string_view key) {
    if (!settings.hasSection(section)) {
        return ValueLookup{};
    }
    try {
        return ValueLookup{settings.getValue(section, key), true};
    } catch (const LookupError&) {
        return ValueLookup{std::nullopt, true};
    }
}

} // namespace tiltrun
