#include "platform/win32/system_library.h"

#include <string>

namespace win32 {
namespace {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

// Present exactly where LoadLibraryExW takes the LOAD_LIBRARY_SEARCH_* flags; resolved at run
// time, since a static import of it would stop the program from starting where it is missing.
SetDefaultDllDirectoriesFunction ResolveSetDefaultDllDirectories() {
    return reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
}

}  // namespace

void RestrictLibrarySearchToSystemFolder() {
    if (const SetDefaultDllDirectoriesFunction restrict = ResolveSetDefaultDllDirectories()) {
        restrict(LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
}

HMODULE LoadSystemLibrary(const wchar_t* fileName) {
    if (ResolveSetDefaultDllDirectories() != nullptr) {
        return LoadLibraryExW(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return nullptr;
    }
    const std::wstring path = std::wstring(folder, length) + L'\\' + fileName;
    // The libraries it needs in turn are looked for beside it first, in the system folder too.
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace win32
