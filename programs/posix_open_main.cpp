// tiltrun-open FILE-OR-URI [PARAMETER...]: opens one document, directory or
// URI with the desktop's default application, or starts the application a
// desktop entry describes with the parameters as its files or URIs, as
// tiltrun starts it. It prints nothing and ends within ten seconds,
// whatever GIO or the desktop waits on.
#include "platform/posix/gio_documents.h"
#include "platform/posix/posix_deadline.h"

#include <csignal>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace tiltrun::platform::posix;
    // The attempts end in time; this is the bound should anything else wait.
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(static_cast<unsigned>(documentHelperLimit.count()));
    if (argc < 2) {
        return 2;
    }
    prepareGio();
    return openWithGio(std::vector<std::string>(argv + 1, argv + argc));
}
