// tiltrun on POSIX: the options, else the one pass.
#include "launcher/launcher.h"
#include "platform/posix/posix_arguments.h"

#include <cstdio>

// The program is known by the name it was started by.
int main(int argc, char** argv) {
    using namespace tiltrun;
    const platform::ProgramHandle program{argc > 0 && argv[0] ? argv[0] : ""};
    const std::string argumentText = platform::posix::argumentText(argc, argv);
    if (const std::optional<std::string> text =
            optionOutput(Invocation{program}, "tiltrun", argumentText)) {
        std::fwrite(text->data(), 1, text->size(), stdout);
        return 0;
    }
    return programEntry(program, argumentText);
}
