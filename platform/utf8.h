// UTF-8 one code point at a time: written, for the two places that turn
// UTF-16 into the program's UTF-8 (a UTF-16 settings file, Win32's wide
// text), and read, for Win32's wide text and the report's escapes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tiltrun::platform {

inline void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// The UTF-8 sequence that begins at a byte of 0x80 or more: its code point
// when it is well formed, else nothing, and in either case the bytes it
// takes, the lead byte and as many after it as could still continue a
// well-formed sequence (its maximal subpart). The ranges are those of Table
// 3-7 of the Unicode standard; WTF-8 also allows the surrogates after 0xED.
struct Utf8Sequence {
    std::optional<char32_t> codePoint;
    std::size_t length = 1;
};

inline Utf8Sequence utf8SequenceAt(std::string_view text, std::size_t at, bool surrogatesAllowed) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;
        secondHigh = lead == 0xED && !surrogatesAllowed ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        secondLow = lead == 0xF0 ? 0x90 : 0x80;
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF;
    }
    Utf8Sequence sequence;
    char32_t codePoint = lead & (0x7F >> length);
    while (sequence.length < length && at + sequence.length < text.size()) {
        const unsigned char next = byte(at + sequence.length);
        const bool fits = sequence.length == 1 ? next >= secondLow && next <= secondHigh
                                               : next >= 0x80 && next <= 0xBF;
        if (!fits) {
            break;
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
        ++sequence.length;
    }
    if (length != 0 && sequence.length == length) {
        sequence.codePoint = codePoint;
    }
    return sequence;
}

inline bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
inline bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
inline char32_t combineSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

} // namespace tiltrun::platform
