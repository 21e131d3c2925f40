#include "launcher/launcher.h"
#include "platform/posix/posix_arguments.h"

int main(int argc, char** argv) {
    return tiltrun::programEntry(nullptr, tiltrun::platform::posix::argumentText(argc, argv));
}
