// tiltrun on POSIX: the options, else the one pass.
#include "launcher/launcher.h"
#include "platform/posix/posix_arguments.h"

#include <cstdio>

// The program is known by the name it was started by.
int main(int argc, char** argv) {
    using namespace tiltrun;
    const platform::ProgramHandle program{argc > 0 && argv[0] ? argv[0] : ""};
    const Arguments arguments = readArguments(platform::posix::argumentText(argc, argv));
    if (const std::optional<OptionOutput> output =
            optionOutput(Invocation{program}, "tiltrun", arguments)) {
        std::fwrite(output->standardOutput.data(), 1, output->standardOutput.size(), stdout);
        std::fwrite(output->standardError.data(), 1, output->standardError.size(), stderr);
        return output->status;
    }
    return programEntry(program, arguments.text);
}
