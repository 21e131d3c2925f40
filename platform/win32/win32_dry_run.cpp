// What ShellExecuteEx would do with a request, as far as Win32 tells: a URL
// opens with the application of its scheme; a file found as a path or on the
// search path is started when it is a program, else opened with the
// application associated with its type.
#include "platform/dry_run.h"
#include "platform/win32/win32_text.h"
#include "platform/wrapping_quotes.h"

#include <algorithm>
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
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

ShellPlan document(std::string target, std::string type, std::string application) {
    ShellPlan plan;
    plan.kind = ShellPlan::Kind::document;
    plan.target = std::move(target);
    plan.application = std::move(application);
    if (plan.application.empty()) {
        plan.type = std::move(type);
        plan.typeFix = "right-click such a file in Explorer, Open with, and choose one always";
    }
    return plan;
}

// The directories of PATH, which SearchPathW looks in after the program's
// own and the system's.
std::vector<std::string> searchPath() {
    const std::string path = win32::textFromGrowingBuffer(
        [](wchar_t* buffer, DWORD size) { return GetEnvironmentVariableW(L"PATH", buffer, size); });
    std::vector<std::string> directories = splitPathList(path);
    directories.erase(std::remove(directories.begin(), directories.end(), std::string()),
                      directories.end());
    return directories;
}

struct Shortcut {
    std::string target;
    std::string arguments;
};

// The target and arguments of a shortcut, read through IShellLinkW as the
// shell reads them; nothing when it is no shortcut that can be read.
std::optional<Shortcut> shortcutAt(const std::string& path) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    std::optional<Shortcut> shortcut;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            std::vector<wchar_t> text(32768);
            const int size = static_cast<int>(text.size());
            if (SUCCEEDED(file->Load(win32::WideText(path).get(), STGM_READ)) &&
                SUCCEEDED(link->GetPath(text.data(), size, nullptr, 0))) {
                shortcut.emplace();
                shortcut->target =
                    win32::wtf8FromUtf16(reinterpret_cast<const char16_t*>(text.data()));
                if (SUCCEEDED(link->GetArguments(text.data(), size))) {
                    shortcut->arguments =
                        win32::wtf8FromUtf16(reinterpret_cast<const char16_t*>(text.data()));
                }
            }
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return shortcut;
}

// Wine's ShellExecuteEx expands %VARIABLES% in the file it is given, with
// or without SEE_MASK_DOENVSUBST; Windows is not known to in every version.
bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::string expandedVariables(const std::string& name) {
    const win32::WideText text(name);
    return win32::textFromGrowingBuffer([&](wchar_t* buffer, DWORD size) {
        const DWORD needed = ExpandEnvironmentStringsW(text.get(), buffer, size);
        return needed == 0 ? 0 : needed - (needed <= size ? 1 : 0);
    });
}

ShellPlan planRequest(const ShellRequest& request, bool followShortcut);

} // namespace

// cmd's commands where it has one, else the steps in words.
std::string fixStep(FixStep step, const std::string& subject) {
    const std::string name = "\"" + subject + "\"";
    switch (step) {
    case FixStep::makeReadable:
        return "give every user the right to read " + name + " (Properties, Security)";
    case FixStep::makeExecutable:
        return "give every user the right to run " + name + " (Properties, Security)";
    case FixStep::lineFeedLineEnds:
        return "save " + name +
               " again with Windows (CR LF) line ends, in an editor that lets you choose them";
    case FixStep::dropCarriageReturns:
        return "save " + name +
               " again with Unix (LF) line ends, in an editor that lets you choose them";
    case FixStep::makeDirectory:
        return "mkdir " + name; // cmd's makes the directories above it too
    case FixStep::nameLockHolder:
        return "Resource Monitor's search of its handles for " + name;
    case FixStep::takeWriteFromOthers:
        return "take the right to write " + name + " from every other user (Properties, Security)";
    case FixStep::findProgram:
        return "where " + parameterWord(subject);
    case FixStep::nameMachine:
        break;
    }
    return "echo %PROCESSOR_ARCHITECTURE%";
}

std::string ownershipFixStep(const std::string& user, const std::string& place, bool) {
    return "make " + user + " the owner of \"" + place + "\" (Properties, Security, Advanced)";
}

std::string workingDirectory() {
    return win32::textFromGrowingBuffer(
        [](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
}

// As CommandLineToArgvW reads it back: in double quotes when it holds a
// blank or a quote, a quote written \", and the backslashes before one
// doubled.
std::string parameterWord(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        return argument;
    }
    std::string word = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        word.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        word += c;
    }
    return word.append(backslashes * 2, '\\') + "\"";
}

ShellPlan planShellRequest(const ShellRequest& request) {
    return planRequest(request, true);
}

namespace {

// ShellExecuteEx takes a file wrapped in double quotes without them, as a
// path with a blank is often written; it follows a shortcut to its target.
ShellPlan planRequest(const ShellRequest& request, bool followShortcut) {
    const std::string& name = request.file;
    const std::string bare(insideWrappingQuotes(name).value_or(name));
    const win32::WideText file(bare);
    if (PathIsURLW(file.get())) {
        const std::string scheme = win32::textFromGrowingBuffer([&](wchar_t* buffer, DWORD size) {
            const HRESULT result = UrlGetPartW(file.get(), buffer, &size, URL_PART_SCHEME, 0);
            return lengthFilled(result, buffer, size);
        });
        return document(request.file, scheme + ":",
                        associatedApplication(win32::WideText(scheme).get()));
    }
    const std::string found = win32::textFromGrowingBuffer([&](wchar_t* buffer, DWORD size) {
        return SearchPathW(nullptr, file.get(), L".exe", size, buffer, nullptr);
    });
    ShellPlan plan;
    if (found.empty() && request.file.find('%') != std::string::npos) {
        const std::string expanded = expandedVariables(bare);
        if (expanded != name && underWine()) {
            plan = planRequest(ShellRequest{request.verb, expanded, request.parameters},
                               followShortcut);
            plan.expandedName = expanded;
            return plan;
        }
        plan.expansionUnsure = expanded != name;
    }
    if (found.empty()) {
        plan.obstacle = ShellPlan::Obstacle::noSuchName;
        if (splitPath(request.file).directory.empty()) {
            plan.searched = searchPath();
        }
        return plan;
    }
    const win32::WideText foundPath(found);
    const DWORD attributes = GetFileAttributesW(foundPath.get());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return document(found, "folder", associatedApplication(L"Folder"));
    }
    if (followShortcut && lstrcmpiW(PathFindExtensionW(foundPath.get()), L".lnk") == 0) {
        if (const std::optional<Shortcut> shortcut = shortcutAt(found);
            shortcut && !shortcut->target.empty()) {
            // Its own parameters come first, and those given after them.
            const std::string parameters = shortcut->arguments.empty() || request.parameters.empty()
                                               ? shortcut->arguments + request.parameters
                                               : shortcut->arguments + " " + request.parameters;
            plan = planRequest(ShellRequest{request.verb, shortcut->target, parameters}, false);
            plan.shortcut = found;
            return plan;
        }
        // Never a document of type .lnk: re-associating it would break
        // every shortcut.
        plan.obstacle = ShellPlan::Obstacle::brokenShortcut;
        plan.shortcut = found;
        return plan;
    }
    if (isProgram(foundPath.get())) {
        plan.kind = ShellPlan::Kind::program;
        plan.target = found;
        plan.parameterText = request.parameters;
        plan.arguments = win32::splitLikeCommandLineToArgv(request.parameters);
        return plan;
    }
    const std::string extension = win32::wtf8FromUtf16(
        reinterpret_cast<const char16_t*>(PathFindExtensionW(foundPath.get())));
    return document(found, extension, associatedApplication(PathFindExtensionW(foundPath.get())));
}

} // namespace

} // namespace tiltrun::platform
