// Where settings live on Windows: beside the program, as on the handheld.
#include "platform/dry_run.h"
#include "platform/platform.h"
#include "platform/split_list.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_text.h"

#include <algorithm>
#include <string_view>
#include <windows.h>

namespace tiltrun::platform {

// A full buffer may hold a cut path: it is tried again, larger.
std::string moduleFileName(const ProgramHandle& program) {
    const auto module = reinterpret_cast<HMODULE>(program.native);
    return win32::textFromGrowingBuffer(
        [module](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(module, buffer, size); });
}

// Gives the full path of the module, not the name as typed on the command line.
std::string invocationName(const ProgramHandle& program) {
    return moduleFileName(program);
}

// The separator stays with the directory, so the two parts joined give the path again:
// "C:\games\a.exe" splits into "C:\games\" and "a.exe".
PathParts splitPath(const std::string& path) {
    const std::size_t start = path.find_last_of("/\\") + 1; // 0 without a separator
    return PathParts{path.substr(0, start), path.substr(start)};
}

bool isAbsolutePath(const std::string& path) {
    return (path.size() >= 2 && path[1] == ':') ||
           (!path.empty() && (path.front() == '/' || path.front() == '\\'));
}

std::string pathIn(const std::string& directory, const std::string& name) {
    if (directory.empty()) {
        return name;
    }
    return directory + (directory.find_last_of("/\\") == directory.size() - 1 ? "" : "\\") + name;
}

std::vector<std::string> splitPathList(const std::string& list) {
    return splitList(list, ';');
}

// File names are compared without regard to case.
std::string programSuffix(const std::string& fileName) {
    constexpr std::string_view suffix = ".exe";
    // Without this, the subtraction below would wrap for a name shorter than the suffix.
    if (fileName.size() < suffix.size()) {
        return {};
    }
    const std::string ending = fileName.substr(fileName.size() - suffix.size());
    const bool matches =
        std::equal(ending.begin(), ending.end(), suffix.begin(), [](char a, char b) {
            // Only the name's character is folded, since the suffix is already lower case, and
            // only A to Z matter for it.
            return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
        });
    // Returns the ending as the file spells it, so "GAME.EXE" gives ".EXE".
    return matches ? ending : std::string();
}

// Settings lie beside the program, so there are no separate directories to name here, and
// makeSettingsDirectories has none to create.
ConfigDirectories configDirectories() {
    return {};
}

void makeSettingsDirectories(const std::string&) {}

PathStanding standingAt(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(win32::WideText(path).get());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return PathStanding{};
    }
    return PathStanding{
        attributes & FILE_ATTRIBUTE_DIRECTORY ? Standing::directory : Standing::file, {}};
}

// A first run needs the directory, and a ".save" that it can remove.
CreationProspect creationProspect(const std::string& path, const std::string& save) {
    CreationProspect prospect;
    if (std::string directory = splitPath(path).directory; !directory.empty()) {
        directory.pop_back(); // the separator
        const DWORD attributes = GetFileAttributesW(win32::WideText(directory).get());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            prospect.obstacle = CreationProspect::Obstacle::noDirectory;
            prospect.subject = directory;
            return prospect;
        }
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            prospect.obstacle = CreationProspect::Obstacle::readOnly;
            prospect.subject = directory;
            return prospect;
        }
    }
    const PathStanding standing = standingAt(save);
    if (standing.what != Standing::nothing && !win32::isPlainFile(save)) {
        prospect.obstacle = CreationProspect::Obstacle::saveNotRemovable;
        prospect.subject = save;
        prospect.saveReason = standing.what == Standing::directory
                                  ? CreationProspect::SaveReason::directory
                                  : CreationProspect::SaveReason::maybeALink;
    }
    return prospect;
}

std::optional<std::string> environmentVariable(const std::string& name) {
    const win32::WideText wideName(name);
    // With no buffer the call returns the size needed, including the terminator. A variable set to
    // the empty text thus gives 1, and stays distinct from an unset one, which gives 0.
    if (GetEnvironmentVariableW(wideName.get(), nullptr, 0) == 0) {
        return std::nullopt;
    }
    return win32::textFromGrowingBuffer([&wideName](wchar_t* buffer, DWORD size) {
        return GetEnvironmentVariableW(wideName.get(), buffer, size);
    });
}

// The zip holds README.txt beside the programs.
std::string documentation(const ProgramHandle& program) {
    return splitPath(moduleFileName(program)).directory + "README.txt";
}

} // namespace tiltrun::platform
