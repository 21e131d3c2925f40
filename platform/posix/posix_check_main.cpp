#include "launcher/check.h"
#include "platform/posix/posix_arguments.h"

#include <cstdio>
#include <cstring>

namespace {

const char usage[] = "Usage: tiltrun-check [SETTINGS-FILE]\n"
                     "Tells what tiltrun, given the same arguments, would do now: which settings\n"
                     "file it reads, the screen's shape and where it came from, the command it\n"
                     "finds and how that command would open. Writes and launches nothing.\n"
                     "Exit status 0 when tiltrun would open something, 1 when it would not.\n";

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("tiltrun-check " TILTRUN_VERSION);
        return 0;
    }
    using namespace tiltrun;
    const CheckReport report = checkRun(nullptr, platform::posix::argumentText(argc, argv));
    const std::string text = describeCheck(report);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return report.opens() ? 0 : 1;
}
