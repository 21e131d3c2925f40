#include "launcher/check.h"
#include "platform/posix/posix_arguments.h"

#include <cstdio>

// The instance is the name the program was started by.
int main(int argc, char** argv) {
    std::string output;
    const int status = tiltrun::checkMain(
        argc > 0 ? argv[0] : nullptr, tiltrun::platform::posix::argumentText(argc, argv), output);
    std::fwrite(output.data(), 1, output.size(), stdout);
    return status;
}
