#pragma once
// The wizard's windows as the module reaches them (no Qt in this header).

#include "TesselCom/application.h"

namespace drummel {

// Runs the wizard sheet modally over the host's object (the host's Qt
// application must exist); true when it ended with Finish.
bool RunWizardSheet(ITSL_Application* application);
// Makes RunWizardSheet the wizard's runner (library start).
// Process-wide: called once by the library's start, before the host can
// make a wizard object, which reaches its windows only through the runner.
void InstallWizardWindows();

}  // namespace drummel
