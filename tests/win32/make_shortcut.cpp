// Writes a shortcut (.lnk) through IShellLinkW, as Explorer makes one.
// Exit code 0 when it was saved.
//   make_shortcut SHORTCUT TARGET [ARGUMENTS]
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return 1;
    }
    bool saved = false;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        link->SetPath(argv[2]);
        link->SetArguments(argc > 3 ? argv[3] : L"");
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            saved = SUCCEEDED(file->Save(argv[1], TRUE));
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return saved ? 0 : 1;
}
