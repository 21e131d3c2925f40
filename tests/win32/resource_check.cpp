// Prints the resources of the executable named that the version block and
// the application manifest stand in: the language of each version resource
// ("VersionLanguage=0411"), then the manifest's text.
#include <cstdio>
#include <windows.h>

namespace {

BOOL CALLBACK printLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR) {
    std::printf("VersionLanguage=%04x\n", language);
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        return 2;
    }
    const HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        std::printf("cannot load\n");
        return 1;
    }
    EnumResourceLanguagesW(module, MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1), printLanguage, 0);
    const HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    if (!manifest) {
        std::printf("no manifest\n");
        return 1;
    }
    const DWORD size = SizeofResource(module, manifest);
    const char* text = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
    std::fwrite(text, 1, size, stdout);
    return 0;
}
