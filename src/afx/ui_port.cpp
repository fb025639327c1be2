/*
 * Holds the one UiPort the framework uses, through a pointer it does not own.
 */
#include "afx/ui_port.h"

#include <cassert>

namespace afx {
namespace {
UiPort* g_uiPort = nullptr;
}

void SetUiPort(UiPort* port) {
    g_uiPort = port;
}

UiPort& GetUiPort() {
    assert(g_uiPort != nullptr && "the entry code sets the window system first");
    return *g_uiPort;
}

}  // namespace afx
