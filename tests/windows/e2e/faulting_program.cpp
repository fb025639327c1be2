// Reads memory at address 8 and so faults, as the Wine process of an unattributed fault line did.
#include <cstdint>

int main() {
    // Volatile, so that the compiler neither sees nor drops the read.
    volatile std::uintptr_t address = 8;
    return *reinterpret_cast<volatile int*>(address);
}
