// Text at the edge of the Win32 backend: the rest of the program holds UTF-8,
// Win32 takes and gives UTF-16. This is the one place that converts.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace tiltrun::platform::win32 {

// UTF-16 from Win32 as WTF-8: a lone surrogate is kept, as the three bytes
// its code point would take, so that text goes back to Win32 unchanged.
std::string wtf8FromUtf16(std::u16string_view text);

// UTF-8 (or WTF-8) for Win32. Every maximal subpart of an ill-formed sequence
// becomes one U+FFFD, as the Unicode standard recommends.
std::u16string utf16FromWtf8(std::string_view text);

// A command line without the program's name in front, as WinMain receives
// it: a quoted name ends at its closing quote, any other at a blank.
std::u16string_view argumentsAfterProgramName(std::u16string_view commandLine);

// A parameter text split into arguments as CommandLineToArgvW splits what
// follows the program's name, which is how most programs read it: blanks
// separate outside quotes, 2n backslashes before a quote are n and the quote
// toggles quoting, 2n+1 are n and a literal quote, and three quotes in a row
// make one literal quote.
std::vector<std::string> splitLikeCommandLineToArgv(std::string_view parameters);

#ifdef _WIN32
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide characters are UTF-16 units");

inline std::u16string_view fromWide(const wchar_t* text, std::size_t length) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(text), length);
}

// The text a Win32 function writes into a wide buffer of the size it is
// given: `fill(buffer, size)` returns the length written, a length of at
// least `size` when the text did not fit (the length needed, or `size`
// itself for a cut text), and 0 on failure. The buffer grows until the text
// fits; nothing when it fails or never fits.
template <typename Fill> std::string textFromGrowingBuffer(Fill fill) {
    std::u16string buffer(260, u'\0'); // MAX_PATH
    for (int attempt = 0; attempt < 8; ++attempt) {
        const auto size = static_cast<unsigned long>(buffer.size());
        const std::size_t length = fill(reinterpret_cast<wchar_t*>(buffer.data()), size);
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            return wtf8FromUtf16(std::u16string_view(buffer).substr(0, length));
        }
        buffer.resize(std::max(length + 1, 2 * buffer.size()));
    }
    return {};
}

// A zero-terminated wide string of the text, for as long as the holder lives.
class WideText {
  public:
    explicit WideText(std::string_view text) : text_(utf16FromWtf8(text)) {}
    const wchar_t* get() const { return reinterpret_cast<const wchar_t*>(text_.c_str()); }

  private:
    std::u16string text_;
};
#endif

} // namespace tiltrun::platform::win32
