#pragma once

#include <cstdint>

#include "afx/ui_port.h"

namespace test_support {

// A dialog's program side that leaves every message to the window system, so the dialog shows
// its template as built.
class PassiveSink : public afx::DialogSink {
  public:
    void AttachWindow(afx::DialogWindow*) override {}
    std::intptr_t OnMessage(unsigned, std::uintptr_t, std::intptr_t, bool& handled) override {
        handled = false;
        return 0;
    }
    void OnDeferredWork() override {}
    void DetachWindow() override {}
};

}  // namespace test_support
