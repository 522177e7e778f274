#pragma once
// What a window lends the controls inside it: the one colour popup, the
// font box's preview, the values dialog of list fields, the script editor's
// view of the movie and its help, the Advanced sheet of clips and buttons
// and the document's insert routines behind the resource panel. The program's main window carries the program's; a dialog opened
// without a parent is lent its opener's; a test's window carries its own. A
// control looks them up through its parent chain when it needs one, so the
// windows between the top and the control need not pass them on.
#include <functional>
#include <string>

class CInstance;
class IColorPopup;
class IFontPreviewPopup;
class IParamValuesDialog;
class IResourceInserter;
class IScriptEditContext;
class QWidget;

struct CWindowServices {
    // Without one a colour button only notifies that it was pressed.
    IColorPopup* colorPopup = nullptr;
    // Without one the font list opens without a preview.
    IFontPreviewPopup* fontPreview = nullptr;
    // Without one a double click on a list field does nothing.
    IParamValuesDialog* paramValues = nullptr;
    // Without one the editor knows no instance names.
    IScriptEditContext* scriptContext = nullptr;
    // Opens a help topic at the keyword's anchor ("" opens the page's top).
    std::function<void(const std::string& topic, const std::string& keyword)> showHelp;
    // Runs the Advanced sheet of a clip or button instance for the page
    // asking (`opener`); without it the page's Advanced button stays off.
    std::function<void(CInstance* instance, QWidget* opener)> templateSheet;
    // "Add to Scene", a press on a file and on a component; without it the
    // resource panel places nothing.
    IResourceInserter* resourceInserter = nullptr;
};

// Lends `window` and everything inside it the services (null takes them
// back). They must outlive the window or be taken back first.
void LendWindowServices(QWidget* window, const CWindowServices* services);
// The services of the nearest widget up the parent chain, the widget itself
// first, that was lent some; null when none was.
const CWindowServices* FindWindowServices(const QWidget* widget);
