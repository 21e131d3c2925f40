// UTF-8 and UTF-16 at the Win32 edge, and the command line after the
// program's name.
#include "platform/win32/win32_text.h"
#include "platform/utf8.h"

namespace tiltrun::platform::win32 {

namespace {

// Text crosses between UTF-16 and UTF-8 here, and command lines are cut up. Both converters walk
// their input one code point at a time and keep a lone surrogate as a code point of its own, so a
// round trip from UTF-16 gives back the same units. The two command-line functions work on
// different forms: the program's name is skipped in UTF-16, before conversion, while arguments are
// split in UTF-8, where the blanks, quotes and backslashes they look for are single bytes.
constexpr char16_t replacementCharacter = 0xFFFD;

void appendUtf16(std::u16string& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out += static_cast<char16_t>(codePoint);
    } else {
        // The 20 bits left are split in two halves of ten: U+1F600 leaves 0xF600, which gives
        // 0xD83D and 0xDE00.
        codePoint -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
        out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    }
}

} // namespace

std::string wtf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            appendUtf8(out, combineSurrogates(unit, text[i + 1]));
            ++i;
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::u16string utf16FromWtf8(std::string_view text) {
    std::u16string out;
    // Enough for the whole result: no sequence gives more units than it has bytes, and four bytes
    // give two.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        // A lone surrogate stays one, so that text goes back to Win32 as it
        // came; every maximal subpart of an ill-formed one is one U+FFFD.
        const Utf8Sequence sequence = utf8SequenceAt(text, i, true);
        if (sequence.codePoint) {
            appendUtf16(out, *sequence.codePoint);
        } else {
            out += replacementCharacter;
        }
        i += sequence.length;
    }
    return out;
}

std::u16string_view argumentsAfterProgramName(std::u16string_view commandLine) {
    std::size_t i = 0;
    if (!commandLine.empty() && commandLine[0] == u'"') {
        const std::size_t close = commandLine.find(u'"', 1);
        // Without a closing quote the name takes the whole line, and the arguments are empty.
        i = close == std::u16string_view::npos ? commandLine.size() : close + 1;
    } else {
        while (i < commandLine.size() && commandLine[i] != u' ' && commandLine[i] != u'\t') {
            ++i;
        }
    }
    while (i < commandLine.size() && (commandLine[i] == u' ' || commandLine[i] == u'\t')) {
        ++i;
    }
    return commandLine.substr(i);
}

std::vector<std::string> splitLikeCommandLineToArgv(std::string_view parameters) {
    std::vector<std::string> arguments;
    std::string argument;
    // Set by a quote as well as by text, so that "" yields an empty argument instead of none.
    bool inArgument = false;
    int quotes = 0; // 1 inside quotes; counts the quotes of a run of them
    std::size_t backslashes = 0;
    for (std::size_t i = 0; i < parameters.size();) {
        const char c = parameters[i];
        if ((c == ' ' || c == '\t') && quotes == 0) {
            if (inArgument) {
                arguments.push_back(std::move(argument));
                argument.clear();
                inArgument = false;
            }
            backslashes = 0;
            ++i;
            continue;
        }
        inArgument = true;
        if (c != '"') {
            argument += c;
            backslashes = c == '\\' ? backslashes + 1 : 0;
            ++i;
            continue;
        }
        // The backslashes before this quote are already in the argument, so half of them are taken
        // off again: four leave two and the quote toggles, three leave one and a literal quote
        // follows.
        if (backslashes % 2 == 0) {
            argument.resize(argument.size() - backslashes / 2);
            ++quotes;
        } else {
            argument.resize(argument.size() - backslashes / 2 - 1);
            argument += '"';
        }
        backslashes = 0;
        for (++i; i < parameters.size() && parameters[i] == '"'; ++i) {
            // The third quote counts from the opening one, so two quotes inside a quoted part also
            // give a literal quote and end the quoting: "a""b c" splits into a"b and c.
            if (++quotes == 3) {
                argument += '"';
                quotes = 0;
            }
        }
        if (quotes == 2) {
            quotes = 0;
        }
    }
    if (inArgument) {
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

} // namespace tiltrun::platform::win32
