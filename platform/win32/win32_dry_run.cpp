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

// Asks a Win32 function that fills a wide buffer of a given size, growing the
// buffer while it does not fit.
template <typename Fill> std::string askForText(Fill fill) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = fill(buffer.data(), size);
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            return win32::wtf8FromUtf16(win32::fromWide(buffer.data(), length));
        }
        buffer.resize(std::max<std::size_t>(length + 1, 2 * buffer.size()));
    }
    return {};
}

// The name of the application that opens files of this type or URLs of this
// scheme, or the empty text.
std::string associatedApplication(const wchar_t* association) {
    for (const ASSOCSTR what : {ASSOCSTR_FRIENDLYAPPNAME, ASSOCSTR_EXECUTABLE}) {
        std::string name = askForText([&](wchar_t* buffer, DWORD size) -> DWORD {
            const HRESULT result =
                AssocQueryStringW(ASSOCF_NOTRUNCATE, what, association, L"open", buffer, &size);
            if (result == E_POINTER) {
                return size;
            }
            return result == S_OK ? static_cast<DWORD>(lstrlenW(buffer)) : 0;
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
        const std::string scheme = askForText([&](wchar_t* buffer, DWORD size) -> DWORD {
            const HRESULT result = UrlGetPartW(file.get(), buffer, &size, URL_PART_SCHEME, 0);
            if (result == E_POINTER) {
                return size;
            }
            return result == S_OK ? static_cast<DWORD>(lstrlenW(buffer)) : 0;
        });
        return ShellPlan{ShellPlan::Kind::document,
                         request.file,
                         {},
                         associatedApplication(win32::WideText(scheme).get())};
    }
    const std::string found = askForText([&](wchar_t* buffer, DWORD size) {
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
