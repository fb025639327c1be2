#pragma once

// What the native soaks share: the main dialog on the headless window system and the simulated
// bus, the process's own figures, and a tally of what failed to hold.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "afx/ui_port.h"
#include "app/porvik_dlg.h"
#include "device/hid_port.h"
#include "platform/headless/headless_window_system.h"
#include "platform/sim/sim_bus.h"

namespace soak {

inline constexpr std::u16string_view kConnected = u"VID:0x04D8 / PID:0x003F";
inline constexpr auto kDeliveryTimeout = std::chrono::seconds(5);

// The cycle count: the first argument, or `full` without one.
inline int Cycles(int argc, char** argv, int full) {
    return argc > 1 ? std::atoi(argv[1]) : full;
}

// Threads and resident memory of this process, from /proc/self/status.
struct ProcessFigures {
    long threads = 0;
    long residentKiB = 0;
};

inline ProcessFigures ReadProcessFigures() {
    ProcessFigures figures;
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "Threads:") {
            status >> figures.threads;
        } else if (key == "VmRSS:") {
            status >> figures.residentKiB;
        }
        status.ignore(1 << 10, '\n');
    }
    return figures;
}

// The figures once the runtimes (a sanitizer's own thread among them) have seen a thread come
// and go, so that what they start once is counted from the first figures on.
inline ProcessFigures FiguresAfterWarmUp() {
    std::thread([] {}).join();
    return ReadProcessFigures();
}

// The figures at the same point of three cycles: once the first tenth of the cycles has made
// what is made only once (allocator arenas, the runtimes' caches), halfway, and last. What grows
// with the cycles shows between the halfway and the last figures.
class CycleFigures {
  public:
    explicit CycleFigures(int cycles) : cycles_(cycles) {}

    // At the same point of every cycle, counted from 0.
    void EndOfCycle(int cycle) {
        const int done = cycle + 1;
        if (done == WarmUpCycles()) {
            afterWarmUp_ = ReadProcessFigures();
        }
        if (done == std::max(1, cycles_ / 2)) {
            halfway_ = ReadProcessFigures();
        }
        if (done == cycles_) {
            last_ = ReadProcessFigures();
        }
    }

    const ProcessFigures& AfterWarmUp() const { return afterWarmUp_; }
    const ProcessFigures& Halfway() const { return halfway_; }
    const ProcessFigures& Last() const { return last_; }

    void Print() const {
        std::printf("  threads:           %6ld after cycle %d, %6ld halfway, %6ld last\n",
                    afterWarmUp_.threads, WarmUpCycles(), halfway_.threads, last_.threads);
        std::printf(
            "  resident memory:   %6ld KiB after cycle %d, %6ld KiB halfway, %6ld KiB last\n",
            afterWarmUp_.residentKiB, WarmUpCycles(), halfway_.residentKiB, last_.residentKiB);
        const int secondHalf = cycles_ - std::max(1, cycles_ / 2);
        if (secondHalf > 0) {
            std::printf("  second half:       %+6ld KiB over %d cycles (%+.0f bytes a cycle)\n",
                        last_.residentKiB - halfway_.residentKiB, secondHalf,
                        1024.0 * static_cast<double>(last_.residentKiB - halfway_.residentKiB) /
                            secondHalf);
        }
    }

  private:
    int WarmUpCycles() const { return std::max(1, cycles_ / 10); }

    int cycles_;
    ProcessFigures afterWarmUp_;
    ProcessFigures halfway_;
    ProcessFigures last_;
};

// Counts each thing that must hold and did not, and names the first few.
class Tally {
  public:
    void Expect(bool held, const char* what, int cycle) {
        if (held) {
            return;
        }
        if (++failures_ <= kNamed) {
            std::printf("  FAILED in cycle %d: %s\n", cycle, what);
        }
    }
    int Failures() const { return failures_; }

  private:
    static constexpr int kNamed = 10;
    int failures_ = 0;
};

// The program's dialog on the headless window system and the simulated bus.
class Setting {
  public:
    Setting() {
        afx::SetUiPort(&ui);
        device::SetHidPort(&bus);
    }
    ~Setting() {
        afx::SetUiPort(nullptr);
        device::SetHidPort(nullptr);
    }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

    // Runs the dialog modally; `script` drives its window while it is open.
    void RunDialog(const std::function<void(headless::Window&)>& script) {
        CPorvikDlg dialog;
        ui.OnNextModal(script);
        dialog.DoModal();
    }

    sim::SimBus bus;
    headless::WindowSystem ui;
};

}  // namespace soak
