// tiltrun-check.exe: a console program, so that its report reaches the
// console it runs in.
#include "launcher/check.h"
#include "platform/win32/win32_text.h"

#include <windows.h>

namespace {

// A console is written in wide characters, a file or pipe in UTF-8.
void write(HANDLE out, const std::string& text) {
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(out, &mode)) {
        const std::u16string wideText = tiltrun::platform::win32::utf16FromWtf8(text);
        WriteConsoleW(out, wideText.data(), static_cast<DWORD>(wideText.size()), &written, nullptr);
    } else {
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

} // namespace

// The same argument text as tiltrun's: the command line after the program's
// name, read as tiltrun reads it.
int main() {
    using namespace tiltrun::platform::win32;
    const wchar_t* commandLine = GetCommandLineW();
    const std::string argumentText = tiltrun::unquotedArgument(
        wtf8FromUtf16(argumentsAfterProgramName(fromWide(commandLine, lstrlenW(commandLine)))));
    const tiltrun::OptionOutput output = tiltrun::checkMain(
        tiltrun::platform::ProgramHandle{
            {}, reinterpret_cast<std::intptr_t>(GetModuleHandleW(nullptr))},
        argumentText);
    write(GetStdHandle(STD_OUTPUT_HANDLE), output.standardOutput);
    write(GetStdHandle(STD_ERROR_HANDLE), output.standardError);
    return output.status;
}
