// Starts a program in a console of its own, as a double-click in Explorer
// does, with its input and output on pipes. Prints "waiting" when the program
// is still running after two seconds, then sends it Enter; prints "ended"
// once it has, and then what it wrote. Exit code 0 when it ended within ten
// seconds, 1 otherwise.
//   console_starter PROGRAM [ARGUMENTS]
#include <cstdio>
#include <cwchar>
#include <string>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        return 2;
    }
    std::wstring commandLine;
    for (int i = 1; i < argc; ++i) {
        commandLine += (i > 1 ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE outputRead = nullptr, outputWrite = nullptr, inputRead = nullptr, inputWrite = nullptr;
    if (!CreatePipe(&outputRead, &outputWrite, &inherited, 1 << 16) ||
        !CreatePipe(&inputRead, &inputWrite, &inherited, 0)) {
        return 2;
    }
    SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inputRead;
    startup.hStdOutput = outputWrite;
    startup.hStdError = outputWrite;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE,
                        nullptr, nullptr, &startup, &process)) {
        std::printf("cannot start: error %lu\n", GetLastError());
        return 2;
    }
    CloseHandle(outputWrite);
    CloseHandle(inputRead);
    if (WaitForSingleObject(process.hProcess, 2000) == WAIT_TIMEOUT) {
        std::printf("waiting\n");
        DWORD written = 0;
        WriteFile(inputWrite, "\r\n", 2, &written, nullptr);
    }
    const bool ended = WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
    }
    std::printf(ended ? "ended\n" : "still running\n");
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(outputRead, buffer, sizeof buffer, &count, nullptr) && count > 0) {
        std::fwrite(buffer, 1, count, stdout);
    }
    return ended ? 0 : 1;
}
