#pragma once
// The host's tabbed settings sheet over pages given by their class ids: a
// tab bar over the display area of the largest page, OK and Cancel. Pages
// are made when the sheet is built, created on the first selection of their
// tab, and applied on OK in tab order starting with the current one; a
// failed apply keeps the sheet open. A page that refuses to be left keeps
// its tab.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "Quorvel/Quorvel.h"
#include "QuorvelPages/sheet_layout.h"
#include "platform/com/com_ptr.h"

class QPushButton;
class QTabBar;

struct CTSL_PageEntry {
    CLSID clsid{};
    ComPtr<ITSL_PropertyPage> page;
    std::string title;
    SIZE size;
    bool created = false;
};

class CTSL_PropertySheet : public QDialog {
    Q_OBJECT
public:
    // Shows a message (text, OK only); the sheet's failures go through it.
    using MessageSink = std::function<void(const std::string& text)>;

    // x, y: screen position, kSheetCentredPosition centres on that axis.
    // Every page is made now; one that cannot be made is reported through
    // the sink and gets no tab.
    CTSL_PropertySheet(QWidget* parent, int x, int y, const std::string& title, IUnknown* edited,
                       const std::vector<CLSID>& pages, MessageSink sink = {});
    ~CTSL_PropertySheet() override;

    // The index of the new tab, or -1.
    int AddPage(const CLSID& clsid);
    bool SelectPage(int index);
    // Lays the sheet out and selects the start page; done once, on the
    // first show.
    void InitDialog();

    // The page the sheet opens on; 0 when it lies beyond the pages.
    int startPage = 0;

    const std::vector<CTSL_PageEntry>& GetEntries() const { return m_entries; }
    int GetCurrentPage() const { return m_current; }
    QTabBar* GetTabBar() const { return m_tabs; }
    QPushButton* GetOkButton() const { return m_ok; }
    // The display area of the pages, in the sheet's coordinates.
    QRect GetDisplayArea() const;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnTabChanged(int index);
    bool DeactivatePage(int index);

    std::string m_title;
    int m_x;
    int m_y;
    ComPtr<IUnknown> m_edited;
    MessageSink m_sink;
    std::vector<CTSL_PageEntry> m_entries;
    SIZE m_largest;
    int m_current = -1;
    bool m_initialised = false;
    bool m_guard = false;
    QTabBar* m_tabs;
    QWidget* m_frame;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// Runs the sheet modally; true when it ended with OK (every created page
// applied).
bool ShowPropertySheet(QWidget* parent, int x, int y, const std::string& title, IUnknown* edited,
                       const std::vector<CLSID>& pages, int startPage, CTSL_PropertySheet::MessageSink sink = {});
