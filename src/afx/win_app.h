#pragma once

#include <cstdint>
#include <string>

namespace afx {

class CDialog;

inline constexpr std::uint32_t AFX_RESTART_MANAGER_SUPPORT_RESTART = 1;

// The application object: exactly one exists, constructed before the entry code runs.
class CWinApp {
  public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Returns true to enter a message loop, false to end the program.
    virtual bool InitInstance();
    // The name under which settings would be kept. This framework stores nothing there.
    void SetRegistryKey(std::u16string_view key) { m_registryKey = key; }
    const std::u16string& RegistryKey() const { return m_registryKey; }

    CDialog* m_pMainWnd = nullptr;
    std::uint32_t m_dwRestartManagerSupportFlags = 0;

  private:
    std::u16string m_registryKey;
};

CWinApp* AfxGetApp();

// The framework's entry: runs the application object's InitInstance and returns the exit code.
// A dialog application ends when InitInstance returns; there is no message loop after it.
int AfxWinMain();

}  // namespace afx
