// The launcher's argument text from a POSIX argument list.
#pragma once

#include <string>

namespace tiltrun::platform::posix {

// The program's arguments joined by single blanks, byte for byte.
inline std::string argumentText(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            text += ' ';
        }
        text += argv[i];
    }
    return text;
}

} // namespace tiltrun::platform::posix
