#pragma once

#include <QIcon>

#include <map>
#include <vector>

#include "afx/ui_port.h"

class QWidget;

namespace qtui {

// The Qt 6 Widgets window system. A QApplication must exist for as long as this does.
class QtUiPort final : public afx::UiPort {
  public:
    QtUiPort();

    std::intptr_t RunModal(const afx::DialogSpec& spec, afx::DialogSink& sink) override;
    bool CreateModeless(const afx::DialogSpec& spec, afx::DialogSink& sink,
                        afx::DialogWindow& owner) override;
    bool InitCommonControls(std::uint32_t classes) override;
    void RegisterApplicationRestart() override;
    std::u16string LoadStringResource(unsigned id) override;
    afx::IconHandle LoadIconResource(int id) override;
    // The same icon: Qt picks the image of each size it draws from all of them.
    afx::IconHandle LoadSmallIconResource(int id) override { return LoadIconResource(id); }
    afx::Size SystemIconSize() const override;

    // The icon behind a handle from LoadIconResource; a null icon for any other value.
    QIcon Icon(afx::IconHandle handle) const;

  private:
    std::vector<QIcon> m_icons;               // handle - 1 indexes this
    std::map<int, afx::IconHandle> m_loaded;  // resource id -> handle
    QWidget* m_innermostModal = nullptr;      // owns the next modal dialog
};

}  // namespace qtui
