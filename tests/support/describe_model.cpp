// Models and files as text that a failed test shows readably.
#include "tests/support/describe_model.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tiltrun::testing {

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char byte : text) {
        const auto unit = static_cast<unsigned char>(byte);
        if (unit == '"' || unit == '\\') {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (unit == '\r') {
            out += "\\r";
        } else if (unit == '\t') {
            out += "\\t";
        } else if (unit >= 0x20 && unit < 0x7F) {
            out += static_cast<char>(unit);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(unit));
            out += escape;
        }
    }
    return out + "\"";
}

} // namespace

std::string describeSections(const std::vector<SettingsSection>& sections) {
    std::string out;
    for (const SettingsSection& section : sections) {
        out += "section " + quoted(section.name) + "\n";
        for (const SettingsEntry& entry : section.entries) {
            out += "  " + quoted(entry.key) + " = " + quoted(entry.value) + "\n";
        }
    }
    return out;
}

std::string fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

} // namespace tiltrun::testing
