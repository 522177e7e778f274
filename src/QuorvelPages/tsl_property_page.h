#pragma once
// The base of every settings page, in the program and in the plug-in
// libraries: the page object answers ITSL_PropertyPage and owns the page
// window, a plain widget that the host's sheet parents. A page class builds
// its controls in OnInitDialog, moves values between its controls and its
// members in DoDataExchange and writes the members into the edited
// parameter set in OnPageApply.
//
// Calling order a page relies on: GetTitle and GetSize when the sheet is
// built; SetParameters then Create the first time its tab is selected;
// Activate(TRUE), Enable(TRUE), Show(TRUE) (and SetFocus) each time the tab
// becomes current; Activate(FALSE), Enable(FALSE), Show(FALSE) each time it
// is left; Apply on OK; the final Release when the sheet goes.

#include <QPointer>
#include <QWidget>

#include <string>

#include "Quorvel/Quorvel.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"

class CTSL_PropertyPage : public ComObject<ITSL_PropertyPage> {
public:
    // The title as the tab shows it and the page's size in pixels.
    CTSL_PropertyPage(ModuleCount* module, std::string title, SIZE size);
    // Destroys the page window when it still exists.
    ~CTSL_PropertyPage() override;

    HRESULT GetTitle(LPOLESTR* title) override;
    HRESULT GetSize(SIZE* size) override;
    HRESULT SetParameters(IUnknown* parameters) override;
    // Makes the page window as a child of the parent (a QWidget*) at the
    // rectangle, runs OnInitDialog and loads the controls once.
    HRESULT Create(HWND parent, LPCRECT rect) override;
    HRESULT Activate(BOOL active) override;
    HRESULT Enable(BOOL enable) override;
    HRESULT Show(BOOL show) override;
    HRESULT SetFocus() override;
    HRESULT Move(LPCRECT rect) override;
    HRESULT Apply() override;

    // Leaving the page, after the controls were saved: false keeps it.
    virtual bool OnPageDeactivate() { return true; }
    // Showing the page, after the controls were loaded.
    virtual bool OnPageActivate() { return true; }
    // OK, after the controls were saved: writes the members into the
    // parameter set; false keeps the sheet open.
    virtual bool OnPageApply() = 0;
    virtual void GetPageClsid(CLSID& clsid) const = 0;

    QWidget* GetWindow() const { return m_window.data(); }
    IUnknown* GetPageParameters() const { return m_parameters.Get(); }
    const std::string& GetTitleText() const { return m_title; }

protected:
    // Builds the controls on the page window and reads the first values
    // from the parameter set; false fails Create.
    virtual bool OnInitDialog() { return true; }
    // save false: members to controls; save true: controls to members,
    // validating (a page that refuses shows its own message). False fails.
    virtual bool DoDataExchange(bool save) {
        (void)save;
        return true;
    }

private:
    bool Exchange(bool save);

    std::string m_title;
    SIZE m_size;
    ComPtr<IUnknown> m_parameters;
    QPointer<QWidget> m_window;
};
