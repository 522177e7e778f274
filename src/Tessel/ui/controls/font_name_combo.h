#pragma once
// CFontNameComboBox: the font chooser of the text pages, an editable
// CSmartComboBox filled with the installed font families (no vertical "@"
// variants, no bitmap-only faces, no duplicates). While its list is open, a
// preview popup beside it shows the highlighted font's name in that font
// (looked at every 50 ms). A typed name that is no item is drawn grey while
// the edit does not have the focus: that font is not installed.
#include <QTimer>

#include <string>

#include "Tessel/ui/controls/smart_edit.h"

// The font preview popup the combo box shows beside its list, found among
// the services its window was lent (window_services.h).
class IFontPreviewPopup {
public:
    virtual ~IFontPreviewPopup() = default;
    // Shows `face` written in that font at the screen point (left, y).
    virtual void ShowAt(int x, int y, const std::string& face, int pointSize, bool bold, bool italic) = 0;
    virtual void Hide() = 0;
    // The popup's size for that text, to place it beside the list.
    virtual QSize GetSize(const std::string& face, int pointSize, bool bold, bool italic) = 0;
};

class CFontNameComboBox;

class CFontNameEdit : public CSmartEdit {
    Q_OBJECT
public:
    CFontNameEdit() : CSmartEdit(nullptr, kProgramEditRules) {}
    void SetComboBox(CFontNameComboBox* box) { m_box = box; }
    // Whether the text is drawn grey now.
    bool IsShownGrey() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CFontNameComboBox* m_box = nullptr;
};

class CFontNameComboBox : public CSmartComboBox {
    Q_OBJECT
public:
    explicit CFontNameComboBox(QWidget* parent = nullptr);
    // Fills the list with the installed families; returns 1.
    int FillFontList();
    void SetPreviewStyle(int pointSize, bool bold, bool italic);
    // One look at the highlighted item (the timer's step).
    void PreviewStep();
    // The preview lent to the window; null: the list opens without one.
    IFontPreviewPopup* PreviewPopup() const;
    int GetLastPreviewed() const { return m_lastPreviewed; }

    void showPopup() override;
    void hidePopup() override;

private:
    QTimer m_timer;
    int m_lastPreviewed = 0;
    int m_previewSize = 18;
    bool m_previewBold = false;
    bool m_previewItalic = false;
};
