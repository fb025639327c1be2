#pragma once

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

// Kernel and user CPU time that `process` has used so far, in seconds.
inline double ProcessCpuSeconds(HANDLE process = GetCurrentProcess()) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        return 0;
    }
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7;
}

namespace wineserver_cpu {

inline std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The /proc stat file, through Wine's Z: drive, of the wineserver that serves this prefix; ""
// when there is none to be found (not under Wine, or no WINEPREFIX given).
inline std::string FindStatPath() {
    char prefix[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    const std::string wanted = std::string("WINEPREFIX=") + prefix + '\0';
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA("Z:\\proc\\*", &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string found;
    do {
        const std::string dir = std::string("Z:\\proc\\") + entry.cFileName;
        // wineserver64 where it is installed beside a 32-bit one.
        if (entry.cFileName[0] < '1' || entry.cFileName[0] > '9' ||
            !ReadWhole(dir + "\\comm").starts_with("wineserver")) {
            continue;
        }
        if ((ReadWhole(dir + "\\environ") + '\0').find(wanted) != std::string::npos) {
            found = dir + "\\stat";
        }
    } while (found.empty() && FindNextFileA(search, &entry));
    FindClose(search);
    return found;
}

}  // namespace wineserver_cpu

// CPU time that the wineserver of this prefix has used so far, in seconds (Linux counts it in
// ticks of 10 ms); negative when it cannot be read.
inline double WineserverCpuSeconds() {
    static const std::string statPath = wineserver_cpu::FindStatPath();
    if (statPath.empty()) {
        return -1;
    }
    const std::string stat = wineserver_cpu::ReadWhole(statPath);
    const std::size_t afterName = stat.rfind(')');
    if (afterName == std::string::npos) {
        return -1;
    }
    // From the state (field 3) on: user time is field 14, system time field 15.
    std::istringstream fields(stat.substr(afterName + 2));
    std::string field;
    double ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number >= 14) {
            ticks += std::stod(field);
        }
    }
    return ticks / 100.0;
}
