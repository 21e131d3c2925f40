// The model's lookups and updates, and the messages of LookupError.
#include "settings/settings_file.h"

#include <algorithm>

namespace tiltrun {

namespace {

// The message text as wsprintf gives it for a format with one %s, at full
// length whatever the length of the name.
LookupError lookupError(std::string_view format, std::string_view name) {
    std::string message(format);
    // The format must hold a %s, or replace throws std::out_of_range. The name goes in once, so a
    // %s within it stays as it is.
    message.replace(message.find("%s"), 2, name);
    return LookupError{message};
}

// What getValue raises for a missing section, or for a missing key.
LookupError sectionNotFound(std::string_view name) {
    return lookupError("セクション[%s]が見つかりません。", name);
}

LookupError keyNotFound(std::string_view key) {
    return lookupError("キー[%s]が見つかりません。", key);
}

} // namespace

std::size_t SettingsFile::sectionPosition(std::string_view name) const {
    // A repeated name is answered here without hashing it.
    if (isLastSection(name)) {
        return lastSection_;
    }
    const std::size_t position =
        sectionIndex_.find(name, [this](std::size_t candidate) -> const std::string& {
            return sections_[candidate].name;
        });
    // Callers test against sections_.size(), so the index's own marker for a missing name is not
    // let out.
    return position == SectionIndex::missing ? sections_.size() : position;
}

const SettingsSection& SettingsFile::findSection(std::string_view name) const {
    const std::size_t position = sectionPosition(name);
    if (position < sections_.size()) {
        return sections_[position];
    }
    throw sectionNotFound(name);
}

const SettingsEntry& SettingsFile::findKey(const std::vector<SettingsEntry>& entries,
                                           std::string_view key) {
    // When a key occurs more than once, its first entry is the one found.
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const SettingsEntry& entry) { return entry.key == key; });
    if (found == entries.end()) {
        throw keyNotFound(key);
    }
    return *found;
}

std::vector<SettingsEntry>& SettingsFile::findOrAddSection(std::string_view name, bool create) {
    // A plain lookup adds nothing and leaves lastSection_ where it was.
    if (!create) {
        const std::size_t position = sectionPosition(name);
        if (position == sections_.size()) {
            throw sectionNotFound(name);
        }
        return sections_[position].entries;
    }
    if (isLastSection(name)) {
        return sections_[lastSection_].entries;
    }
    // The index records the position a new section is about to take, before that section exists.
    // With three sections, a new name gets 3, equal to the size, and the section must then be
    // appended at once, or the index would point past the end.
    lastSection_ = sectionIndex_.findOrAdd(name, sections_.size(), [this](std::size_t position) {
        return std::string_view(sections_[position].name);
    });
    if (lastSection_ == sections_.size()) {
        sections_.push_back(SettingsSection{std::string(name), {}});
    }
    // The reference holds until another section is added, which may move the sections in memory.
    return sections_[lastSection_].entries;
}

const std::string& SettingsFile::getValue(std::string_view sectionName,
                                          std::string_view key) const {
    return findKey(findSection(sectionName).entries, key).value;
}

void SettingsFile::setValue(std::string_view sectionName, std::string_view key, std::string value) {
    // A missing section is created here, so setting a value does not raise LookupError.
    std::vector<SettingsEntry>& entries = findOrAddSection(sectionName, true);
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const SettingsEntry& entry) { return entry.key == key; });
    if (found != entries.end()) {
        found->value = std::move(value);
    } else {
        entries.push_back(SettingsEntry{std::string(key), std::move(value)});
    }
}

void SettingsFile::addEntry(std::string_view sectionName, std::string key, std::string value) {
    // No search for the key is made. If it is already there, getValue goes on returning the
    // earlier entry, and setValue goes on changing that one.
    findOrAddSection(sectionName, true).push_back(SettingsEntry{std::move(key), std::move(value)});
}

} // namespace tiltrun
