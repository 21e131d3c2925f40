// tiltrun-check.exe: a console program, so that its report reaches the
// console it runs in.
#include "launcher/check.h"
#include "platform/win32/win32_text.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <windows.h>

namespace {

// A double-click in Explorer gives the program a console of its own, which
// closes with it: the report stays until it has been read. A console that a
// shell or another program shares (two processes or more), or none, is left
// as it is. The input is read as a file, which a console hands over a line
// at a time, so that Enter ends the wait there and in a pipe alike.
void waitWhenAloneInConsole() {
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) != 1) {
        return;
    }
    tiltrun::platform::writeStandardOutput("Press Enter to close this window.\n");
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char typed[256];
    DWORD count = 0;
    while (ReadFile(input, typed, sizeof typed, &count, nullptr) && count > 0) {
        if (std::memchr(typed, '\n', count) || std::memchr(typed, '\r', count)) {
            return;
        }
    }
}

} // namespace

// The same argument text as tiltrun's: the command line after the program's
// name, read as tiltrun reads it.
int main() {
    using namespace tiltrun::platform::win32;
    const wchar_t* commandLine = GetCommandLineW();
    const std::string arguments =
        wtf8FromUtf16(argumentsAfterProgramName(fromWide(commandLine, std::wcslen(commandLine))));
    const tiltrun::platform::ProgramHandle program{
        reinterpret_cast<std::intptr_t>(GetModuleHandleW(nullptr))};
    const int status = tiltrun::writeOutput(
        "tiltrun-check", tiltrun::checkMain(program, arguments, tiltrun::ArgumentForm::windows));
    waitWhenAloneInConsole();
    return status;
}
