#pragma once

#include "platform/text_codec.h"

namespace tiltrun::platform::posix {

// The program's arguments joined by single blanks, unchanged: the argument
// text of the launcher.
inline std::u16string argumentText(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            text += ' ';
        }
        text += argv[i];
    }
    return fromUtf8(text);
}

} // namespace tiltrun::platform::posix
