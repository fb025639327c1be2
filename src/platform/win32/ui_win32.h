#pragma once

#include <windows.h>

#include <memory>

#include "afx/ui_port.h"

namespace win32 {

// The real window system: dialogs built in memory from their descriptions, run by user32.
class Win32UiPort final : public afx::UiPort {
  public:
    std::intptr_t RunModal(const afx::DialogSpec& spec, afx::DialogSink& sink) override;
    bool CreateModeless(const afx::DialogSpec& spec, afx::DialogSink& sink,
                        afx::DialogWindow& owner) override;
    bool InitCommonControls(std::uint32_t classes) override;
    void RegisterApplicationRestart() override;
    std::u16string LoadStringResource(unsigned id) override;
    afx::IconHandle LoadIconResource(int id) override;
    afx::IconHandle LoadSmallIconResource(int id) override;
    afx::Size SystemIconSize() const override;
};

struct DialogBinding;

// The same dialog created modelessly and driven by `sink` exactly as a modal one is: for code
// that runs its own message loop, such as tests. Destroying this object destroys the window.
class ModelessDialog {
  public:
    ModelessDialog(const afx::DialogSpec& spec, afx::DialogSink& sink, HWND owner = nullptr);
    ~ModelessDialog();
    ModelessDialog(const ModelessDialog&) = delete;
    ModelessDialog& operator=(const ModelessDialog&) = delete;

    // Null when the dialog could not be created.
    HWND Handle() const { return hwnd_; }

  private:
    std::unique_ptr<DialogBinding> binding_;
    HWND hwnd_ = nullptr;
};

}  // namespace win32
