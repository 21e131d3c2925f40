// Where settings live on Windows: beside the program, as on the handheld.
#include "platform/dry_run.h"
#include "platform/platform.h"
#include "platform/win32/win32_text.h"

#include <windows.h>

namespace tiltrun::platform {

// A full buffer may hold a cut path: it is tried again, larger.
std::string moduleFileName(const ProgramHandle& program) {
    const auto module = reinterpret_cast<HMODULE>(program.module);
    return win32::textFromGrowingBuffer(
        [module](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(module, buffer, size); });
}

std::string invocationName(const ProgramHandle& program) {
    return moduleFileName(program);
}

ConfigDirectories configDirectories() {
    return {};
}

void makeSettingsDirectories(const std::string&) {}

CreationProspect creationProspect(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos) {
        return CreationProspect{true, {}, {}};
    }
    const std::string directory = path.substr(0, separator);
    const DWORD attributes = GetFileAttributesW(win32::WideText(directory).get());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return CreationProspect{false, {}, "the directory " + directory + " does not exist"};
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        return CreationProspect{false, {}, "the directory " + directory + " is read-only"};
    }
    return CreationProspect{true, {}, {}};
}

// The zip holds README.txt beside the programs.
std::string documentation(const ProgramHandle& program) {
    const std::string path = moduleFileName(program);
    return path.substr(0, path.find_last_of("/\\") + 1) + "README.txt";
}

} // namespace tiltrun::platform
