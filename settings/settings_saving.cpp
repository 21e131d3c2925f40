// Saving: the canonical text, written through the ".save" and ".tmp" side
// files.
#include "settings/settings_file.h"

namespace tiltrun {

namespace {

// The canonical form of the model: what `save` writes.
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

} // namespace

std::string SettingsFile::siblingPath(std::string_view suffix) const {
    return path_ + std::string(suffix);
}

// The settings file is never opened for writing: the new text goes to the
// ".save" file, the old file steps aside to ".tmp" and comes back if the new
// one cannot take its place, so the old text stays whole on disk until the
// new text stands under the settings path.
//
// When no file stood there at loading, nothing is moved aside: the new file
// goes into place only where the path is still free, so that a file another
// run or the user put there meanwhile, or a link, is left as it stands. Only
// side files this save created are ever deleted.
void SettingsFile::save() {
    const std::string savePath = siblingPath(saveSuffix);
    const std::string tmpPath = siblingPath(tmpSuffix);
    const platform::SaveLock lock(path_);
    if (!lock.held() || !platform::writeTextFile(savePath, canonicalText(sections_))) {
        needsWrite_ = true;
        return;
    }
    bool ok = false;
    if (missingAtLoad_) {
        ok = platform::moveFile(savePath, path_);
        if (!ok) {
            platform::deleteFile(savePath);
        }
    } else {
        const bool movedAside = platform::moveFile(path_, tmpPath);
        ok = platform::moveFile(savePath, path_);
        if (ok && movedAside) {
            platform::deleteFile(tmpPath);
        } else if (!ok && movedAside) {
            platform::moveFile(tmpPath, path_);
        }
    }
    missingAtLoad_ = missingAtLoad_ && !ok;
    needsWrite_ = !ok;
}

} // namespace tiltrun
