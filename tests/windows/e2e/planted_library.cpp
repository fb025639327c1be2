// Stands in for a DLL that someone left beside a program under a system library's name: it
// exports nothing, and loading it leaves a file named after it with ".loaded" added, beside it.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t mark[MAX_PATH + 8];
        const DWORD length = GetModuleFileNameW(instance, mark, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            lstrcpyW(mark + length, L".loaded");
            CloseHandle(CreateFileW(mark, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        }
    }
    return TRUE;
}
