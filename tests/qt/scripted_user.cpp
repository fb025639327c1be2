/*
 * Plays a test's script from a repeating 10 ms timer: a tick runs the current step, and the index
 * moves on when that step returns true. One tick count covers the whole script, so 1000 ticks,
 * about 10 s, bound all steps together and not each one.
 */
#include "scripted_user.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include "platform/qt/dialog_qt.h"

namespace qt_test {
namespace {

constexpr int kTickMs = 10;
constexpr int kMaxTicks = 1000;

void EndEveryDialog() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = dynamic_cast<qtui::QtDialog*>(window)) {
            dialog->EndDialog(-2);
        }
    }
}

}  // namespace

ScriptedUser::ScriptedUser(std::vector<Step> steps) : m_steps(std::move(steps)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { RunNextStep(); });
    m_timer.start(kTickMs);
}

void ScriptedUser::RunNextStep() {
    if (m_running) {
        return;  // a step's own modal loop ticks too; steps never nest
    }
    if (++m_ticks > kMaxTicks) {
        m_timer.stop();
        ADD_FAILURE() << "script stalled at step " << m_next;
        EndEveryDialog();
        return;
    }
    // Ticks go on counting after the last step, so a dialog the script left open is ended at the
    // limit too.
    if (m_next < m_steps.size()) {
        m_running = true;
        if (m_steps[m_next]()) {
            ++m_next;
        }
        m_running = false;
    }
}

QDialog* TopDialog() {
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

QWidget* Control(const QWidget& dialog, int id) {
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->property(qtui::kControlIdProperty) == id) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace qt_test
