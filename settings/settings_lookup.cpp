// The launch's lookup while reading, and the same answers from a model.
#include "settings/settings_lookup.h"

namespace tiltrun {

void lookUpValues(const SettingsReader& read, std::vector<WantedValue>& wanted) {
    // With nothing wanted no handler call could stop the reading, so the file would be read to its
    // end for nothing.
    if (wanted.empty()) {
        return;
    }
    std::vector<std::string_view> sections;
    for (const WantedValue& sought : wanted) {
        sections.push_back(sought.section);
    }
    std::size_t missing = wanted.size();
    parseSections(
        read, sections,
        [&](std::string_view entrySection, std::string_view entryKey, std::string_view value) {
            // No break after a match: the same section and key may be wanted twice, and one entry
            // then fills both.
            for (WantedValue& sought : wanted) {
                // The first entry wins, and `missing` drops once at most for each wanted value.
                if (sought.found.value || entrySection != sought.section) {
                    continue;
                }
                // Set by an entry, not by a header, so a section without entries counts as not
                // found, just as loading adds no section for it.
                sought.found.sectionFound = true;
                if (entryKey == sought.key) {
                    sought.found.value = std::string(value);
                    --missing;
                }
            }
            return missing > 0;
        });
}

ValueLookup lookUpValue(const SettingsReader& read, std::string_view section,
                        std::string_view key) {
    std::vector<WantedValue> wanted{WantedValue{section, key, {}}};
    lookUpValues(read, wanted);
    return std::move(wanted.front().found);
}

ValueLookup lookUpValue(const SettingsFile& settings, std::string_view section,
                        std::string_view key) {
    if (!settings.hasSection(section)) {
        return ValueLookup{};
    }
    try {
        return ValueLookup{settings.getValue(section, key), true};
    } catch (const LookupError&) {
        // The section is there, so only the key is missing.
        return ValueLookup{std::nullopt, true};
    }
}

} // namespace tiltrun
