/*
 * Turns the system's device arrival and removal broadcasts into calls of a callback. The
 * constructor starts a thread and blocks until that thread hands back, through a promise, either
 * its registered window or null. The thread then serves its message loop until the destructor
 * posts the stop message and joins it. The callback runs on that thread, not on the one that
 * created the watch, so whatever it shares with the rest of the program needs its own
 * synchronisation.
 */
#include "platform/win32/interface_notices_win32.h"

#include <dbt.h>

#include <future>
#include <thread>

namespace win32 {

namespace {

constexpr const wchar_t* kClassName = L"PorvikInterfaceNotices";
// Posted by the watch's destructor: the thread leaves its message loop.
constexpr UINT kStopMessage = WM_APP + 1;

class InterfaceNoticeThread : public device::InterfaceWatch {
  public:
    InterfaceNoticeThread(const GUID& interfaceClass, std::function<void()> notice)
        : m_notice(std::move(notice)) {
        // Run borrows this promise by reference and must set it on each of its paths: one that
        // skipped it would leave the get() below waiting.
        std::promise<HWND> started;
        std::future<HWND> window = started.get_future();
        m_thread = std::thread([this, interfaceClass, &started] { Run(interfaceClass, started); });
        m_window = window.get();
        // Run has already given up here. Joining now leaves the thread unjoinable, so the
        // destructor posts nothing to a null window.
        if (m_window == nullptr) {
            m_thread.join();
        }
    }
    ~InterfaceNoticeThread() override {
        if (m_thread.joinable()) {
            PostMessageW(m_window, kStopMessage, 0, 0);
            // Waits for a notice in progress, so none runs after destruction. The notice itself
            // must therefore not destroy the watch: the thread would join itself.
            m_thread.join();
        }
    }
    InterfaceNoticeThread(const InterfaceNoticeThread&) = delete;
    InterfaceNoticeThread& operator=(const InterfaceNoticeThread&) = delete;

    bool Registered() const { return m_window != nullptr; }

  private:
    void Run(const GUID& interfaceClass, std::promise<HWND>& started) {
        // Registered once for the process, since a second registration of the same class name
        // would fail; later watches reuse the atom.
        static const ATOM windowClass = RegisterNoticeClass();
        HWND window = windowClass == 0
                          ? nullptr
                          : CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                            nullptr, GetModuleHandleW(nullptr), this);
        HDEVNOTIFY registration = nullptr;
        if (window != nullptr) {
            DEV_BROADCAST_DEVICEINTERFACE_W filter{};
            filter.dbcc_size = sizeof filter;
            filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
            filter.dbcc_classguid = interfaceClass;
            registration =
                RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        }
        // Covers both a missing window and a refused registration. The window is destroyed here
        // because only the thread that created it can do so.
        if (registration == nullptr) {
            if (window != nullptr) {
                DestroyWindow(window);
            }
            started.set_value(nullptr);
            return;
        }
        started.set_value(window);
        MSG message;
        // Broadcasts are sent, not posted, so GetMessageW calls WindowProc for them while it
        // waits. The stop message is posted and ends the loop here, as do WM_QUIT (0) and an error
        // (-1).
        while (GetMessageW(&message, nullptr, 0, 0) > 0 && message.message != kStopMessage) {
            DispatchMessageW(&message);
        }
        UnregisterDeviceNotification(registration);
        DestroyWindow(window);
    }

    static ATOM RegisterNoticeClass() {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        return RegisterClassExW(&windowClass);
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // The `this` given to CreateWindowExW arrives here. Messages that come earlier find a null
        // pointer below and get the default handling.
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self =
            reinterpret_cast<InterfaceNoticeThread*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_DEVICECHANGE && self != nullptr &&
            (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
            self->m_notice();
            return TRUE;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    const std::function<void()> m_notice;
    HWND m_window = nullptr;
    std::thread m_thread;
};

}  // namespace

std::unique_ptr<device::InterfaceWatch> WatchInterfaceClass(const GUID& interfaceClass,
                                                            std::function<void()> notice) {
    auto watch = std::make_unique<InterfaceNoticeThread>(interfaceClass, std::move(notice));
    if (!watch->Registered()) {
        return nullptr;
    }
    return watch;
}

}  // namespace win32
