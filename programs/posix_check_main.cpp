// tiltrun-check on POSIX: the report on standard output, or as a desktop
// notification.
#include "launcher/check.h"
#include "platform/posix/gio_documents.h"
#include "platform/posix/posix_arguments.h"

// The program is known by the name it was started by. GIO, which tells
// how documents open and carries the notification, is readied once, as
// tiltrun-open readies it, and only for a report. The session bus is asked
// later, and only for what needs it: a document, URI or desktop entry, or
// the notification.
int main(int argc, char** argv) {
    using namespace tiltrun;
    const std::string arguments = platform::posix::argumentText(argc, argv);
    if (readArguments(arguments, Program::check).action == Arguments::Action::run) {
        platform::posix::prepareGio();
    }
    return writeOutput("tiltrun-check",
                       checkMain(platform::posix::programHandle(argc, argv), arguments));
}
