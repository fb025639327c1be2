#pragma once

#include <cstdio>

// Prints the reader's CPU time beside the polling baseline's, both in seconds of CPU.
inline void PrintReaderFigures(const char* setting, double waiting, double polling) {
    std::printf("reader CPU over 2 s, %s\n", setting);
    std::printf("  waiting reader (CHidDevice): %10.3f ms\n", waiting * 1e3);
    std::printf("  polling reader (baseline):   %10.3f ms\n", polling * 1e3);
    std::printf("  waiting / polling:           %10.4f %%\n",
                polling > 0 ? 100.0 * waiting / polling : 0.0);
}
