// tiltrun on POSIX: the options, else the one pass.
#include "launcher/launcher.h"
#include "platform/posix/posix_arguments.h"

// The program is known by the name it was started by.
int main(int argc, char** argv) {
    using namespace tiltrun;
    return writeOutput("tiltrun", launcherMain(platform::posix::programHandle(argc, argv),
                                               platform::posix::argumentText(argc, argv)));
}
