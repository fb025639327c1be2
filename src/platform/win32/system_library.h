#pragma once

#include <windows.h>

namespace win32 {

// From here on, a library loaded by name comes from the system folder only, never from the
// program's own folder or the current one, where anyone can leave a DLL of the same name (a
// Downloads folder). Where the system cannot restrict the search (Windows 7 without KB2533623)
// nothing changes, and LoadSystemLibrary still loads by full path.
void RestrictLibrarySearchToSystemFolder();

// The library `fileName` (such as L"hid.dll") from the system folder and nowhere else; null when
// it cannot be loaded from there.
HMODULE LoadSystemLibrary(const wchar_t* fileName);

}  // namespace win32
