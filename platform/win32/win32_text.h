// Wide strings cross to Win32 as they are: both sides hold 16-bit units.
#pragma once

#include <string>

namespace tiltrun::platform {

inline const wchar_t* wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

inline std::u16string fromWide(const wchar_t* text, std::size_t length) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

} // namespace tiltrun::platform
