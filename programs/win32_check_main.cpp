// tiltrun-check.exe: a console program, so that its report reaches the
// console it runs in.
#include "launcher/check.h"
#include "platform/win32/win32_text.h"

#include <windows.h>

// The same argument text as tiltrun's: the command line after the program's
// name. A console is written in wide characters, a file or pipe in UTF-8.
int main() {
    using namespace tiltrun::platform::win32;
    const wchar_t* commandLine = GetCommandLineW();
    const std::string argumentText =
        wtf8FromUtf16(argumentsAfterProgramName(fromWide(commandLine, lstrlenW(commandLine))));
    std::string output;
    const int status = tiltrun::checkMain(
        tiltrun::platform::ProgramHandle{
            {}, reinterpret_cast<std::intptr_t>(GetModuleHandleW(nullptr))},
        argumentText, output);

    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(out, &mode)) {
        const std::u16string wideOutput = utf16FromWtf8(output);
        WriteConsoleW(out, wideOutput.data(), static_cast<DWORD>(wideOutput.size()), &written,
                      nullptr);
    } else {
        WriteFile(out, output.data(), static_cast<DWORD>(output.size()), &written, nullptr);
    }
    return status;
}
