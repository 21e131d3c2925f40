#include "platform/platform.h"
#include "platform/win32/win32_text.h"

#include <windows.h>

#include <shellapi.h>

namespace tiltrun::platform {

void shellExecute(const ShellRequest& request) {
    const win32::WideText verb(request.verb);
    const win32::WideText file(request.file);
    const win32::WideText parameters(request.parameters);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.lpVerb = verb.get();
    info.lpFile = file.get();
    info.lpParameters = parameters.get();
    // SW_HIDE would start the program with its window hidden on desktop
    // Windows, so that nothing seems to open.
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&info);
}

} // namespace tiltrun::platform
