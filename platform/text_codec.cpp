/*
 * Turns the bytes of a text into UTF-16 and back, and keeps no state between calls. Reading starts
 * in decodeText, which picks the encoding by the leading bytes, hands the rest to fromUtf8 or
 * fromUtf16 and then joins line ends. Writing walks the UTF-16 text through forEachCodePoint,
 * which pairs surrogates, and passes each code point to appendUtf8. Damaged input is replaced and
 * the conversion goes on, except in toUtf8, which gives up the whole result.
 */
#include "platform/text_codec.h"

namespace tiltrun::platform {

namespace {

constexpr char16_t replacementCharacter = 0xFFFD;

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Expects at most 0x10FFFF, which decodeUtf8At ensures. U+1F600 less 0x10000 is 0xF600: its upper
// ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
void appendUtf16(std::u16string& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out += static_cast<char16_t>(codePoint);
    } else {
        codePoint -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
        out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    }
}

// The lead byte's high bits tell the length, and each following byte carries six bits: U+20AC
// becomes E2 82 AC. Surrogates are not checked for here, so callers must keep them out.
void appendUtf8(std::string& out, char32_t codePoint) {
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

// The code point of the well-formed sequence at `position`, and its length;
// a length of 0 when the bytes there do not form one.
struct Decoded {
    char32_t codePoint;
    std::size_t length;
};

Decoded decodeUtf8At(std::string_view bytes, std::size_t position) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the range tests below.
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byteAt(position);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    // The least code point that needs this many bytes; anything below it was written longer than
    // necessary.
    char32_t smallest = 0;
    // C0 and C1 are left out because they could only begin overlong forms, and leads above F4
    // would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        smallest = 0x10000;
    } else {
        return {0, 0};
    }
    // Keeps the lead's payload bits: the mask is 0x1F for two bytes, 0x0F for three and 0x07 for
    // four.
    char32_t codePoint = lead & (0x7F >> length);
    // Must come before the loop, which reads without a bounds check. The subtraction cannot wrap,
    // as the caller keeps `position` inside the text.
    if (bytes.size() - position < length) {
        return {0, 0};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byteAt(position + i);
        if ((next & 0xC0) != 0x80) {
            return {0, 0};
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // The lead byte alone does not rule these out: E0 80 80 is an overlong zero, ED A0 80 is the
    // surrogate D800, and F4 90 80 80 is 0x110000.
    if (codePoint < smallest || codePoint > 0x10FFFF || surrogate) {
        return {0, 0};
    }
    return {codePoint, length};
}

std::u16string fromUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        out += static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    // An odd last byte is half a unit; it leaves a visible mark instead of vanishing.
    if (bytes.size() % 2 != 0) {
        out += replacementCharacter;
    }
    return out;
}

// Text mode: CR LF becomes LF, in place.
void dropCarriageReturnsBeforeLineFeeds(std::u16string& text) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF goes: CR CR LF keeps its first CR, and a lone CR stays.
        // `kept` never passes `i`, so no unit is overwritten before it is read.
        if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) {
            text[kept++] = text[i];
        }
    }
    text.resize(kept);
}

// Calls `emit` with each code point of `text`, or with 0xFFFFFFFF for a lone
// surrogate.
template <typename Emit> void forEachCodePoint(std::u16string_view text, Emit emit) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // The reverse of appendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            emit(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            // The marker lies outside Unicode, so no real code point can be mistaken for it, and
            // each caller decides what a lone surrogate means.
            emit(char32_t(0xFFFFFFFF));
        } else {
            emit(char32_t(unit));
        }
    }
}

} // namespace

std::u16string fromUtf8(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t position = 0; position < bytes.size();) {
        const Decoded decoded = decodeUtf8At(bytes, position);
        if (decoded.length == 0) {
            out += replacementCharacter;
            // Moves on by one byte only, so a good character right after a broken one survives: E2
            // 82 41 gives two U+FFFD and then "A".
            ++position;
        } else {
            appendUtf16(out, decoded.codePoint);
            position += decoded.length;
        }
    }
    return out;
}

std::u16string decodeText(std::string_view bytes) {
    std::u16string text;
    // substr shortens its result at the end of the text, so input shorter than a mark, even empty
    // input, just fails the comparison.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        text = fromUtf8(bytes.substr(3));
    } else if (bytes.substr(0, 2) == "\xFF\xFE") {
        text = fromUtf16(bytes.substr(2), false);
    } else if (bytes.substr(0, 2) == "\xFE\xFF") {
        text = fromUtf16(bytes.substr(2), true);
    } else {
        text = fromUtf8(bytes);
    }
    // Runs on decoded units, so one pass serves both encodings; in UTF-16 bytes, CR and LF are not
    // neighbours.
    dropCarriageReturnsBeforeLineFeeds(text);
    return text;
}

std::string encodeText(std::u16string_view text, LineEnd lineEnd) {
    std::string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t codePoint) {
        if (codePoint == U'\n' && lineEnd == LineEnd::crlf) {
            out += "\r\n";
        } else {
            appendUtf8(out, codePoint == 0xFFFFFFFF ? replacementCharacter : codePoint);
        }
    });
    return out;
}

std::optional<std::string> toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    bool convertible = true;
    forEachCodePoint(text, [&](char32_t codePoint) {
        if (codePoint == 0xFFFFFFFF) {
            // The walk cannot be stopped from inside the callback, so the failure is noted and the
            // partial text dropped afterwards.
            convertible = false;
        } else {
            appendUtf8(out, codePoint);
        }
    });
    if (!convertible) {
        return std::nullopt;
    }
    return out;
}

} // namespace tiltrun::platform
