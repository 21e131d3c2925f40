// tiltrun-open FILE-OR-URI: opens one document, directory or URI with the
// desktop's default application, as tiltrun starts it. It prints nothing and
// ends within ten seconds, whatever GIO or the desktop waits on.
#include "platform/posix/gio_documents.h"
#include "platform/posix/posix_deadline.h"

#include <csignal>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace tiltrun::platform::posix;
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(static_cast<unsigned>(documentHelperLimit.count()));
    if (argc != 2) {
        return 2;
    }
    const UserBusAddress bus = prepareGio();
    if (const std::optional<std::string> uri = documentUri(argv[1])) {
        openDocument(*uri, bus);
        return 0;
    }
    return 1;
}
