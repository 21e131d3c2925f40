// Line numbers for tiltrun-check: the file scanned as loading reads it.
#include "settings/settings_lines.h"

#include <string>

namespace tiltrun {

namespace {

// A name no header can give, for the section a cut header begins.
constexpr std::string_view noSection = "\n";

// Sorts one line as loading does, and hands it on when it is a header or an
// entry; `section` follows the headers. Nothing is taken from a line that
// is too long, and one that looks like a header, by its first byte and its
// last (`last`), begins a section no name matches.
void takeLine(std::string_view line, bool tooLong, char last, std::size_t number,
              std::string& section, const LineTaker& take) {
    if (tooLong) {
        if (!line.empty() && line.front() == '[' && last == ']') {
            section = noSection;
        }
        return;
    }
    if (line.empty() || line.front() == '#') {
        return;
    }
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        section.assign(line.substr(1, line.size() - 2));
        take(SettingsLine{number, true, section, {}, true, {}});
        return;
    }
    const std::size_t equals = line.find('=');
    const bool assigns = equals != std::string_view::npos;
    take(SettingsLine{number, false, section, line.substr(0, equals), assigns,
                      assigns ? line.substr(equals + 1) : line});
}

} // namespace

bool scanSettingsLines(const SettingsReader& read, const LineTaker& take) {
    char buffer[4096];
    // As loading keeps it: the line's start, up to the limit and a byte
    // more, which may be the CR of a CR LF; its length and last two bytes
    // up to a null character, which ends its text.
    std::string line;
    std::size_t length = 0;
    char tail[2] = {};
    std::string section;
    std::size_t number = 0;
    bool cut = false; // the line met a null character
    bool first = true;
    const auto endLine = [&](bool byLineFeed) {
        const bool crLf = byLineFeed && !cut && length > 0 && tail[1] == '\r';
        const std::size_t textLength = crLf ? length - 1 : length;
        const std::string_view text = std::string_view(line).substr(0, textLength);
        takeLine(text, textLength > settingsLineLimit, crLf ? tail[0] : tail[1], ++number, section,
                 take);
        line.clear();
        length = 0;
        tail[0] = tail[1] = '\0';
        cut = false;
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
            } else if (!cut) {
                if (line.size() <= settingsLineLimit) {
                    line += c;
                }
                ++length;
                tail[0] = tail[1];
                tail[1] = c;
            }
        }
    }
    if (length > 0 || cut) {
        endLine(false);
    }
    return true;
}

} // namespace tiltrun
