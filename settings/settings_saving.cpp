#include "settings/settings_file.h"

namespace tiltrun {

std::u16string canonicalText(const std::vector<SettingsSection>& sections) {
    std::u16string text;
    for (const SettingsSection& section : sections) {
        text += u'[' + section.name + u"]\n";
        for (const SettingsEntry& entry : section.entries) {
            text += entry.key + u'=' + entry.value + u'\n';
        }
        text += u'\n';
    }
    return text;
}

std::u16string SettingsFile::siblingPath(const std::u16string& suffix) const {
    return path_ + suffix;
}

// The settings file is never opened for writing: the new text goes to the
// ".save" file, the old file steps aside to ".tmp" and comes back if the new
// one cannot take its place, so the old text stays whole on disk until the
// new text stands under the settings path.
void SettingsFile::save() {
    const std::u16string savePath = siblingPath(u".save");
    const std::u16string tmpPath = siblingPath(u".tmp");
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
