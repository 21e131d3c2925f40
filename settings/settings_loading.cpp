#include "settings/settings_file.h"

namespace tiltrun {

SettingsFile::SettingsFile(std::u16string path) : path_(std::move(path)) {
    load();
}

SettingsFile::SettingsFile(platform::InstanceHandle instance)
    : path_(defaultSettingsPath(instance)) {
    load();
}

std::u16string settingsPathBeside(const std::u16string& executablePath) {
    const std::size_t length = executablePath.size();
    const bool hasExtension =
        length >= 4 && executablePath[length - 4] == u'.' &&
        executablePath.find_first_of(u"/\\", length - 3) == std::u16string::npos;
    if (hasExtension) {
        return executablePath.substr(0, length - 3) + u"ini";
    }
    return executablePath + u".ini";
}

std::u16string defaultSettingsPath(platform::InstanceHandle instance) {
    return settingsPathBeside(platform::moduleFileName(instance));
}

// Only a settings file that is not there at all counts as missing: one that
// exists but cannot be read must never be replaced by the defaults.
std::vector<std::u16string_view> SettingsFile::readLines(std::u16string& text) {
    platform::TextFile file = platform::readTextFile(path_);
    if (file.status == platform::ReadStatus::missing) {
        needsWrite_ = true;
    }
    std::vector<std::u16string_view> lines;
    if (file.status != platform::ReadStatus::read) {
        return lines;
    }
    text = std::move(file.text);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(u'\n', start);
        const std::u16string_view line = std::u16string_view(text).substr(
            start, end == std::u16string::npos ? end : end - start);
        // A null character ends the line's text; the rest of that line is lost.
        lines.push_back(line.substr(0, line.find(u'\0')));
        if (end == std::u16string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

void SettingsFile::load() {
    sections_.clear();
    sectionIndex_.clear();
    std::u16string text;
    const std::vector<std::u16string_view> lines = readLines(text);
    if (needsWrite_) {
        return;
    }
    std::u16string sectionName;
    for (const std::u16string_view line : lines) {
        if (line.empty() || line.front() == u'#') {
            continue;
        }
        if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
            sectionName = line.substr(1, line.size() - 2);
            continue;
        }
        const std::size_t equals = line.find(u'=');
        if (equals == std::u16string_view::npos) {
            addEntry(sectionName, std::u16string(line), std::u16string(line));
        } else {
            addEntry(sectionName, std::u16string(line.substr(0, equals)),
                     std::u16string(line.substr(equals + 1)));
        }
    }
}

} // namespace tiltrun
