// The program and the launcher's argument text from a POSIX argument list.
#pragma once

#include "platform/platform.h"

#include <string>

namespace tiltrun::platform::posix {

// The program as it was started: argv[0], kept as the pointer it is, since
// argv lives as long as the program does.
inline ProgramHandle programHandle(int argc, char** argv) {
    return ProgramHandle{argc > 0 ? reinterpret_cast<std::intptr_t>(argv[0]) : 0};
}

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
