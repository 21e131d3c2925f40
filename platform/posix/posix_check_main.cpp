#include "launcher/check.h"
#include "platform/posix/posix_arguments.h"

#include <cstdio>

int main(int argc, char** argv) {
    std::string output;
    const int status =
        tiltrun::checkMain(nullptr, tiltrun::platform::posix::argumentText(argc, argv), output);
    std::fwrite(output.data(), 1, output.size(), stdout);
    return status;
}
