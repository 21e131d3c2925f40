#include "settings/settings_file.h"

#include <algorithm>

namespace tiltrun {

namespace {

const std::u16string sectionMessage = u"セクション[%s]が見つかりません。";
const std::u16string keyMessage = u"キー[%s]が見つかりません。";

// The message text as wsprintf gives it for a format with one %s, at full
// length whatever the length of the name.
LookupError lookupError(const std::u16string& format, const std::u16string& name) {
    std::u16string message = format;
    message.replace(message.find(u"%s"), 2, name);
    return LookupError{message};
}

} // namespace

std::size_t SettingsFile::sectionPosition(const std::u16string& name) const {
    const std::size_t position =
        sectionIndex_.find(name, [this](std::size_t candidate) -> const std::u16string& {
            return sections_[candidate].name;
        });
    return position == SectionIndex::missing ? sections_.size() : position;
}

const SettingsSection& SettingsFile::findSection(const std::u16string& name) const {
    const std::size_t position = sectionPosition(name);
    if (position < sections_.size()) {
        return sections_[position];
    }
    throw lookupError(sectionMessage, name);
}

const SettingsEntry& SettingsFile::findKey(const std::vector<SettingsEntry>& entries,
                                           const std::u16string& key) {
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const SettingsEntry& entry) { return entry.key == key; });
    if (found == entries.end()) {
        throw lookupError(keyMessage, key);
    }
    return *found;
}

std::vector<SettingsEntry>& SettingsFile::findOrAddSection(const std::u16string& name,
                                                           bool create) {
    const std::size_t position = sectionPosition(name);
    if (position < sections_.size()) {
        return sections_[position].entries;
    }
    if (!create) {
        throw lookupError(sectionMessage, name);
    }
    sectionIndex_.add(name, sections_.size());
    sections_.push_back(SettingsSection{name, {}});
    return sections_.back().entries;
}

const std::u16string& SettingsFile::getValue(const std::u16string& sectionName,
                                             const std::u16string& key) const {
    return findKey(findSection(sectionName).entries, key).value;
}

void SettingsFile::setValue(const std::u16string& sectionName, const std::u16string& key,
                            const std::u16string& value) {
    std::vector<SettingsEntry>& entries = findOrAddSection(sectionName, true);
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const SettingsEntry& entry) { return entry.key == key; });
    if (found != entries.end()) {
        found->value = value;
    } else {
        entries.push_back(SettingsEntry{key, value});
    }
}

void SettingsFile::addEntry(const std::u16string& sectionName, std::u16string key,
                            std::u16string value) {
    findOrAddSection(sectionName, true).push_back(SettingsEntry{std::move(key), std::move(value)});
}

} // namespace tiltrun
