// Standard output and error: a console is written in wide characters, a file
// or pipe in UTF-8. A program without a window has neither unless its
// starter handed them over.
#include "platform/platform.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_text.h"

#include <windows.h>

namespace tiltrun::platform {

namespace {

bool writeStandard(DWORD which, const std::string& text) {
    if (text.empty()) {
        return true;
    }
    const HANDLE out = GetStdHandle(which);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode)) {
        const std::u16string wide = win32::utf16FromWtf8(text);
        std::size_t done = 0;
        while (done < wide.size()) {
            DWORD written = 0;
            if (!WriteConsoleW(out, wide.data() + done, static_cast<DWORD>(wide.size() - done),
                               &written, nullptr) ||
                written == 0) {
                return false;
            }
            done += written;
        }
        return true;
    }
    return win32::writeAll(out, text);
}

} // namespace

bool writeStandardOutput(const std::string& text) {
    return writeStandard(STD_OUTPUT_HANDLE, text);
}

void writeStandardError(const std::string& text) {
    writeStandard(STD_ERROR_HANDLE, text);
}

} // namespace tiltrun::platform
