// The shell's "Open" on Windows: the request handed to ShellExecuteEx. Its
// dry run is apart (win32_dry_run.cpp), so that tiltrun links no shlwapi.
#include "platform/platform.h"
#include "platform/win32/win32_text.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

namespace tiltrun::platform {

// The launcher has no message loop and ends as soon as the request is made:
// without SEE_MASK_NOASYNC the shell's DDE conversation with the opening
// application could be cut off, and shell extensions want COM. It shows no
// message either: a file that cannot be opened must not leave a dialog
// waiting for a click.
void shellExecute(const ShellRequest& request) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const win32::WideText verb(request.verb);
    const win32::WideText file(request.file);
    const win32::WideText parameters(request.parameters);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = verb.get();
    info.lpFile = file.get();
    info.lpParameters = parameters.get();
    // SW_HIDE would start the program with its window hidden on desktop
    // Windows, so that nothing seems to open.
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&info);
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
}

} // namespace tiltrun::platform
