// One settings file in memory: ordered sections of ordered key/value entries,
// loaded when constructed and written back only by `save`.
#pragma once

#include "platform/platform.h"
#include "settings/section_index.h"

#include <string>
#include <string_view>
#include <vector>

namespace tiltrun {

struct SettingsEntry {
    std::u16string key;
    std::u16string value;
};

struct SettingsSection {
    std::u16string name;
    std::vector<SettingsEntry> entries;
};

// Raised for a missing section or key; `message` names what was sought.
struct LookupError {
    std::u16string message;
};

class SettingsFile {
  public:
    // Loads the file at `path`, taken exactly as given.
    explicit SettingsFile(std::u16string path);
    // Loads the file beside the running executable.
    explicit SettingsFile(platform::InstanceHandle instance);

    const std::u16string& path() const { return path_; }
    const std::vector<SettingsSection>& sections() const { return sections_; }
    // Set when no file stood at `path` at loading, or when the last save failed.
    bool needsWrite() const { return needsWrite_; }

    const SettingsSection& findSection(const std::u16string& name) const;
    static const SettingsEntry& findKey(const std::vector<SettingsEntry>& entries,
                                        const std::u16string& key);
    std::vector<SettingsEntry>& findOrAddSection(const std::u16string& name, bool create);

    const std::u16string& getValue(const std::u16string& sectionName,
                                   const std::u16string& key) const;
    // Replaces the value of the first entry with `key`, or appends one.
    void setValue(const std::u16string& sectionName, const std::u16string& key,
                  const std::u16string& value);
    // Appends an entry even when the key is already there.
    void addEntry(const std::u16string& sectionName, std::u16string key, std::u16string value);

    // Writes the model through the ".save" and ".tmp" side files; the outcome
    // shows only in `needsWrite`.
    void save();
    std::u16string siblingPath(const std::u16string& suffix) const;

  private:
    void load();
    // The lines of the file, as views into its whole text, which `text`
    // receives.
    std::vector<std::u16string_view> readLines(std::u16string& text);
    // The position of the section with that name, or sections_.size().
    std::size_t sectionPosition(const std::u16string& name) const;

    std::u16string path_;
    std::vector<SettingsSection> sections_;
    // Positions in sections_ by name, so that loading stays linear in the
    // size of the file whatever the number of sections.
    SectionIndex sectionIndex_;
    bool needsWrite_ = false;
};

// The settings path beside an executable: a file name ending in a dot and
// three characters has those three replaced by "ini", any other gets ".ini".
std::u16string settingsPathBeside(const std::u16string& executablePath);
std::u16string defaultSettingsPath(platform::InstanceHandle instance);

// The canonical text of the model: what `save` writes.
std::u16string canonicalText(const std::vector<SettingsSection>& sections);

} // namespace tiltrun
