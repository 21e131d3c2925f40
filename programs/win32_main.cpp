// tiltrun.exe: a program without a window, started by the system with its
// instance and command line.
#include "launcher/launcher.h"
#include "platform/win32/win32_text.h"

#include <cwchar>
#include <windows.h>

// The platform hands the program its instance and the command-line text
// without the program's own name. Its options are read as on POSIX; the
// rest names the settings file verbatim, but for the quotes a path with a
// blank is given in.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    using namespace tiltrun::platform::win32;
    return tiltrun::writeOutput(
        "tiltrun", tiltrun::launcherMain(
                       tiltrun::platform::ProgramHandle{reinterpret_cast<std::intptr_t>(instance)},
                       wtf8FromUtf16(fromWide(commandLine, std::wcslen(commandLine))),
                       tiltrun::ArgumentForm::windows));
}
