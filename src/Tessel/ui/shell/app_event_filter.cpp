#include "Tessel/ui/shell/app_event_filter.h"

#include <QApplication>
#include <QObject>

#include "Tessel/ui/prompts/balloon_tip_wnd.h"
#include "Tessel/ui/script/member_list_box.h"

namespace {

class CAppEventFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (CBalloonTipWnd* balloon = CBalloonTipWnd::Find()) balloon->FilterMessage(watched, event);
        if (CCodeHintWnd* hint = CCodeHintWnd::Find()) hint->FilterMessage(watched, event);
        if (CMemberListBox* list = CMemberListBox::Find()) list->FilterAppMessage(watched, event);
        return false;
    }
};

}  // namespace

void InstallAppEventFilter() {
    static QObject* installed = nullptr;
    if (!qApp || installed) return;
    installed = new CAppEventFilter(qApp);
    QObject::connect(installed, &QObject::destroyed, [] { installed = nullptr; });
    qApp->installEventFilter(installed);
}
