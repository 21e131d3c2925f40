// Parameters split into words as a POSIX shell splits them, expanding nothing.
#include "platform/posix/shell_words.h"

namespace tiltrun::platform::posix {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Inside double quotes a backslash quotes only these; before anything else it
// stands for itself.
bool escapableInDoubleQuotes(char c) {
    return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n';
}

// Splits `text` into `words`; the position of a quote left open, else npos.
std::size_t splitInto(std::string_view text, std::vector<std::string>& words) {
    std::string word;
    bool inWord = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i++];
        if (isBlank(c)) {
            if (inWord) {
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
            continue;
        }
        inWord = true;
        if (c == '\\') {
            if (i == text.size()) {
                word += c; // a backslash that ends the text stands for itself
            } else if (text[i] == '\n') {
                ++i; // line continuation
            } else {
                word += text[i++];
            }
        } else if (c == '\'') {
            const std::size_t close = text.find('\'', i);
            if (close == std::string_view::npos) {
                return i - 1;
            }
            word.append(text.substr(i, close - i));
            i = close + 1;
        } else if (c == '"') {
            const std::size_t open = i - 1;
            for (;;) {
                if (i == text.size()) {
                    return open;
                }
                const char quoted = text[i++];
                if (quoted == '"') {
                    break;
                }
                if (quoted == '\\' && i < text.size() && escapableInDoubleQuotes(text[i])) {
                    if (text[i] != '\n') {
                        word += text[i];
                    }
                    ++i;
                } else {
                    word += quoted;
                }
            }
        } else {
            word += c;
        }
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    return std::string_view::npos;
}

} // namespace

std::optional<std::vector<std::string>> splitShellWords(std::string_view text) {
    std::vector<std::string> words;
    if (splitInto(text, words) != std::string_view::npos) {
        return std::nullopt;
    }
    return words;
}

std::size_t openQuoteAt(std::string_view text) {
    std::vector<std::string> words;
    return splitInto(text, words);
}

} // namespace tiltrun::platform::posix
