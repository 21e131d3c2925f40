// Loading: construction from a path, the path beside an executable, and the
// model built from the parser's entries.
#include "settings/settings_file.h"
#include "settings/settings_parser.h"

#include <iterator>

namespace tiltrun {

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)) {
    platform::FileReader file(path_);
    load(file);
}

SettingsFile::SettingsFile(const platform::ProgramHandle& program)
    : SettingsFile(defaultSettingsPath(program)) {}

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
// becomes "tiltrun.ini" as it would in UTF-16; the dot before them lies in
// the file name, after the platform's last separator.
std::string settingsPathBeside(const std::string& executablePath) {
    std::size_t extension = executablePath.size();
    for (int characters = 0; characters < 3 && extension > 0; ++characters) {
        do {
            --extension;
        } while (extension > 0 && continuesCharacter(executablePath[extension]));
    }
    const bool hasExtension = extension > 0 && executablePath[extension - 1] == '.' &&
                              extension > platform::splitPath(executablePath).directory.size();
    if (hasExtension) {
        return executablePath.substr(0, extension) + "ini";
    }
    return executablePath + ".ini";
}

std::string defaultSettingsPath(const platform::ProgramHandle& program) {
    return settingsPathBeside(platform::moduleFileName(program));
}

// Only a settings file that is not there at all counts as missing: one that
// exists but cannot be read must never be replaced by the defaults. A file
// that stops being readable while it is read (a FIFO whose writer is too
// slow) gives nothing, as if it could not be opened.
void SettingsFile::load(platform::FileReader& file) {
    sections_.clear();
    sectionIndex_.clear();
    longLines_.clear();
    needsWrite_ = file.status() == platform::ReadStatus::missing;
    missingAtLoad_ = needsWrite_;
    if (file.status() != platform::ReadStatus::read) {
        return;
    }
    parseSettings([&file](char* buffer, std::size_t size) { return file.read(buffer, size); },
                  [this](std::string_view section, std::string_view key, std::string_view value) {
                      appendLoadedEntry(section, key, value);
                      return true;
                  },
                  [this](const SettingsLine& line) {
                      if (line.kind == SettingsLine::Kind::tooLong) {
                          longLines_.push_back(line.number);
                      }
                  });
    if (file.finish() != platform::ReadStatus::read) {
        sections_.clear();
        longLines_.clear();
        return;
    }
    mergeSectionsOfOneName();
}

void SettingsFile::appendLoadedEntry(std::string_view sectionName, std::string_view key,
                                     std::string_view value) {
    if (sections_.empty() || sections_.back().name != sectionName) {
        sections_.push_back(SettingsSection{std::string(sectionName), {}});
    }
    sections_.back().entries.push_back(SettingsEntry{std::string(key), std::string(value)});
}

// The index is built once the file is read, in a table sized for every
// section: built as the sections came, its table would grow and rehash all
// along, and that costs a large file's loading more than the rest. A later
// section of a name seen before gives its entries, in order, to the first.
void SettingsFile::mergeSectionsOfOneName() {
    sectionIndex_.reserveFor(sections_.size());
    // The names are all known, so each one's slot is fetched ahead of its use.
    constexpr std::size_t fetchedAhead = 32;
    std::vector<std::uint32_t> hashes;
    hashes.reserve(sections_.size());
    for (const SettingsSection& section : sections_) {
        hashes.push_back(SectionIndex::hashOf(section.name));
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        if (i + fetchedAhead < sections_.size()) {
            sectionIndex_.prefetch(hashes[i + fetchedAhead]);
        }
        SettingsSection& section = sections_[i];
        const std::size_t first =
            sectionIndex_.findOrAdd(section.name, hashes[i], kept, [this](std::size_t position) {
                return std::string_view(sections_[position].name);
            });
        if (first == kept) {
            if (kept != i) {
                sections_[kept] = std::move(section);
            }
            ++kept;
        } else {
            std::vector<SettingsEntry>& entries = sections_[first].entries;
            entries.insert(entries.end(), std::make_move_iterator(section.entries.begin()),
                           std::make_move_iterator(section.entries.end()));
        }
    }
    sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(kept), sections_.end());
    lastSection_ = 0;
}

} // namespace tiltrun
