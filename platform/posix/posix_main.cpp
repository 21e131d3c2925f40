/*
 * Prints the answer when the arguments ask for one and exits with 0; otherwise runs the launcher
 * and returns its status.
 */
#include "launcher/launcher.h"
#include "platform/posix/posix_arguments.h"

#include <cstdio>

// The instance is the name the program was started by.
int main(int argc, char** argv) {
    using namespace tiltrun;
    // argc can be 0, and then there is no name.
    platform::InstanceHandle instance = argc > 0 ? argv[0] : nullptr;
    const std::string argumentText = platform::posix::argumentText(argc, argv);
    if (const std::optional<std::string> text =
            optionOutput(Invocation{instance}, "tiltrun", argumentText)) {
        std::fwrite(text->data(), 1, text->size(), stdout);
        return 0;
    }
    return programEntry(instance, argumentText);
}
