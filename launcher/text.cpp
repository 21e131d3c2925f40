// Text for the user, escaped so that nothing in a name can pass for
// something else on a terminal.
#include "launcher/text.h"
#include "platform/utf8.h"

#include <algorithm>

namespace tiltrun {

namespace {

// C1 controls, the line and paragraph separators, and the marks that turn
// the direction of text, which can make a name look like another.
bool isInvisibleControl(char32_t code) {
    return (code >= 0x80 && code <= 0x9F) || (code >= 0x2028 && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069) || code == 0x200E || code == 0x200F;
}

} // namespace

std::string escaped(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
        } else if (byte < 0x80) {
            out += text[i];
        } else if (const platform::Utf8Sequence sequence = platform::utf8SequenceAt(text, i, false);
                   !sequence.codePoint) {
            out += {'\\', 'x', hex[byte >> 4], hex[byte & 15]}; // not UTF-8
        } else {
            const std::size_t length = sequence.length;
            const char32_t code = *sequence.codePoint;
            if (isInvisibleControl(code)) {
                out += {'\\',
                        'u',
                        hex[(code >> 12) & 15],
                        hex[(code >> 8) & 15],
                        hex[(code >> 4) & 15],
                        hex[code & 15]};
            } else {
                out += text.substr(i, length);
            }
            i += length - 1;
        }
    }
    return out;
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : escaped(text)) {
        if (c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out + '"';
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : separator) + part;
    }
    return text;
}

std::string folded(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return "";
    }
    std::string out(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return out;
}

} // namespace tiltrun
