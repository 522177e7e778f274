/*
 * Lets the pop-up windows see each application event before its receiver does, then looks for an
 * unhandled F1 in a dialog. Only that F1 is consumed, and only when a help callback was given;
 * other events go on to their receivers.
 */
#include "Tessel/ui/shell/app_event_filter.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QObject>

#include "Tessel/ui/prompts/balloon_tip_wnd.h"
#include "Tessel/ui/script/member_list_box.h"

namespace {

class CAppEventFilter : public QObject {
public:
    CAppEventFilter(std::function<void()> dialogHelp, QObject* parent)
        : QObject(parent), m_dialogHelp(std::move(dialogHelp)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (CBalloonTipWnd* balloon = CBalloonTipWnd::Find()) balloon->FilterMessage(watched, event);
        // Find is used rather than Get, so that watching events does not create the windows.
        if (CCodeHintWnd* hint = CCodeHintWnd::Find()) hint->FilterMessage(watched, event);
        if (CMemberListBox* list = CMemberListBox::Find()) list->FilterAppMessage(watched, event);
        // A key press that comes to the dialog itself went up from a control
        // that did not take it.
        if (m_dialogHelp && event->type() == QEvent::KeyPress && qobject_cast<QDialog*>(watched)) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // F1 with a modifier, such as Shift+F1, passes through.
            if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
                m_dialogHelp();
                return true;
            }
        }
        return false;
    }

private:
    std::function<void()> m_dialogHelp;
};

}  // namespace

void InstallAppEventFilter(std::function<void()> dialogHelp) {
    static QObject* installed = nullptr;
    // A call made before the application object exists installs nothing, and a later call still
    // can.
    if (!qApp || installed) return;
    installed = new CAppEventFilter(std::move(dialogHelp), qApp);
    // The filter dies with its parent, the application; clearing the pointer lets a later
    // application object get a filter of its own.
    QObject::connect(installed, &QObject::destroyed, [] { installed = nullptr; });
    qApp->installEventFilter(installed);
}
