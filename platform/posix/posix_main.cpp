#include "launcher/launcher.h"
#include "platform/text_codec.h"

// The platform's way into the program: the arguments, joined by single
// blanks, are the argument text.
int main(int argc, char** argv) {
    std::string argumentText;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            argumentText += ' ';
        }
        argumentText += argv[i];
    }
    return tiltrun::programEntry(nullptr, tiltrun::platform::fromUtf8(argumentText));
}
