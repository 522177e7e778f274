#pragma once
// The automation object TSL_Application (ITSL_Application) over the open
// document, its class object and registration, and the template wizard run
// of New From Template that hands the object to a wizard.
//
// The object holds no state: every call works on the document, its movie
// and current scene, and the stage editor with its selection and undo
// history. Changes run as undoable commands except the direct ones named in
// the interface (frame rate, movie size, background colour, movie sound,
// scene and instance scripts), which mark the document modified. The object
// is created and used in this process only, on the user-interface thread.

#include <string>

#include "TesselCom/application.h"

class CObjectElementMap;
class CSymbolLibrary;
class CTesselDoc;

// The windows the automation object and the wizard run talk to; the
// application installs them, tests install recording ones. Without any:
// no main window, no dialog parent, no design window.
class IAutomationWindows {
public:
    virtual ~IAutomationWindows() = default;
    // The main window's handle; 0 when there is none.
    virtual LONG GetMainWindowHandle() = 0;
    // The window that parents the export's progress dialog (the main
    // window's last active pop-up); null for none.
    virtual void* GetDialogParent() = 0;
    // Marks the design window while a template wizard builds the document.
    virtual void SetTemplateBuild(bool building) = 0;
};
// Process-wide: the automation object is made by the plug-ins through the
// object model's class factory, with no arguments; the application host
// installs the main window's side at start-up.
void SetAutomationWindows(IAutomationWindows* windows);


// A new automation object, one reference for the caller.
HRESULT CreateAutomationObject(ITSL_Application** application);
// Live automation objects (each locks the program's module while it lives).
long GetAutomationObjectCount();

// Makes TSL_Application creatable by class id in this process until
// revoked (S_FALSE when it already is).
HRESULT RegisterAutomationClassObject();
void RevokeAutomationClassObject();

// Writes (or removes) the class's registry entries with the program's path
// as its local server, and the program's application identifier.
HRESULT UpdateAutomationRegistration(bool registering, const std::string& programPath, std::string* error = nullptr);

// Gives each element a conversion created a name, an id and a reference in
// the symbol library, which owns it from then on.
void CommitElementMap(CObjectElementMap& map, CSymbolLibrary& symbols);

// The system text of an HRESULT, or "Unknown error (0x%08x)".
void FormatSystemErrorText(HRESULT code, std::string& text);
// Shows that text in an error box.
void ShowSystemError(HRESULT code);

// What became of New From Template with a wizard.
enum class TemplateWizardOutcome {
    kEnded,   // not started (object or wizard not created, save refused)
    kBuilt,   // the wizard built the new document
    kFailed,  // the wizard failed: the document is blank again
};
// Creates the automation object and the wizard, asks to save the open
// document, starts a new movie without scenes and lets the wizard build it;
// on success the history is cleared and the document marked modified.
TemplateWizardOutcome RunTemplateWizard(CTesselDoc& document, const CLSID& wizard);
