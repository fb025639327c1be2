// Loads hid.dll as programs used to: by its name alone, with the search that looks beside the
// program first. Exits 0 when a hid.dll was loaded.
#include <windows.h>

int main() {
    return LoadLibraryW(L"hid.dll") != nullptr ? 0 : 1;
}
