/*
 * Runs the wizard as a modal dialog over the active window and registers that function as the
 * runner through which the module opens it.
 */
#include "Drummel/pages/run_wizard.h"

#include <QApplication>

#include "Drummel/module.h"
#include "Drummel/pages/wizard_sheet.h"

namespace drummel {

bool RunWizardSheet(ITSL_Application* application) {
    // The cast fails for a missing application and also for a QCoreApplication without widgets.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    CWizardSheet sheet(application, {}, QApplication::activeWindow());
    return sheet.exec() == QDialog::Accepted;
}

void InstallWizardWindows() { SetWizardRunner(&RunWizardSheet); }

}  // namespace drummel
