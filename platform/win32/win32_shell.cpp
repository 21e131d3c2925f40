#include "platform/platform.h"
#include "platform/win32/win32_text.h"

#include <windows.h>

#include <shellapi.h>

namespace tiltrun::platform {

void shellExecute(const ShellRequest& request) {
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.lpVerb = wide(request.verb);
    info.lpFile = wide(request.file);
    info.lpParameters = wide(request.parameters);
    // SW_HIDE would start the program with its window hidden on desktop
    // Windows, so that nothing seems to open.
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&info);
}

} // namespace tiltrun::platform
