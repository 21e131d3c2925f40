// tiltrun on POSIX: the options, else the one pass.
#include "launcher/launcher.h"
#include "platform/posix/posix_arguments.h"

// The program is known by the name it was started by.
int main(int argc, char** argv) {
    using namespace tiltrun;
    const platform::ProgramHandle program{argc > 0 && argv[0] ? argv[0] : ""};
    return writeOutput("tiltrun", launcherMain(program, platform::posix::argumentText(argc, argv)));
}
