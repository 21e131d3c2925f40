#include "settings/settings_file.h"

namespace tiltrun {

std::string canonicalText(const std::vector<SettingsSection>& sections) {
    std::string text;
    for (const SettingsSection& section : sections) {
        text += '[';
        text += section.name;
        text += "]\n";
        for (const SettingsEntry& entry : section.entries) {
            text += entry.key;
            text += '=';
            text += entry.value;
            text += '\n';
        }
        text += '\n';
    }
    return text;
}

std::string SettingsFile::siblingPath(std::string_view suffix) const {
    return path_ + std::string(suffix);
}

// The settings file is never opened for writing: the new text goes to the
// ".save" file, the old file steps aside to ".tmp" and comes back if the new
// one cannot take its place, so the old text stays whole on disk until the
// new text stands under the settings path.
void SettingsFile::save() {
    const std::string savePath = siblingPath(".save");
    const std::string tmpPath = siblingPath(".tmp");
    if (!platform::writeTextFile(savePath, canonicalText(sections_))) {
        needsWrite_ = true;
        return;
    }
    platform::moveFile(path_, tmpPath);
    const bool ok = platform::moveFile(savePath, path_);
    if (ok) {
        platform::deleteFile(tmpPath);
    } else {
        platform::moveFile(tmpPath, path_);
    }
    needsWrite_ = !ok;
}

} // namespace tiltrun
