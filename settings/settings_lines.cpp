// Line numbers for tiltrun-check: the file scanned as loading reads it.
#include "settings/settings_lines.h"

#include <string>

namespace tiltrun {

namespace {

// A name no header can give, for the section a cut header begins.
constexpr std::string_view noSection = "\n";

// Sorts one line as loading does, and hands it on when it is a header or an
// entry; `section` follows the headers. Nothing is taken from a line that
// is too long, and a header that is begins a section no name matches.
void takeLine(std::string_view line, bool tooLong, std::size_t number, std::string& section,
              const LineTaker& take) {
    if (tooLong) {
        if (!line.empty() && line.front() == '[') {
            section = noSection;
        }
        return;
    }
    if (line.empty() || line.front() == '#') {
        return;
    }
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        section.assign(line.substr(1, line.size() - 2));
        take(SettingsLine{number, true, section, {}});
        return;
    }
    take(SettingsLine{number, false, section, line.substr(0, line.find('='))});
}

} // namespace

bool scanSettingsLines(const SettingsReader& read, const LineTaker& take) {
    char buffer[4096];
    std::string line;
    std::string section;
    std::size_t number = 0;
    bool cut = false; // the line met a null character
    bool tooLong = false;
    bool first = true;
    const auto endLine = [&](bool byLineFeed) {
        std::string_view text = line;
        if (byLineFeed && !cut && !text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        takeLine(text, tooLong, ++number, section, take);
        line.clear();
        cut = false;
        tooLong = false;
    };
    for (;;) {
        const std::size_t count = read(buffer, sizeof buffer);
        if (count == 0) {
            break;
        }
        std::string_view chunk(buffer, count);
        if (first) {
            first = false;
            if (chunk.substr(0, 2) == "\xFF\xFE" || chunk.substr(0, 2) == "\xFE\xFF") {
                return false;
            }
            if (chunk.substr(0, 3) == "\xEF\xBB\xBF") {
                chunk.remove_prefix(3);
            }
        }
        for (const char c : chunk) {
            if (c == '\n') {
                endLine(true);
            } else if (c == '\0') {
                cut = true;
            } else if (!cut && line.size() == settingsLineLimit) {
                tooLong = true;
                cut = true;
            } else if (!cut) {
                line += c;
            }
        }
    }
    if (!line.empty()) {
        endLine(false);
    }
    return true;
}

} // namespace tiltrun
