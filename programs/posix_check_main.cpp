// tiltrun-check on POSIX: the report on standard output.
#include "launcher/check.h"
#include "platform/posix/posix_arguments.h"

#include <cstdio>

// The program is known by the name it was started by.
int main(int argc, char** argv) {
    const tiltrun::platform::ProgramHandle program{argc > 0 && argv[0] ? argv[0] : ""};
    std::string output;
    const int status =
        tiltrun::checkMain(program, tiltrun::platform::posix::argumentText(argc, argv), output);
    std::fwrite(output.data(), 1, output.size(), stdout);
    return status;
}
