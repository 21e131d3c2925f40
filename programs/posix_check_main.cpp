// tiltrun-check on POSIX: the report on standard output.
#include "launcher/check.h"
#include "platform/posix/gio_documents.h"
#include "platform/posix/posix_arguments.h"

#include <cstdio>

// The program is known by the name it was started by. GIO, which tells
// how documents open, is readied once, as tiltrun-open readies it.
int main(int argc, char** argv) {
    tiltrun::platform::posix::prepareGio();
    const tiltrun::platform::ProgramHandle program{argc > 0 && argv[0] ? argv[0] : ""};
    const tiltrun::OptionOutput output =
        tiltrun::checkMain(program, tiltrun::platform::posix::argumentText(argc, argv));
    std::fwrite(output.standardOutput.data(), 1, output.standardOutput.size(), stdout);
    std::fwrite(output.standardError.data(), 1, output.standardError.size(), stderr);
    return output.status;
}
