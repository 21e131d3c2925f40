// One settings file in memory: ordered sections of ordered key/value entries,
// loaded when constructed and written back only by `save`. Text is UTF-8, or
// whatever bytes the file holds.
#pragma once

#include "platform/platform.h"
#include "settings/section_index.h"

#include <string>
#include <string_view>
#include <vector>

namespace tiltrun {

struct SettingsEntry {
    std::string key;
    std::string value;
};

struct SettingsSection {
    std::string name;
    std::vector<SettingsEntry> entries;
};

// Raised for a missing section or key; `message` names what was sought.
struct LookupError {
    std::string message;
};

// The side files a save goes through, named by these after the settings
// file: the new text is written to the first, the old file steps aside to the
// second.
constexpr std::string_view saveSuffix = ".save";
constexpr std::string_view tmpSuffix = ".tmp";

class SettingsFile {
  public:
    // Loads the file at `path`, taken exactly as given.
    explicit SettingsFile(std::string path);
    // Loads the file beside the running executable.
    explicit SettingsFile(const platform::ProgramHandle& program);
    // Loads `file`, already opened at `path`.
    SettingsFile(std::string path, platform::FileReader& file);

    const std::string& path() const { return path_; }
    const std::vector<SettingsSection>& sections() const { return sections_; }
    // Set when no file stood at `path` at loading, or when the last save failed.
    bool needsWrite() const { return needsWrite_; }
    // The numbers of the lines longer than settingsLineLimit, from which
    // nothing was taken.
    const std::vector<std::size_t>& longLines() const { return longLines_; }

    bool hasSection(std::string_view name) const {
        return sectionPosition(name) < sections_.size();
    }
    const SettingsSection& findSection(std::string_view name) const;
    static const SettingsEntry& findKey(const std::vector<SettingsEntry>& entries,
                                        std::string_view key);
    std::vector<SettingsEntry>& findOrAddSection(std::string_view name, bool create);

    const std::string& getValue(std::string_view sectionName, std::string_view key) const;
    // Replaces the value of the first entry with `key`, or appends one.
    void setValue(std::string_view sectionName, std::string_view key, std::string value);
    // Appends an entry even when the key is already there.
    void addEntry(std::string_view sectionName, std::string key, std::string value);

    // Writes the model through the ".save" and ".tmp" side files; the outcome
    // shows only in `needsWrite`.
    void save();
    std::string siblingPath(std::string_view suffix) const;

  private:
    void load(platform::FileReader& file);
    // Loading files each entry under a section of the last entry's name, or
    // a new one; this then gives each name one section.
    void appendLoadedEntry(std::string_view sectionName, std::string_view key,
                           std::string_view value);
    void mergeSectionsOfOneName();
    // The position of the section with that name, or sections_.size().
    std::size_t sectionPosition(std::string_view name) const;
    bool isLastSection(std::string_view name) const {
        return lastSection_ < sections_.size() && sections_[lastSection_].name == name;
    }

    std::string path_;
    std::vector<SettingsSection> sections_;
    std::vector<std::size_t> longLines_;
    // Positions in sections_ by name, so that loading stays linear in the
    // size of the file whatever the number of sections.
    SectionIndex sectionIndex_;
    // Where the last entry went: the next one most often goes there too.
    std::size_t lastSection_ = 0;
    bool needsWrite_ = false;
    // No file stood at `path` at loading (nor has a save put one there since).
    bool missingAtLoad_ = false;
};

// The settings path beside an executable: a file name ending in a dot and
// three characters has those three replaced by "ini", any other gets ".ini".
std::string settingsPathBeside(const std::string& executablePath);
std::string defaultSettingsPath(const platform::ProgramHandle& program);

} // namespace tiltrun
