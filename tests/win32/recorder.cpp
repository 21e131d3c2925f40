// Records the parameter text it was started with, as UTF-8, in the file that
// the environment variable RECORD names (written aside, then moved in place).
#include <string>
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    wchar_t recordPath[MAX_PATH];
    if (!GetEnvironmentVariableW(L"RECORD", recordPath, MAX_PATH)) {
        return 1;
    }
    const std::wstring partPath = std::wstring(recordPath) + L".part";
    const int size = WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return 1;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, text.data(), size, nullptr, nullptr);
    text.pop_back();

    HANDLE file = CreateFileW(partPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return MoveFileW(partPath.c_str(), recordPath) ? 0 : 1;
}
