#include "settings/settings_file.h"
#include "settings/settings_parser.h"

namespace tiltrun {

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)) {
    platform::FileReader file(path_);
    load(file);
}

SettingsFile::SettingsFile(platform::InstanceHandle instance)
    : SettingsFile(defaultSettingsPath(instance)) {}

SettingsFile::SettingsFile(std::string path, platform::FileReader& file) : path_(std::move(path)) {
    load(file);
}

namespace {

// A UTF-8 continuation byte, which starts no character.
bool continuesCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

// The three characters are counted as code points, so that "tiltrun.ätz"
// becomes "tiltrun.ini" as it would in UTF-16.
std::string settingsPathBeside(const std::string& executablePath) {
    std::size_t extension = executablePath.size();
    for (int characters = 0; characters < 3 && extension > 0; ++characters) {
        do {
            --extension;
        } while (extension > 0 && continuesCharacter(executablePath[extension]));
    }
    const bool hasExtension = extension > 0 && executablePath[extension - 1] == '.' &&
                              executablePath.find_first_of("/\\", extension) == std::string::npos;
    if (hasExtension) {
        return executablePath.substr(0, extension) + "ini";
    }
    return executablePath + ".ini";
}

std::string defaultSettingsPath(platform::InstanceHandle instance) {
    return settingsPathBeside(platform::moduleFileName(instance));
}

// Only a settings file that is not there at all counts as missing: one that
// exists but cannot be read must never be replaced by the defaults.
void SettingsFile::load(platform::FileReader& file) {
    sections_.clear();
    sectionIndex_.clear();
    needsWrite_ = file.status() == platform::ReadStatus::missing;
    missingAtLoad_ = needsWrite_;
    if (file.status() != platform::ReadStatus::read) {
        return;
    }
    parseSettings([&file](char* buffer, std::size_t size) { return file.read(buffer, size); },
                  [this](std::string_view section, std::string_view key, std::string_view value) {
                      addEntry(section, std::string(key), std::string(value));
                      return true;
                  });
}

} // namespace tiltrun
