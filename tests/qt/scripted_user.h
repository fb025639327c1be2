#pragma once

#include <QTimer>

#include <functional>
#include <vector>

class QDialog;
class QWidget;

namespace qt_test {

// A user at the dialogs: each step runs on a timer tick inside whatever modal loop is running,
// so what one step set off has been handled before the next step starts. A step returns false
// to be tried again on the next tick. A script that stalls fails the test and ends every
// dialog, so a test never hangs.
class ScriptedUser {
  public:
    using Step = std::function<bool()>;

    explicit ScriptedUser(std::vector<Step> steps);
    bool Finished() const { return m_next == m_steps.size(); }

  private:
    void RunNextStep();

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    int m_ticks = 0;
    bool m_running = false;
    QTimer m_timer;
};

// The modal dialog on top, or null.
QDialog* TopDialog();
// The control of `dialog` with the given id, or null.
QWidget* Control(const QWidget& dialog, int id);

}  // namespace qt_test
