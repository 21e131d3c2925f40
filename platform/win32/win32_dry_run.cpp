// What ShellExecuteEx would do with a request, as far as Win32 tells: a URL
// opens with the application of its scheme; a file found as a path or on the
// search path is started when it is a program, else opened with the
// application associated with its type.
#include "platform/dry_run.h"
#include "platform/win32/win32_text.h"

#include <windows.h>

#include <shlwapi.h>

namespace tiltrun::platform {

namespace {

// The length a shlwapi call that tells the size it needs through E_POINTER
// gives textFromGrowingBuffer.
DWORD lengthFilled(HRESULT result, const wchar_t* buffer, DWORD needed) {
    if (result == E_POINTER) {
        return needed;
    }
    return result == S_OK ? static_cast<DWORD>(lstrlenW(buffer)) : 0;
}

// The name of the application that opens files of this type or URLs of this
// scheme, or the empty text.
std::string associatedApplication(const wchar_t* association) {
    for (const ASSOCSTR what : {ASSOCSTR_FRIENDLYAPPNAME, ASSOCSTR_EXECUTABLE}) {
        std::string name = win32::textFromGrowingBuffer([&](wchar_t* buffer, DWORD size) {
            const HRESULT result =
                AssocQueryStringW(ASSOCF_NOTRUNCATE, what, association, L"open", buffer, &size);
            return lengthFilled(result, buffer, size);
        });
        if (!name.empty()) {
            return name;
        }
    }
    return {};
}

bool isProgram(const wchar_t* path) {
    const wchar_t* extension = PathFindExtensionW(path);
    for (const wchar_t* program : {L".exe", L".com", L".bat", L".cmd"}) {
        if (lstrcmpiW(extension, program) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

ShellPlan planShellRequest(const ShellRequest& request) {
    const win32::WideText file(request.file);
    std::vector<std::string> arguments;
    if (!request.parameters.empty()) {
        arguments.push_back(request.parameters);
    }
    if (PathIsURLW(file.get())) {
        const std::string scheme = win32::textFromGrowingBuffer([&](wchar_t* buffer, DWORD size) {
            const HRESULT result = UrlGetPartW(file.get(), buffer, &size, URL_PART_SCHEME, 0);
            return lengthFilled(result, buffer, size);
        });
        return ShellPlan{ShellPlan::Kind::document,
                         request.file,
                         {},
                         associatedApplication(win32::WideText(scheme).get())};
    }
    const std::string found = win32::textFromGrowingBuffer([&](wchar_t* buffer, DWORD size) {
        return SearchPathW(nullptr, file.get(), L".exe", size, buffer, nullptr);
    });
    if (found.empty()) {
        return ShellPlan{
            ShellPlan::Kind::nothing, "no program, file, directory or URL has that name", {}, {}};
    }
    const win32::WideText foundPath(found);
    const DWORD attributes = GetFileAttributesW(foundPath.get());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return ShellPlan{ShellPlan::Kind::document, found, {}, associatedApplication(L"Folder")};
    }
    if (isProgram(foundPath.get())) {
        return ShellPlan{ShellPlan::Kind::program, found, std::move(arguments), {}};
    }
    return ShellPlan{ShellPlan::Kind::document,
                     found,
                     {},
                     associatedApplication(PathFindExtensionW(foundPath.get()))};
}

} // namespace tiltrun::platform
